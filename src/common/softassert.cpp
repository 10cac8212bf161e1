// SPDX-License-Identifier: GPL-2.0-or-later
#include "common/softassert.h"

#include <cstdio>

bool softAssert(bool condition, const char* conditionText, const char* module,
                int line)
{
    if (!condition)
        std::fprintf(stderr, "ASSERT: \"%s\" in %s (%d)\n", conditionText, module, line);
    return condition;
}
