// SPDX-License-Identifier: GPL-2.0-or-later
#include "common/xdgbasedirectory.h"

#include <QDir>

QString xdgBaseDirectory(const QProcessEnvironment& env, const char* variable, const char* underHome)
{
    const QString base = env.value(QString::fromLatin1(variable));
    if (base.isEmpty() || !QDir::isAbsolutePath(base))
        return QDir::homePath() + QLatin1Char('/') + QLatin1String(underHome);
    return base;
}
