#ifndef VANDRI_COMMON_CACHEDIRECTORY_H
#define VANDRI_COMMON_CACHEDIRECTORY_H

#include <QProcessEnvironment>
#include <QString>

/// Where the program keeps files it can make again: the frames handed to
/// desktops and the last cloud map fetched.
class CacheDirectory
{
public:
    /// $XDG_CACHE_HOME/vandri, or ~/.cache/vandri when XDG_CACHE_HOME is
    /// unset, empty or not an absolute path.
    static QString path(const QProcessEnvironment& env);
};

#endif
