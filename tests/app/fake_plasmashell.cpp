// SPDX-License-Identifier: GPL-2.0-or-later
// Stands in for Plasma on a private session bus: owns org.kde.plasmashell,
// and writes each script that /PlasmaShell evaluateScript receives to the
// file named by its argument, then answers with an empty reply.
#include <QCoreApplication>
#include <QDBusConnection>
#include <QFile>
#include <QObject>

#include <cstdio>

class PlasmaShell : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.PlasmaShell")

public:
    explicit PlasmaShell(QString log) : log(std::move(log)) {}

public slots:
    void evaluateScript(const QString& script)
    {
        QFile f(log);
        if (f.open(QIODevice::Append))
            f.write(script.toUtf8() + "\n--\n");
    }

private:
    QString log;
};

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 2)
        return 2;
    PlasmaShell shell(QString::fromLocal8Bit(argv[1]));
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.registerObject("/PlasmaShell", &shell, QDBusConnection::ExportAllSlots)
        || !bus.registerService("org.kde.plasmashell")) {
        std::fprintf(stderr, "cannot register on the session bus\n");
        return 1;
    }
    std::puts("ready");
    std::fflush(stdout);
    return app.exec();
}

#include "fake_plasmashell.moc"
