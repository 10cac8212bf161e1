// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef VANDRI_APP_SESSIONWATCH_H
#define VANDRI_APP_SESSIONWATCH_H

#include <QByteArray>
#include <QObject>
#include <QSocketNotifier>

#include <memory>

/// A connection to the Wayland compositor that breaks when the compositor
/// goes, for the ways of drawing that need no window of the toolkit's (Qt's
/// offscreen platform on a Wayland session), where nothing else would notice
/// that the session has ended.
///
/// A plain stream socket connected to the compositor's socket and never
/// written to: the compositor closes it when it ends, the kernel when it
/// crashes, and the socket notifier sees the end of the stream.
class SessionWatch : public QObject
{
    Q_OBJECT

public:
    /// The compositor's socket for WAYLAND_DISPLAY `display`: the display
    /// itself when it is a path, else that name in `runtimeDir`; empty when
    /// there is no display, or a name but no runtime directory.
    static QByteArray socketPath(const QByteArray& display, const QByteArray& runtimeDir);
    /// Connects to the socket at `path`; null when that fails, with the
    /// reason in one line in `*error`.
    static std::unique_ptr<SessionWatch> connectTo(const QByteArray& path, QByteArray* error);
    /// Closes the connection.
    ~SessionWatch() override;
    SessionWatch(const SessionWatch&) = delete;
    SessionWatch& operator=(const SessionWatch&) = delete;

signals:
    /// The compositor has closed the connection; sent once.
    void ended();

private:
    explicit SessionWatch(int connection);
    void readSocket();

    int connection;   ///< the socket, connected
    QSocketNotifier notifier;
};

#endif
