// SPDX-License-Identifier: GPL-2.0-or-later
#include "common/cachedirectory.h"

#include "common/xdgbasedirectory.h"

QString CacheDirectory::path(const QProcessEnvironment& env)
{
    return xdgBaseDirectory(env, "XDG_CACHE_HOME", ".cache") + QStringLiteral("/vandri");
}

QString CacheDirectory::path()
{
    return path(QProcessEnvironment::systemEnvironment());
}
