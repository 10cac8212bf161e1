// SPDX-License-Identifier: GPL-2.0-or-later
// One globe per monitor on a real X server: Xvfb with RandR monitors set by
// xrandr, the program putting its frames on the root window, read back and
// compared with the -dump frame of each monitor's size. Stars are off in
// these runs: they come from one random generator in drawing order, so a
// screen's stars differ from a single frame's.
#include "app/programrun.h"
#include "app/screenlayout.h"
#include "support/xvfb.h"

#include <QElapsedTimer>
#include <QFile>
#include <QPainter>
#include <QProcess>
#include <QProcessEnvironment>
#include <QThread>

#include <gtest/gtest.h>

#include <limits>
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

    /// Publishes `free` as the work area on the root window, as a window
    /// manager does for its panels.
    bool setWorkArea(const QRect& free)
    {
        QProcess xprop;
        xprop.setProcessEnvironment(environment());
        xprop.start("xprop", {"-root", "-f", "_NET_WORKAREA", "32c", "-set", "_NET_WORKAREA",
                              QString("%1, %2, %3, %4").arg(free.x()).arg(free.y()).arg(free.width()).arg(free.height())});
        return xprop.waitForFinished(kFrameTimeoutMs) && xprop.exitStatus() == QProcess::NormalExit
               && xprop.exitCode() == 0;
    }

    /// The first rectangle of the root's _NET_WORKAREA; empty without one.
    QRect workArea() const
    {
        xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
        const xcb_atom_t atom = testsupport::atomOf(connection, "_NET_WORKAREA");
        xcb_get_property_reply_t* reply = xcb_get_property_reply(
            connection, xcb_get_property(connection, 0, screen->root, atom, XCB_ATOM_CARDINAL, 0, 4), nullptr);
        QRect area;
        if (reply && xcb_get_property_value_length(reply) == 4 * static_cast<int>(sizeof(uint32_t))) {
            const auto* v = static_cast<const uint32_t*>(xcb_get_property_value(reply));
            area = QRect(static_cast<int>(v[0]), static_cast<int>(v[1]), static_cast<int>(v[2]), static_cast<int>(v[3]));
        }
        std::free(reply);
        return area;
    }

    /// What a screen of `screen` with the free part `free` shows: the -dump
    /// frame of the free part's size there, and around it the black of a
    /// frame without stars: neither the globe nor the label reaches a panel.
    /// (The names of places by the free part's edge may run on into a
    /// panel's part, as they run off a frame's edge: `extra` then has
    /// -nomarkers.)
    QImage framedInFreePart(const QSize& screen, const QRect& free, const QStringList& extra)
    {
        QImage expected(screen, QImage::Format_RGB32);
        expected.fill(Qt::black);
        QPainter(&expected).drawImage(free.topLeft(), dumpFrame(free.width(), free.height(), extra));
        return expected;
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
        {"spanned: less the panels along the desktop's edges, not those between the screens",
         {{"L", {0, 0, 1920, 1080}, {0, 0, 1920, 1040}, 1}, {"R", {1920, 0, 1920, 1080}, {1960, 30, 1880, 1050}, 1}},
         true, {3840, 1080}, {{"", {0, 0, 3840, 1080}, {0, 30, 3840, 1010}}}},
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

// The globe is fitted into the part of the screen the panels leave free
// (the work area, here set on the root as a window manager does): its
// diameter is -mag times the free part's shorter side, the free part shows
// exactly the -dump frame of its size, so the globe and the label lie in it,
// and the panels' part of the frame is background. A work area of the whole
// screen is a screen without panels: the frame of -dump -size W,H.
TEST_F(Screens, TheGlobeIsFittedIntoTheFreePart)
{
    const QSize screen(640, 480);
    const struct { const char* what; QRect free; QStringList extra; } cases[] = {
        {"a 40-pixel panel at the bottom", QRect(0, 0, 640, 440), {}},
        {"a panel of an odd width on the left of a screen of an even one", QRect(51, 0, 589, 480), {}},
        {"panels at the top and on the left, with a shift and the label at the bottom left",
         QRect(51, 30, 589, 450), {"-mag", "0.8", "-shift", "10 -6", "-labelpos", "+5-5"}},
        {"a wide panel on the right: the free width is the shorter side", QRect(0, 0, 440, 480),
         {"-rot", "30", "-labelpos", "-0-0", "-nomarkers"}},
        {"a work area of the whole screen", QRect(QPoint(0, 0), screen), {"-grid"}},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(startServer(screen.width(), screen.height())) << "Xvfb";
        ASSERT_TRUE(setWorkArea(c.free)) << "xprop";
        startProgram(c.extra);
        EXPECT_TRUE(rootShows({{"screen", QRect(QPoint(0, 0), screen)}}, {framedInFreePart(screen, c.free, c.extra)}))
            << c.what;
        TearDown();
        connection = nullptr;
    }
}

// A panel that starts after the program (the order of a session's autostart
// is anyone's guess) or goes away: the next frames are fitted into the new
// free part at once (the program waits an hour between ticks).
TEST_F(Screens, AChangedWorkAreaIsFollowedAtOnce)
{
    const QRect screen(0, 0, 640, 480), free(0, 30, 640, 450);
    const QStringList noPlaces = {"-nomarkers"};
    ASSERT_TRUE(startServer(screen.width(), screen.height()));
    startProgram(noPlaces);
    ASSERT_TRUE(rootShows({{"screen", screen}}, {dumpFrame(screen.width(), screen.height(), noPlaces)}));
    ASSERT_TRUE(setWorkArea(free)) << "xprop";
    EXPECT_TRUE(rootShows({{"screen", screen}}, {framedInFreePart(screen.size(), free, noPlaces)}));
    ASSERT_TRUE(setWorkArea(screen)) << "xprop";
    EXPECT_TRUE(rootShows({{"screen", screen}}, {dumpFrame(screen.width(), screen.height(), noPlaces)}));
}

// A real panel (tint2, 40 pixels at the bottom) under a real window manager
// (openbox, which publishes the work area from the panel's strut): the
// part above the panel shows the -dump frame of its size.
TEST_F(Screens, ARealPanelKeepsTheGlobeInTheFreePart)
{
    const QRect free(0, 0, 640, 440);
    ASSERT_TRUE(startServer(640, 480));
    testsupport::WindowManager openbox(server->display());
    ASSERT_TRUE(openbox.running());

    const QString config = testsupport::makeTempDir() + "/tint2rc";
    QFile rc(config);
    ASSERT_TRUE(rc.open(QIODevice::WriteOnly));
    rc.write("panel_items = C\npanel_size = 100% 40\npanel_position = bottom center horizontal\n"
             "strut_policy = follow_size\nautohide = 0\ntime1_format = %H:%M\n");
    rc.close();
    QProcess panel;
    panel.setProcessEnvironment(environment());
    panel.start("tint2", {"-c", config});
    ASSERT_TRUE(panel.waitForStarted()) << "tint2";
    QElapsedTimer waited;
    waited.start();
    while (workArea() != free && waited.elapsed() < kFrameTimeoutMs)
        QThread::msleep(kPollMs);
    ASSERT_EQ(workArea(), free) << "the work area openbox publishes for the panel";

    startProgram();
    EXPECT_TRUE(rootShows({{"free part", free}}, {dumpFrame(free.width(), free.height())}));
    panel.kill();
    panel.waitForFinished();
}

// Several monitors, each with a part of the desktop's work area (the toolkit
// takes _NET_WORKAREA for each monitor where QT_RELY_ON_NET_WORKAREA_ATOM is
// set): each monitor fits its globe into its own free part. With -span the
// one globe is fitted into the desktop less the panels along its edges:
// here the top panel over both monitors and the bottom one of the taller.
TEST_F(Screens, EveryMonitorFitsItsGlobeIntoItsFreePart)
{
    const std::vector<Monitor> monitors = {{"L", QRect(0, 0, 320, 240)}, {"R", QRect(320, 0, 400, 300)}};
    const QRect desktop(0, 0, 720, 300);
    const QRect workArea(0, 24, 720, 256);
    const QStringList relyOnWorkArea = {"QT_RELY_ON_NET_WORKAREA_ATOM=1"};
    const QStringList noPlaces = {"-nomarkers"};
    ASSERT_TRUE(startServer(desktop.width(), desktop.height(), monitors));
    ASSERT_TRUE(setWorkArea(workArea)) << "xprop";
    std::vector<QImage> frames;
    for (const Monitor& m : monitors) {
        const QRect free = m.rect.intersected(workArea);
        frames.push_back(framedInFreePart(m.rect.size(), free.translated(-m.rect.topLeft()), noPlaces));
    }
    startProgram(noPlaces, relyOnWorkArea);
    EXPECT_TRUE(rootShows(monitors, frames));
    program.kill();
    program.waitForFinished();

    startProgram(noPlaces + QStringList{"-span"}, relyOnWorkArea);
    EXPECT_TRUE(rootShows({{"desktop", desktop}}, {framedInFreePart(desktop.size(), workArea, noPlaces)}));
}

TEST(ScreenLayout, TheGlobeAndTheLabelGoIntoTheFreePart)
{
    constexpr int kMax = std::numeric_limits<int>::max();
    constexpr int kMin = std::numeric_limits<int>::min();
    struct Case {
        const char* what;
        ScreenArea area;
        QPoint shift, label;             // the user's
        QSize wantArea;
        QPoint wantShift, wantLabel;
    };
    const Case cases[] = {
        {"no panels: the user's options", {"A", {0, 0, 640, 480}, {0, 0, 640, 480}, 1}, {3, -4}, {-5, 5},
         {640, 480}, {3, -4}, {-5, 5}},
        {"panels on the left and at the bottom of a second screen", {"B", {100, 0, 640, 480}, {150, 0, 590, 440}, 2},
         {3, -4}, {1, -1}, {590, 440}, {3 + 25, -4 - 20}, {1 + 50, -1 - 40}},
        {"offsets at the ends of int stay there, with their signs", {"C", {0, 0, 640, 480}, {50, 0, 590, 440}, 1},
         {kMax, kMin}, {kMax, -kMax}, {590, 440}, {kMax, kMin}, {kMax, kMin}},
    };
    for (const Case& c : cases) {
        RenderOptions user;
        user.shiftXPx = c.shift.x();
        user.shiftYPx = c.shift.y();
        user.labelXPx = c.label.x();
        user.labelYPx = c.label.y();
        const RenderOptions got = c.area.renderOptions(user);
        EXPECT_EQ(got.globeAreaPx, c.wantArea) << c.what;
        EXPECT_EQ(QPoint(got.shiftXPx, got.shiftYPx), c.wantShift) << c.what;
        EXPECT_EQ(QPoint(got.labelXPx, got.labelYPx), c.wantLabel) << c.what;
        EXPECT_EQ(got.textScale, c.area.devicePixelRatio) << c.what;
        EXPECT_EQ(got.zoom, user.zoom) << c.what;
    }
}

} // namespace
