// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef VANDRI_COMMON_CACHEDIRECTORY_H
#define VANDRI_COMMON_CACHEDIRECTORY_H

#include <QProcessEnvironment>
#include <QString>

/// The program's directory for files it can make again: $XDG_CACHE_HOME/vandri,
/// or ~/.cache/vandri where XDG_CACHE_HOME is unset, empty or not absolute.
/// The frame files for the desktops, the map pyramids and the last cloud map
/// fetched live below it.
class CacheDirectory
{
public:
    /// The directory for the environment `env` (not created).
    static QString path(const QProcessEnvironment& env);
    /// path() of this process's environment.
    static QString path();
};

#endif
