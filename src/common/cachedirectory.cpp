#include "common/cachedirectory.h"

#include <QDir>

QString CacheDirectory::path(const QProcessEnvironment& env)
{
    QString base = env.value(QStringLiteral("XDG_CACHE_HOME"));
    if (base.isEmpty() || !QDir::isAbsolutePath(base))
        base = QDir::homePath() + QStringLiteral("/.cache");
    return base + QStringLiteral("/vandri");
}
