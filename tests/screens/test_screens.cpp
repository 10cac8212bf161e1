// One globe per monitor on a real X server: Xvfb with RandR monitors set by
// xrandr, the program putting its frames on the root window, read back and
// compared with the -dump frame of each monitor's size. Stars are off in
// these runs: they come from one random generator in drawing order, so a
// screen's stars differ from a single frame's.
#include "app/programrun.h"
#include "app/screenlayout.h"
#include "support/xvfb.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QThread>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

using testsupport::describeDifferences;

constexpr int kFrameTimeoutMs = 30000;
constexpr int kPollMs = 100;
const QStringList kSwitches = {"-nostars", "-wait", "3600"};

/// A monitor of an Xvfb screen: its name and area in pixels.
struct Monitor {
    const char* name;
    QRect rect;
};

class Screens : public ::testing::Test {
protected:
    /// An X server of w x h pixels divided into `monitors`.
    bool startServer(int w, int h, const std::vector<Monitor>& monitors = {}, int dpi = 0)
    {
        server = std::make_unique<testsupport::Xvfb>(w, h, 24, dpi);
        if (!server->running())
            return false;
        connection = xcb_connect(server->display().toLocal8Bit().constData(), nullptr);
        bool first = true;
        for (const Monitor& m : monitors) {
            // xrandr wants a size in millimetres too; any will do.
            const QString geometry = QString("%1/300x%2/200+%3+%4")
                                         .arg(m.rect.width()).arg(m.rect.height()).arg(m.rect.x()).arg(m.rect.y());
            if (!xrandr({"--setmonitor", m.name, geometry, first ? "screen" : "none"}))
                return false;
            first = false;
        }
        return true;
    }

    void TearDown() override
    {
        if (program.state() != QProcess::NotRunning) {
            program.kill();
            program.waitForFinished();
        }
        if (connection)
            xcb_disconnect(connection);
    }

    bool xrandr(const QStringList& args)
    {
        QProcess p;
        p.setProcessEnvironment(environment());
        p.start("xrandr", args);
        return p.waitForFinished(kFrameTimeoutMs) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    }

    QProcessEnvironment environment() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("DISPLAY", server->display());
        env.insert("QT_QPA_PLATFORM", "xcb");
        for (const char* desktop : {"XDG_CURRENT_DESKTOP", "XDG_SESSION_TYPE", "WAYLAND_DISPLAY"})
            env.remove(desktop);
        for (const QString& kv : frozenClock())
            env.insert(kv.section('=', 0, 0), kv.section('=', 1));
        return env;
    }

    void startProgram(const QStringList& extra = {}, const QStringList& extraEnv = {})
    {
        QProcessEnvironment env = environment();
        for (const QString& kv : extraEnv)
            env.insert(kv.section('=', 0, 0), kv.section('=', 1));
        program.setProcessEnvironment(env);
        program.setWorkingDirectory(work);
        program.start(testsupport::binaryPath(), kSwitches + extra);
        ASSERT_TRUE(program.waitForStarted());
    }

    /// The -dump frame of w x h for the same time and switches.
    QImage dumpFrame(int w, int h, const QStringList& extra = {})
    {
        const QString out = testsupport::makeTempDir() + "/dump.bmp";
        const auto run = testsupport::runProgram(
            testsupport::binaryPath(),
            kSwitches + extra + QStringList{"-dump", "-size", QString("%1,%2").arg(w).arg(h), "-outfile", out}, work,
            frozenClock() + QStringList{"QT_QPA_PLATFORM=offscreen"});
        EXPECT_EQ(run.exitCode, 0) << run.err.constData();
        return QImage(out).convertToFormat(QImage::Format_RGB32);
    }

    /// Waits until every monitor's area of the root window shows `frames`.
    ::testing::AssertionResult rootShows(const std::vector<Monitor>& monitors, const std::vector<QImage>& frames)
    {
        QString last;
        QElapsedTimer waited;
        waited.start();
        do {
            const QImage root = testsupport::grabRoot(connection);
            last.clear();
            for (size_t k = 0; k < monitors.size(); ++k) {
                const QString d = describeDifferences(root.copy(monitors[k].rect), "screen", frames[k], "-dump");
                if (!d.isEmpty())
                    last += QString(monitors[k].name) + ": " + d + "\n";
            }
            if (last.isEmpty())
                return ::testing::AssertionSuccess();
            QThread::msleep(kPollMs);
        } while (waited.elapsed() < kFrameTimeoutMs);
        return ::testing::AssertionFailure() << last.toStdString();
    }

    QString work = dirWithMaps();
    std::unique_ptr<testsupport::Xvfb> server;
    xcb_connection_t* connection = nullptr;
    QProcess program;
};

// The maps are read once and shared by the screens' renderers: night map,
// clouds and a stretched background too must come out as in a frame of its own.
TEST_F(Screens, EveryMonitorShowsItsOwnGlobe)
{
    const QStringList maps = {"-nightmap", "-cloudmapfile", "maps/map.bmp", "-backg", "maps/mapnight.bmp"};
    const struct { std::vector<Monitor> monitors; QStringList extra; } layouts[] = {
        {{{"L", QRect(0, 0, 320, 240)}, {"R", QRect(320, 0, 400, 300)}}, {}},
        {{{"A", QRect(0, 0, 256, 200)}, {"B", QRect(256, 0, 320, 240)}, {"C", QRect(576, 0, 240, 300)}}, maps},
    };
    for (const auto& [monitors, extra] : layouts) {
        QRect desktop;
        for (const Monitor& m : monitors)
            desktop |= m.rect;
        ASSERT_TRUE(startServer(desktop.width(), desktop.height(), monitors)) << "Xvfb or xrandr";
        std::vector<QImage> frames;
        for (const Monitor& m : monitors)
            frames.push_back(dumpFrame(m.rect.width(), m.rect.height(), extra));
        startProgram(extra);
        EXPECT_TRUE(rootShows(monitors, frames)) << monitors.size() << " monitors";
        TearDown();
        connection = nullptr;
    }
}

// A cloud map that comes while the program runs (-cloudurl, here a file URL)
// is prepared once and reaches every monitor: each shows the globe that
// -cloudmapfile gives with that map, no longer the first one's.
TEST_F(Screens, ALiveCloudMapReachesEveryMonitor)
{
    const std::vector<Monitor> monitors = {{"L", QRect(0, 0, 320, 240)}, {"R", QRect(320, 0, 400, 300)}};
    ASSERT_TRUE(startServer(720, 300, monitors));
    const QStringList still = {"-wait", "1", "-timewarp", "0"};
    const QStringList fetched = still + QStringList{"-cloudmapfile", "maps/map.bmp"};
    const std::vector<QImage> frames = {dumpFrame(320, 240, fetched), dumpFrame(400, 300, fetched)};
    startProgram(still + QStringList{"-cloudmapfile", "maps/mapnight.bmp", "-cloudurl", "file://" + work + "/maps/map.bmp"},
                 {"XDG_CACHE_HOME=" + work + "/cache"});
    EXPECT_TRUE(rootShows(monitors, frames));
}

// The -kde window covers both monitors and shows each one's globe; -dump on
// that display writes the picture the desktop shows.
TEST_F(Screens, TheDesktopWindowAndDumpShowEveryMonitorsGlobe)
{
    const std::vector<Monitor> monitors = {{"L", QRect(0, 0, 320, 240)}, {"R", QRect(320, 0, 400, 300)}};
    ASSERT_TRUE(startServer(720, 300, monitors));
    const std::vector<QImage> frames = {dumpFrame(320, 240), dumpFrame(400, 300)};

    const QString out = testsupport::makeTempDir() + "/desktop.bmp";
    QStringList env;
    for (const QString& key : environment().keys())
        env << key + "=" + environment().value(key);
    const auto dump = testsupport::runProgram(testsupport::binaryPath(), kSwitches + QStringList{"-dump", "-outfile", out},
                                              work, env);
    ASSERT_EQ(dump.exitCode, 0) << dump.err.constData();
    const QImage desktop = QImage(out).convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(desktop.size(), QSize(720, 300));
    for (size_t k = 0; k < monitors.size(); ++k)
        EXPECT_EQ(describeDifferences(desktop.copy(monitors[k].rect), "-dump of the desktop", frames[k], "-dump"),
                  QString()) << monitors[k].name;

    testsupport::WindowManager openbox(server->display());
    ASSERT_TRUE(openbox.running());
    startProgram({"-kde"});
    EXPECT_TRUE(rootShows(monitors, frames));
}

// -span: one globe over the whole desktop, as before there were monitors.
TEST_F(Screens, SpanDrawsOneFrameOverTheDesktop)
{
    const std::vector<Monitor> monitors = {{"L", QRect(0, 0, 320, 240)}, {"R", QRect(320, 0, 320, 240)}};
    ASSERT_TRUE(startServer(640, 240, monitors));
    startProgram({"-span"});
    EXPECT_TRUE(rootShows({{"desktop", QRect(0, 0, 640, 240)}}, {dumpFrame(640, 240)}));
}

// A new mode while running, then every output off and on again: each new
// layout is drawn at once (the program waits an hour between ticks). With
// its output off, Xvfb keeps its root, which Qt reports as a screen of its
// own; where a server reports none, the program waits for one (the layout
// test below) and says so once.
TEST_F(Screens, ScreenChangesAreFollowedWithoutARestart)
{
    ASSERT_TRUE(startServer(640, 480));
    startProgram();
    ASSERT_TRUE(rootShows({{"screen", QRect(0, 0, 640, 480)}}, {dumpFrame(640, 480)}));

    ASSERT_TRUE(xrandr({"--newmode", "320x240", "10", "320", "330", "340", "350", "240", "245", "250", "255"}));
    ASSERT_TRUE(xrandr({"--addmode", "screen", "320x240"}));
    ASSERT_TRUE(xrandr({"--output", "screen", "--mode", "320x240"}));
    EXPECT_TRUE(rootShows({{"screen", QRect(0, 0, 320, 240)}}, {dumpFrame(320, 240)}));

    xrandr({"--output", "screen", "--off"});   // fails to shrink the root on Xvfb, but switches it off
    ASSERT_TRUE(xrandr({"--output", "screen", "--mode", "640x480"}));
    EXPECT_TRUE(rootShows({{"screen", QRect(0, 0, 640, 480)}}, {dumpFrame(640, 480)}));
    EXPECT_EQ(program.state(), QProcess::Running);
    const QByteArray err = program.readAllStandardError();
    EXPECT_TRUE(err.isEmpty() || err == "No screen to draw on; waiting for one.\n") << err.constData();
}

// 192 dots per inch, which the toolkit takes as a device pixel ratio of 2:
// the root gets a frame of all its pixels, not a quarter of them tiled.
TEST_F(Screens, AHiDpiScreenGetsAFullResolutionFrame)
{
    constexpr int kW = 1600, kH = 1200, kDpi = 192;
    ASSERT_TRUE(startServer(kW, kH, {}, kDpi));
    QProcess xrdb;
    xrdb.setProcessEnvironment(environment());
    xrdb.start("xrdb", {"-merge"});
    xrdb.write("Xft.dpi: 192\n");
    xrdb.closeWriteChannel();
    ASSERT_TRUE(xrdb.waitForFinished() && xrdb.exitCode() == 0) << "xrdb";
    // Text is rendered with the screen's font settings there; the globe is
    // what must not be tiled or doubled.
    const QStringList noText = {"-nomarkers", "-nolabel"};
    startProgram(noText);
    EXPECT_TRUE(rootShows({{"screen", QRect(0, 0, kW, kH)}}, {dumpFrame(kW, kH, noText)}));
}

TEST(ScreenLayout, ScreensInDevicePixels)
{
    using Screen = ScreenLayout::Screen;
    const QRect none;
    struct Case {
        const char* what;
        std::vector<Screen> screens;
        bool span;
        QSize desktop;
        std::vector<ScreenArea> want;
    };
    const Case cases[] = {
        {"two side by side", {{"L", {0, 0, 1920, 1080}, {0, 0, 1920, 1080}, 1}, {"R", {1920, 0, 2560, 1440}, {1920, 0, 2560, 1400}, 1}},
         false, {4480, 1440},
         {{"L", {0, 0, 1920, 1080}, {0, 0, 1920, 1080}}, {"R", {1920, 0, 2560, 1440}, {1920, 0, 2560, 1400}}}},
        {"spanned", {{"L", {0, 0, 1920, 1080}, {0, 0, 1920, 1080}, 1}, {"R", {1920, 0, 1920, 1080}, none, 1}},
         true, {3840, 1080}, {{"", {0, 0, 3840, 1080}, {0, 0, 3840, 1080}}}},
        {"HiDPI: logical times the ratio", {{"eDP", {0, 0, 1920, 1080}, {0, 0, 1920, 1060}, 2}}, false, {3840, 2160},
         {{"eDP", {0, 0, 3840, 2160}, {0, 0, 3840, 2120}, 2}}},
        {"a screen of no size is left out", {{"off", {0, 0, 0, 0}, none, 1}, {"on", {0, 0, 800, 600}, none, 1}}, false,
         {800, 600}, {{"on", {0, 0, 800, 600}, {0, 0, 800, 600}}}},
        {"no screen at all", {{"off", {0, 0, 0, 0}, none, 1}}, false, {}, {}},
        {"the desktop starts at its top left screen", {{"A", {100, 50, 640, 480}, {100, 50, 640, 480}, 1}}, false,
         {640, 480}, {{"A", {0, 0, 640, 480}, {0, 0, 640, 480}}}},
    };
    for (const Case& c : cases) {
        const ScreenLayout layout = ScreenLayout::fromScreens(c.screens, c.span);
        EXPECT_EQ(layout.isEmpty(), c.want.empty()) << c.what;
        if (layout.isEmpty())
            continue;
        EXPECT_EQ(layout.desktopSizePx(), c.desktop) << c.what;
        EXPECT_TRUE(layout.areas() == c.want) << c.what;
    }
}

// A panel of 40 pixels at the bottom (the work area a window manager
// publishes): the globe moves into the free part, the label stays at the top.
TEST_F(Screens, TheGlobeKeepsClearOfPanels)
{
    ASSERT_TRUE(startServer(640, 480));
    QProcess xprop;
    xprop.setProcessEnvironment(environment());
    xprop.start("xprop", {"-root", "-f", "_NET_WORKAREA", "32c", "-set", "_NET_WORKAREA", "0, 0, 640, 440"});
    ASSERT_TRUE(xprop.waitForFinished() && xprop.exitCode() == 0) << "xprop";
    startProgram();
    EXPECT_TRUE(rootShows({{"screen", QRect(0, 0, 640, 480)}}, {dumpFrame(640, 480, {"-shift", "0 -20"})}));
}

} // namespace
