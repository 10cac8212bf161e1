// SPDX-License-Identifier: GPL-2.0-or-later
#include "common/atomicfile.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int kSuffixLength = 6;
constexpr int kNameAttempts = 100;
constexpr mode_t kNewFileMode = 0666;   // less the umask, as for any new file
constexpr mode_t kPermissionBits = 07777;
const char kSuffixCharacters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

QByteArray temporaryPath(const QString& path)
{
    const QFileInfo target(path);
    QByteArray name = QFile::encodeName(target.path() + QStringLiteral("/.") + target.fileName()) + '.';
    for (int i = 0; i < kSuffixLength; ++i)
        name += kSuffixCharacters[QRandomGenerator::global()->bounded(static_cast<int>(sizeof kSuffixCharacters) - 1)];
    return name;
}

/// A new file under a name nobody has: the descriptor, or -1 with errno set.
int createTemporary(const QString& path, QByteArray& name)
{
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        name = temporaryPath(path);
        const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, kNewFileMode);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;
}

/// Writes all of `data`; false with errno set.
bool writeAll(int fd, const QByteArray& data)
{
    const char* from = data.constData();
    size_t left = static_cast<size_t>(data.size());
    while (left > 0) {
        const ssize_t written = ::write(fd, from, left);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0) {
            if (written == 0)
                errno = ENOSPC;
            return false;
        }
        from += written;
        left -= static_cast<size_t>(written);
    }
    return true;
}

/// The replaced file's permissions go to the new one.
bool keepPermissions(int fd, const QString& path)
{
    struct stat existing;
    if (::stat(QFile::encodeName(path).constData(), &existing) != 0)
        return true;
    return ::fchmod(fd, existing.st_mode & kPermissionBits) == 0;
}

} // namespace

QString AtomicFile::Failure::reason() const { return qt_error_string(errorNumber); }

QString AtomicFile::Failure::describe(const QString& path) const { return path + QStringLiteral(": ") + reason(); }

std::optional<AtomicFile::Failure> AtomicFile::write(const QString& path, const QByteArray& data)
{
    QByteArray temporary;
    const int fd = createTemporary(path, temporary);
    if (fd < 0)
        return Failure{errno};
    bool ok = writeAll(fd, data) && keepPermissions(fd, path);
    int error = errno;
    if (::close(fd) != 0 && ok) {
        ok = false;
        error = errno;
    }
    if (ok && ::rename(temporary.constData(), QFile::encodeName(path).constData()) == 0)
        return std::nullopt;
    if (ok)
        error = errno;
    ::unlink(temporary.constData());
    return Failure{error};
}

bool AtomicFile::isTemporaryName(const QString& fileName, const QString& targetPattern)
{
    const QRegularExpression pattern(QStringLiteral("^\\.(%1)\\.[A-Za-z0-9]{%2}$").arg(targetPattern).arg(kSuffixLength));
    return pattern.match(fileName).hasMatch();
}
