// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef VANDRI_COMMON_POSITIONEDIO_H
#define VANDRI_COMMON_POSITIONEDIO_H

#include <QByteArray>
#include <QtGlobal>

/// Whole reads and writes at a file offset (pread, pwrite), carried on over
/// short transfers and interrupted calls, for files that several threads
/// read or write at once.
namespace positionedio {

/// Reads all `bytes` at `offset` of `fd`; false when the file ends first or
/// the read fails (errno is 0 for an early end).
bool readAt(int fd, void* data, qint64 bytes, qint64 offset);

/// Writes all `bytes` at `offset` of `fd`; false when a write fails (errno
/// says why; 0 for a write that took nothing).
bool writeAt(int fd, const void* data, qint64 bytes, qint64 offset);

/// "what: the system's text for `error`".
QByteArray systemError(const char* what, int error);

} // namespace positionedio

#endif
