// SPDX-License-Identifier: GPL-2.0-or-later
#include "app/sessionwatch.h"

#include <cerrno>
#include <cstring>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {
constexpr size_t kDrainBytes = 256;   // read at a time; a compositor sends nothing unasked
}

QByteArray SessionWatch::socketPath(const QByteArray& display, const QByteArray& runtimeDir)
{
    if (display.startsWith('/'))
        return display;
    if (display.isEmpty() || runtimeDir.isEmpty())
        return QByteArray();
    return runtimeDir + '/' + display;
}

std::unique_ptr<SessionWatch> SessionWatch::connectTo(const QByteArray& path, QByteArray* error)
{
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    if (path.isEmpty() || static_cast<size_t>(path.size()) >= sizeof address.sun_path) {
        *error = "Cannot name the Wayland compositor's socket \"" + path + "\"";
        return nullptr;
    }
    std::memcpy(address.sun_path, path.constData(), static_cast<size_t>(path.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0 || ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        *error = "Cannot connect to the Wayland compositor at " + path + ": " + std::strerror(errno);
        if (fd >= 0)
            close(fd);
        return nullptr;
    }
    return std::unique_ptr<SessionWatch>(new SessionWatch(fd));
}

SessionWatch::SessionWatch(int connection) : connection(connection), notifier(connection, QSocketNotifier::Read)
{
    connect(&notifier, &QSocketNotifier::activated, this, &SessionWatch::readSocket);
}

SessionWatch::~SessionWatch()
{
    notifier.setEnabled(false);
    close(connection);
}

// The end of the stream, or an error on it, is the end of the compositor.
void SessionWatch::readSocket()
{
    char bytes[kDrainBytes];
    ssize_t n = 0;
    while ((n = read(connection, bytes, sizeof bytes)) > 0) {
    }
    if (n < 0 && (errno == EAGAIN || errno == EINTR))
        return;
    notifier.setEnabled(false);
    emit ended();
}
