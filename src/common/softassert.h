// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef VANDRI_COMMON_SOFTASSERT_H
#define VANDRI_COMMON_SOFTASSERT_H

/// Non-fatal internal check. In every build type a failed check prints
///   ASSERT: "<condition>" in <module> (<line>)
/// to standard error and returns; the program goes on. (Q_ASSERT would abort
/// in debug builds and vanish in release builds.)
/// Returns the condition so a caller may still branch on it.
bool softAssert(bool condition, const char* conditionText, const char* module,
                int line);

/// Checks cond in the named module, e.g. VANDRI_CHECK(y >= 1583, "sunpos").
#define VANDRI_CHECK(cond, module) softAssert((cond), #cond, (module), __LINE__)

#endif
