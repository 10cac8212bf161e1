// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef VANDRI_TESTS_SUPPORT_SESSIONBUS_H
#define VANDRI_TESTS_SUPPORT_SESSIONBUS_H

#include <QProcess>
#include <QString>
#include <QStringList>

namespace testsupport {

/// A private D-Bus bus (dbus-daemon) for the life of the object: a session
/// bus, or one that stands in for the system bus (its own configuration,
/// anyone may own any name). Services a session bus starts on demand
/// (dconf's, for one) inherit its environment.
class SessionBus
{
public:
    enum class Kind { Session, System };

    /// Starts the bus with `extraEnv` ("NAME=value") added to this process's
    /// environment.
    explicit SessionBus(const QStringList& extraEnv = {}, Kind kind = Kind::Session);
    /// Stops the bus and every service it started.
    ~SessionBus();
    SessionBus(const SessionBus&) = delete;
    SessionBus& operator=(const SessionBus&) = delete;

    /// The bus address, empty when the bus did not start.
    QString address() const { return busAddress; }
    /// "DBUS_SESSION_BUS_ADDRESS=<address>" (or DBUS_SYSTEM_BUS_ADDRESS for
    /// a system bus), for a program's environment.
    QString environment() const;

private:
    /// The daemon's switches: the session's configuration, or a written one.
    QStringList configuration() const;

    Kind kind;
    QProcess daemon;
    QString busAddress;
};

} // namespace testsupport

#endif
