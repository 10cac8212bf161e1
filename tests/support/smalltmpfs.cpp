// SPDX-License-Identifier: GPL-2.0-or-later
#include "support/smalltmpfs.h"

#include "support/testsupport.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

namespace testsupport {

namespace {
constexpr size_t kFillBlockBytes = 64 * 1024;
} // namespace

SmallTmpfs::SmallTmpfs(qint64 bytes)
    : mountPoint(makeTempDir()), options(QStringLiteral("size=%1").arg(bytes))
{
    isMounted = ::mount("tmpfs", QFile::encodeName(mountPoint).constData(), "tmpfs", 0,
                        options.toLatin1().constData()) == 0;
    if (!isMounted)
        why = QStringLiteral("cannot mount a tmpfs (needs root): ") + QString::fromLocal8Bit(std::strerror(errno));
}

SmallTmpfs::~SmallTmpfs()
{
    if (isMounted)
        ::umount2(QFile::encodeName(mountPoint).constData(), MNT_DETACH);
}

bool SmallTmpfs::fill()
{
    const QByteArray file = QFile::encodeName(mountPoint + QLatin1Char('/') + QLatin1String(kFillingName));
    const int fd = ::open(file.constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    const std::vector<char> block(kFillBlockBytes, 'x');
    // Smaller and smaller writes take the last bytes too.
    for (size_t size = kFillBlockBytes; size > 0;)
        if (::write(fd, block.data(), size) < 0)
            size /= 2;
    const bool full = errno == ENOSPC;
    ::close(fd);
    return full;
}

void SmallTmpfs::drain()
{
    QFile::remove(mountPoint + QLatin1Char('/') + QLatin1String(kFillingName));
}

bool SmallTmpfs::setReadOnly(bool readOnly)
{
    const unsigned long flags = readOnly ? MS_REMOUNT | MS_RDONLY : MS_REMOUNT;
    return ::mount("tmpfs", QFile::encodeName(mountPoint).constData(), nullptr, flags,
                   options.toLatin1().constData()) == 0;
}

} // namespace testsupport
