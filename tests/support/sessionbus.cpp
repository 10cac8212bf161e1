// SPDX-License-Identifier: GPL-2.0-or-later
#include "support/sessionbus.h"
#include "support/testsupport.h"

#include <QFile>
#include <QProcessEnvironment>

namespace testsupport {

namespace {
constexpr int kStartTimeoutMs = 10000;

// The system bus's own policy would keep the stand-in services from owning
// their names: this one lets everyone own and send anything.
const char* const kSystemConfig =
    "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
    " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
    "<busconfig>\n"
    "  <type>system</type>\n"
    "  <listen>unix:path=%1/system_bus_socket</listen>\n"
    "  <auth>EXTERNAL</auth>\n"
    "  <policy context=\"default\">\n"
    "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
    "    <allow eavesdrop=\"true\"/>\n"
    "    <allow own=\"*\"/>\n"
    "  </policy>\n"
    "</busconfig>\n";
} // namespace

SessionBus::SessionBus(const QStringList& extraEnv, Kind kind) : kind(kind)
{
    daemon.setProcessEnvironment(withVariables(QProcessEnvironment::systemEnvironment(), extraEnv));
    daemon.start(QStringLiteral("dbus-daemon"),
                 configuration() << QStringLiteral("--nofork") << QStringLiteral("--print-address"));
    if (daemon.waitForStarted(kStartTimeoutMs) && daemon.waitForReadyRead(kStartTimeoutMs))
        busAddress = QString::fromLatin1(daemon.readLine()).trimmed();
}

SessionBus::~SessionBus()
{
    // Services it started (dconf-service) end when their bus goes away.
    stopProcess(daemon);
}

QString SessionBus::environment() const
{
    return (kind == Kind::System ? QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS=")
                                 : QStringLiteral("DBUS_SESSION_BUS_ADDRESS="))
           + busAddress;
}

QStringList SessionBus::configuration() const
{
    if (kind == Kind::Session)
        return {QStringLiteral("--session")};
    const QString dir = makeTempDir();
    QFile config(dir + QStringLiteral("/system.conf"));
    if (!config.open(QIODevice::WriteOnly))
        return {};
    config.write(QString::fromLatin1(kSystemConfig).arg(dir).toUtf8());
    return {QStringLiteral("--config-file=") + config.fileName()};
}

} // namespace testsupport
