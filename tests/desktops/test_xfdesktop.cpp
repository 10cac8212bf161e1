// SPDX-License-Identifier: GPL-2.0-or-later
// The program's frame on a real Xfce desktop: xfdesktop and its settings
// daemon xfconfd run on a private X server and session bus, in a private
// home. The program names its frame in the xfce4-desktop channel; what
// xfdesktop then puts on the screen must be that frame, pixel for pixel, as
// the program's own -dump writes it.
#include "app/programrun.h"
#include "support/sessionbus.h"
#include "support/xvfb.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

namespace {

using testsupport::describeDifferences;
using testsupport::differingPixels;
using testsupport::RunResult;

constexpr int kScreenWidth = 640;
constexpr int kScreenHeight = 480;
constexpr int kStartTimeoutMs = 60000;   // xfconfd and xfdesktop up, on a slow machine
constexpr int kFrameTimeoutMs = 30000;   // xfdesktop showing a newly named frame
constexpr int kPollIntervalMs = 100;
constexpr int kQueryTimeoutMs = 20000;
constexpr unsigned long kSixHoursS = 6 * 3600;
const char* const kXfconfd = "/usr/lib/x86_64-linux-gnu/xfce4/xfconf/xfconfd";
const char* const kChannel = "xfce4-desktop";
const char* const kXfconfName = "org.xfce.Xfconf";
const char* const kWaitConnection = "xfconfd-wait";

// The test's own settings, read by xfconfd at its start: no desktop icons
// (File System, Home), which xfdesktop would draw over the frame. The image
// style stays xfdesktop's default (zoomed), which leaves a frame of the
// screen's size as it is.
const char* const kDesktopSettings =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<channel name=\"xfce4-desktop\" version=\"1.0\">\n"
    "  <property name=\"desktop-icons\" type=\"empty\">\n"
    "    <property name=\"style\" type=\"int\" value=\"0\"/>\n"
    "  </property>\n"
    "</channel>\n";

bool waitUntil(const std::function<bool()>& done, int timeoutMs)
{
    QElapsedTimer waited;
    waited.start();
    while (!done()) {
        if (waited.elapsed() > timeoutMs)
            return false;
        QThread::msleep(kPollIntervalMs);
    }
    return true;
}

bool hasEnded(QProcess& p) { return p.state() == QProcess::NotRunning || p.waitForFinished(0); }

bool anyPixelLit(const QImage& image)
{
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) & RGB_MASK)
                return true;
    return false;
}

class XfceDesktop : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const char* tool : {"Xvfb", "openbox", "dbus-daemon", "xfconf-query", "xfdesktop"})
            if (QStandardPaths::findExecutable(tool).isEmpty())
                GTEST_SKIP() << tool << " is not installed";
        if (!QFile::exists(kXfconfd))
            GTEST_SKIP() << "xfconfd is not installed (" << kXfconfd << ")";
        makePrivateHome();
        if (HasFatalFailure())
            return;
        xvfb = std::make_unique<testsupport::Xvfb>(kScreenWidth, kScreenHeight);
        if (!xvfb->running())
            GTEST_SKIP() << "Xvfb cannot start";
        qputenv("DISPLAY", xvfb->display().toLocal8Bit());
        x.reset(xcb_connect(xvfb->display().toLocal8Bit().constData(), nullptr));
        ASSERT_EQ(xcb_connection_has_error(x.get()), 0);
        // xfdesktop waits for a window manager before it shows its window.
        openbox = std::make_unique<testsupport::WindowManager>(xvfb->display());
        if (!openbox->running())
            GTEST_SKIP() << "openbox cannot start";
        bus = std::make_unique<testsupport::SessionBus>();
        if (bus->address().isEmpty())
            GTEST_SKIP() << "dbus-daemon cannot start";
        qputenv("DBUS_SESSION_BUS_ADDRESS", bus->address().toLocal8Bit());
        startXfconfd();
        if (IsSkipped() || HasFatalFailure())
            return;
        startXfdesktop();
    }

    void TearDown() override
    {
        testsupport::stopProcess(xfdesktop);
        testsupport::stopProcess(xfconfd);
    }

    // Every program the test starts inherits this environment: nothing of the
    // machine's own settings is read or written, and GTK's accessibility bus
    // (a launcher that outlives the test) is not started.
    void makePrivateHome()
    {
        home = testsupport::makeTempDir();
        const struct { const char* name; const char* dir; } dirs[] = {
            {"HOME", ""}, {"XDG_CONFIG_HOME", "/config"}, {"XDG_CONFIG_DIRS", "/etc-xdg"},
            {"XDG_DATA_HOME", "/data"}, {"XDG_CACHE_HOME", "/cache"}, {"XDG_RUNTIME_DIR", "/runtime"}};
        for (const auto& d : dirs) {
            ASSERT_TRUE(QDir().mkpath(home + d.dir));
            qputenv(d.name, (home + d.dir).toLocal8Bit());
        }
        QFile::setPermissions(home + "/runtime", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("NO_AT_BRIDGE", "1");
        const QString channels = home + "/config/xfce4/xfconf/xfce-perchannel-xml";
        ASSERT_TRUE(QDir().mkpath(channels));
        QFile settings(channels + "/" + kChannel + ".xml");
        ASSERT_TRUE(settings.open(QIODevice::WriteOnly));
        settings.write(kDesktopSettings);
    }

    /// Starts `program`, its output going to a log file; skips when it cannot.
    void start(QProcess& p, const QString& program, const QStringList& args)
    {
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.setStandardOutputFile(logOf(program));
        p.start(program, args);
        if (!p.waitForStarted(kStartTimeoutMs))
            GTEST_SKIP() << program.toStdString() << " cannot start: " << p.errorString().toStdString();
    }

    QString logOf(const QString& program) const { return home + "/" + QFileInfo(program).fileName() + ".log"; }

    /// The last line `program` printed.
    std::string lastLogLine(const QString& program) const
    {
        QFile log(logOf(program));
        return log.open(QIODevice::ReadOnly) ? log.readAll().trimmed().split('\n').last().toStdString() : "";
    }

    /// How `p` ended, with the last line it printed.
    std::string ending(const QProcess& p, const QString& program) const
    {
        const std::string line = lastLogLine(program);
        return "exit code " + std::to_string(p.exitCode()) + (line.empty() ? "" : ": " + line);
    }

    void startXfconfd()
    {
        start(xfconfd, kXfconfd, {});
        if (IsSkipped())
            return;
        // Up once it owns its name and answers with the test's own setting.
        // Until then xfconf-query would have the bus start a second xfconfd.
        QDBusConnection connection = QDBusConnection::connectToBus(bus->address(), kWaitConnection);
        const bool up = waitUntil(
            [&] {
                return hasEnded(xfconfd)
                       || (connection.isConnected() && connection.interface()->isServiceRegistered(kXfconfName)
                           && query({"-c", kChannel, "-p", "/desktop-icons/style"}).out.trimmed() == "0");
            },
            kStartTimeoutMs);
        QDBusConnection::disconnectFromBus(kWaitConnection);
        if (hasEnded(xfconfd))
            GTEST_SKIP() << "xfconfd cannot start: " << ending(xfconfd, kXfconfd);
        ASSERT_TRUE(up) << "xfconfd did not answer on the session bus";
    }

    void startXfdesktop()
    {
        start(xfdesktop, "xfdesktop", {});
        if (IsSkipped())
            return;
        // Up once it has named its backdrops and painted the screen.
        const bool up = waitUntil(
            [&] {
                return hasEnded(xfdesktop)
                       || (!lastImageProperties().isEmpty() && anyPixelLit(testsupport::grabRoot(x.get())));
            },
            kStartTimeoutMs);
        if (hasEnded(xfdesktop))
            GTEST_SKIP() << "xfdesktop cannot start: " << ending(xfdesktop, "xfdesktop");
        ASSERT_TRUE(up) << "xfdesktop did not show its backdrop: " << lastLogLine("xfdesktop");
    }

    RunResult query(const QStringList& args) const
    {
        return testsupport::runProgram("xfconf-query", args, home, {}, kQueryTimeoutMs);
    }

    /// Every backdrop's last-image property (one per monitor and workspace).
    QStringList lastImageProperties() const
    {
        QStringList found;
        for (const QByteArray& line : query({"-c", kChannel, "-l"}).out.split('\n'))
            if (line.trimmed().endsWith("/last-image"))
                found << QString::fromLocal8Bit(line.trimmed());
        return found;
    }

    QStringList switches() const
    {
        return {"-once", "-nomarkers", "-size", QString("%1,%2").arg(kScreenWidth).arg(kScreenHeight)};
    }

    /// The frame for clock `t` as -dump writes it.
    QImage dumpedFrame(unsigned long t) const
    {
        const QString file = home + "/dump.bmp";
        const RunResult run = testsupport::runProgram(testsupport::binaryPath(),
                                                      switches() + QStringList{"-dump", "-outfile", file},
                                                      work, frozenClock(t));
        EXPECT_EQ(run.exitCode, 0) << run.err.constData();
        return QImage(file).convertToFormat(QImage::Format_RGB32);
    }

    /// Runs the program once as it runs in an Xfce session.
    RunResult showFrame(unsigned long t) const
    {
        const QStringList session = {"XDG_CURRENT_DESKTOP=XFCE", "DISPLAY=" + xvfb->display(),
                                     "DBUS_SESSION_BUS_ADDRESS=" + bus->address(),
                                     "XDG_CACHE_HOME=" + home + "/cache"};
        return testsupport::runProgram(testsupport::binaryPath(), switches(), work, session + frozenClock(t));
    }

    QString home;
    QString work = dirWithMaps();
    std::unique_ptr<testsupport::Xvfb> xvfb;
    std::unique_ptr<xcb_connection_t, decltype(&xcb_disconnect)> x {nullptr, &xcb_disconnect};
    std::unique_ptr<testsupport::WindowManager> openbox;
    std::unique_ptr<testsupport::SessionBus> bus;
    QProcess xfconfd;
    QProcess xfdesktop;
};

// Two runs at different times: the second frame must replace the first on
// the screen, too.
TEST_F(XfceDesktop, TheScreenShowsEachFrameAsDumped)
{
    QImage previous;
    for (const unsigned long t : {kFrozenTime, kFrozenTime + kSixHoursS}) {
        SCOPED_TRACE("clock " + std::to_string(t));
        const QImage frame = dumpedFrame(t);
        ASSERT_EQ(frame.size(), QSize(kScreenWidth, kScreenHeight));
        ASSERT_NE(differingPixels(frame, previous), 0);
        const RunResult run = showFrame(t);
        ASSERT_EQ(run.exitCode, 0) << run.err.constData();
        EXPECT_EQ(run.err, QByteArray());

        const QStringList properties = lastImageProperties();
        ASSERT_FALSE(properties.isEmpty());
        for (const QString& property : properties) {
            const QString file = QString::fromLocal8Bit(query({"-c", kChannel, "-p", property}).out.trimmed());
            EXPECT_TRUE(file.startsWith(home + "/cache/vandri/") && QFile::exists(file))
                << property.toStdString() << " names " << file.toStdString();
        }

        QImage screen;
        waitUntil(
            [&] {
                screen = testsupport::grabRoot(x.get());
                return differingPixels(screen, frame) == 0;
            },
            kFrameTimeoutMs);
        EXPECT_EQ(differingPixels(screen, frame), 0)
            << describeDifferences(screen, "screen", frame, "frame").toStdString();
        previous = frame;
    }
}

} // namespace
