// SPDX-License-Identifier: GPL-2.0-or-later
// Stands in for logind and timedated on a private system bus: owns
// org.freedesktop.login1 and org.freedesktop.timedate1, prints "ready", then
// sends a signal for each line on standard input and prints "sent" once the
// bus has it:
//   sleep, resume   PrepareForSleep(true), (false) of login1.Manager
//   zone NAME       PropertiesChanged of timedate1's Timezone, now NAME
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusError>
#include <QDBusMessage>
#include <QSocketNotifier>
#include <QVariantMap>

#include <cstdio>

#include <unistd.h>

namespace {

constexpr size_t kReadBytes = 256;

QDBusMessage prepareForSleep(bool goingToSleep)
{
    QDBusMessage m = QDBusMessage::createSignal("/org/freedesktop/login1", "org.freedesktop.login1.Manager",
                                                "PrepareForSleep");
    return m << goingToSleep;
}

QDBusMessage zoneChanged(const QString& zone)
{
    QDBusMessage m = QDBusMessage::createSignal("/org/freedesktop/timedate1", "org.freedesktop.DBus.Properties",
                                                "PropertiesChanged");
    return m << QString("org.freedesktop.timedate1") << QVariantMap{{"Timezone", zone}} << QStringList();
}

/// Sends the signal a command names; false for an unknown command.
bool send(QDBusConnection& bus, const QByteArray& command)
{
    QDBusMessage signal;
    if (command == "sleep" || command == "resume")
        signal = prepareForSleep(command == "sleep");
    else if (command.startsWith("zone "))
        signal = zoneChanged(QString::fromUtf8(command.mid(5)));
    else
        return false;
    if (!bus.send(signal))
        return false;
    // A call after it returns once the bus has the signal: messages keep their order.
    bus.call(QDBusMessage::createMethodCall("org.freedesktop.DBus", "/org/freedesktop/DBus",
                                            "org.freedesktop.DBus", "GetId"));
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.registerService("org.freedesktop.login1") || !bus.registerService("org.freedesktop.timedate1")) {
        std::fprintf(stderr, "cannot own the names on the system bus: %s\n",
                     bus.lastError().message().toLocal8Bit().constData());
        return 1;
    }
    QByteArray pending;
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char bytes[kReadBytes];
        const ssize_t n = read(STDIN_FILENO, bytes, sizeof bytes);
        if (n <= 0) {
            QCoreApplication::quit();
            return;
        }
        pending.append(bytes, n);
        for (qsizetype end = pending.indexOf('\n'); end >= 0; end = pending.indexOf('\n')) {
            const QByteArray command = pending.left(end).trimmed();
            pending.remove(0, end + 1);
            std::puts(send(bus, command) ? "sent" : "unknown command");
            std::fflush(stdout);
        }
    });
    std::puts("ready");
    std::fflush(stdout);
    return app.exec();
}
