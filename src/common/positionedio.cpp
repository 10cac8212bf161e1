// SPDX-License-Identifier: GPL-2.0-or-later
#include "common/positionedio.h"

#include <cerrno>
#include <cstring>

#include <unistd.h>

namespace positionedio {

bool readAt(int fd, void* data, qint64 bytes, qint64 offset)
{
    char* p = static_cast<char*>(data);
    while (bytes > 0) {
        const ssize_t n = ::pread(fd, p, static_cast<size_t>(bytes), offset);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (n == 0)
                errno = 0;
            return false;
        }
        p += n;
        bytes -= n;
        offset += n;
    }
    return true;
}

bool writeAt(int fd, const void* data, qint64 bytes, qint64 offset)
{
    const char* p = static_cast<const char*>(data);
    while (bytes > 0) {
        const ssize_t n = ::pwrite(fd, p, static_cast<size_t>(bytes), offset);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (n == 0)
                errno = 0;
            return false;
        }
        p += n;
        bytes -= n;
        offset += n;
    }
    return true;
}

QByteArray systemError(const char* what, int error)
{
    return QByteArray(what) + ": " + std::strerror(error);
}

} // namespace positionedio
