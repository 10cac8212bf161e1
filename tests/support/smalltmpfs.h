// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef VANDRI_TESTS_SUPPORT_SMALLTMPFS_H
#define VANDRI_TESTS_SUPPORT_SMALLTMPFS_H

#include <QString>

namespace testsupport {

/// A small tmpfs mounted on a new directory, for a disk that fills up and a
/// file system that turns read-only. Mounting needs root (CAP_SYS_ADMIN);
/// without it mounted() is false and error() says why.
class SmallTmpfs
{
public:
    static constexpr qint64 kDefaultBytes = 1024 * 1024;
    /// The file fill() writes, in path().
    static constexpr const char* kFillingName = ".filling";

    explicit SmallTmpfs(qint64 bytes = kDefaultBytes);
    /// Unmounts it.
    ~SmallTmpfs();
    SmallTmpfs(const SmallTmpfs&) = delete;
    SmallTmpfs& operator=(const SmallTmpfs&) = delete;

    bool mounted() const { return isMounted; }
    const QString& error() const { return why; }
    /// The mount point.
    const QString& path() const { return mountPoint; }

    /// Fills the space left with one hidden file; true once no byte is left.
    bool fill();
    /// Removes what fill() wrote.
    void drain();
    /// Remounts it read-only or writable.
    bool setReadOnly(bool readOnly);

private:
    QString mountPoint, why, options;
    bool isMounted = false;
};

} // namespace testsupport

#endif
