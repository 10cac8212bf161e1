// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef VANDRI_COMMON_XDGBASEDIRECTORY_H
#define VANDRI_COMMON_XDGBASEDIRECTORY_H

#include <QProcessEnvironment>
#include <QString>

/// A base directory of the XDG base-directory rules: the value of `variable`
/// in `env` (XDG_CACHE_HOME, XDG_CONFIG_HOME), or the home directory's
/// `underHome` (".cache", ".config") where it is unset, empty or not an
/// absolute path.
QString xdgBaseDirectory(const QProcessEnvironment& env, const char* variable, const char* underHome);

#endif
