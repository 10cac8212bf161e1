// SPDX-License-Identifier: GPL-2.0-or-later
#include "display/desktopwidget.h"
#include "app/programrun.h"
#include "display/xvfbenv.h"
#include "support/testsupport.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QThread>

#include <gtest/gtest.h>

#include <xcb/shape.h>

#include <algorithm>
#include <functional>
#include <memory>

namespace {

using testsupport::allWindows;
using testsupport::atomOf;
using testsupport::atomProperty;
using testsupport::grabRoot;

struct Connection {
    explicit Connection(const QString& display = g_xvfb->display())
        : c(xcb_connect(display.toLocal8Bit().constData(), nullptr))
    {
    }
    ~Connection() { xcb_disconnect(c); }
    xcb_window_t root() const { return xcb_setup_roots_iterator(xcb_get_setup(c)).data->root; }
    xcb_connection_t* c;
};

QImage pattern(QRgb base)
{
    QImage img(kRootWidth, kRootHeight, QImage::Format_RGB32);
    for (int y = 0; y < kRootHeight; ++y)
        for (int x = 0; x < kRootWidth; ++x)
            img.setPixel(x, y, base ^ qRgb(x & 0xFF, y & 0xFF, 0));
    return img;
}

bool sameRegion(const QImage& screen, const QImage& frame, const QRect& r)
{
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            if ((screen.pixel(x, y) & RGB_MASK) != (frame.pixel(x, y) & RGB_MASK))
                return false;
    return true;
}

constexpr int kWaitTimeoutMs = 10000;
constexpr int kPollIntervalMs = 20;
constexpr int kProgramStartTimeoutMs = 20000;

/// Processes events until `condition` holds or time runs out.
bool waitFor(const std::function<bool()>& condition, int timeoutMs = kWaitTimeoutMs)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < timeoutMs) {
        QApplication::processEvents();
        if (condition())
            return true;
        QThread::msleep(kPollIntervalMs);
    }
    return false;
}

/// Processes events until the screen shows `frame` or time runs out.
bool waitForScreen(xcb_connection_t* c, const QImage& frame)
{
    return waitFor([&] { return sameRegion(grabRoot(c), frame, frame.rect()); });
}

bool isViewable(xcb_connection_t* c, xcb_window_t w)
{
    xcb_get_window_attributes_reply_t* a =
        xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, w), nullptr);
    const bool viewable = a && a->map_state == XCB_MAP_STATE_VIEWABLE;
    std::free(a);
    return viewable;
}

/// `w` and the windows it sits in (the window manager's frame), up to but
/// not including the root window.
std::vector<xcb_window_t> windowAndFrames(xcb_connection_t* c, xcb_window_t w)
{
    std::vector<xcb_window_t> chain;
    while (w != XCB_NONE) {
        xcb_query_tree_reply_t* tree = xcb_query_tree_reply(c, xcb_query_tree(c, w), nullptr);
        if (!tree)
            break;
        const bool top = tree->parent == tree->root;
        chain.push_back(w);
        w = top ? XCB_NONE : tree->parent;
        std::free(tree);
    }
    return chain;
}

/// The number of rectangles in the input shape of `w` (-1 on failure); 0
/// means pointer events go through it.
int inputRectangles(xcb_connection_t* c, xcb_window_t w)
{
    xcb_shape_get_rectangles_reply_t* r =
        xcb_shape_get_rectangles_reply(c, xcb_shape_get_rectangles(c, w, XCB_SHAPE_SK_INPUT), nullptr);
    const int n = r ? static_cast<int>(r->rectangles_len) : -1;
    std::free(r);
    return n;
}

/// The input rectangles of the window and each of its frames, innermost first.
QString inputShapes(xcb_connection_t* c, xcb_window_t w)
{
    QString shapes;
    for (xcb_window_t v : windowAndFrames(c, w))
        shapes += QString(" 0x%1: %2").arg(v, 0, 16).arg(inputRectangles(c, v));
    return shapes;
}

/// Whether the window and every frame around it let pointer events through.
bool clicksPassThrough(xcb_connection_t* c, xcb_window_t w)
{
    const auto chain = windowAndFrames(c, w);
    return !chain.empty()
           && std::all_of(chain.begin(), chain.end(), [&](xcb_window_t v) { return inputRectangles(c, v) == 0; });
}

/// Asks `w` to close as a window manager does (WM_DELETE_WINDOW).
void sendCloseRequest(xcb_connection_t* c, xcb_window_t w)
{
    xcb_client_message_event_t message {};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = w;
    message.type = atomOf(c, "WM_PROTOCOLS");
    message.data.data32[0] = atomOf(c, "WM_DELETE_WINDOW");
    message.data.data32[1] = XCB_CURRENT_TIME;
    xcb_send_event(c, 0, w, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&message));
    xcb_flush(c);
}

bool isDesktopWindow(xcb_connection_t* c, xcb_window_t w)
{
    const auto types = atomProperty(c, w, "_NET_WM_WINDOW_TYPE");
    return std::find(types.begin(), types.end(), atomOf(c, "_NET_WM_WINDOW_TYPE_DESKTOP")) != types.end();
}

/// The first window of the desktop type to appear on the server, or XCB_NONE.
xcb_window_t waitForDesktopWindow(const Connection& x)
{
    xcb_window_t desktop = XCB_NONE;
    waitFor(
        [&] {
            for (xcb_window_t w : allWindows(x.c, x.root()))
                if (isDesktopWindow(x.c, w))
                    desktop = w;
            return desktop != XCB_NONE;
        },
        kProgramStartTimeoutMs);
    return desktop;
}

TEST(DesktopWidget, DesktopTypeWindowCoveringTheScreen)
{
    DesktopWidget w(nullptr, nullptr);
    EXPECT_EQ(w.size(), QSize(kRootWidth, kRootHeight));   // right after construction
    QApplication::processEvents();
    Connection x;
    EXPECT_TRUE(isDesktopWindow(x.c, static_cast<xcb_window_t>(w.winId())));

    QImage first = pattern(qRgb(0, 0, 0));
    w.updateDisplay(&first);
    ASSERT_TRUE(waitForScreen(x.c, first));
}

TEST(DesktopWidget, ExposedAreaIsCopiedFromTheSamePlaceOfTheLatestFrame)
{
    DesktopWidget w(nullptr, nullptr);
    Connection x;
    QImage first = pattern(qRgb(10, 200, 30));
    w.updateDisplay(&first);
    ASSERT_TRUE(waitForScreen(x.c, first));

    // A paint of one exposed rectangle draws just that rectangle, from the
    // same place of the latest frame.
    QImage second = pattern(qRgb(250, 5, 140));
    w.updateDisplay(&second);
    const QRect exposed(37, 21, 50, 33);
    QImage target(kRootWidth, kRootHeight, QImage::Format_RGB32);
    target.fill(qRgb(255, 0, 255));
    w.render(&target, exposed.topLeft(), QRegion(exposed), QWidget::RenderFlags());
    EXPECT_TRUE(sameRegion(target, second, exposed));
    QImage untouched(kRootWidth, kRootHeight, QImage::Format_RGB32);
    untouched.fill(qRgb(255, 0, 255));
    EXPECT_TRUE(sameRegion(target, untouched, QRect(0, 0, kRootWidth, 21)));
    EXPECT_TRUE(sameRegion(target, untouched, QRect(87, 21, 60, 33)));
    EXPECT_TRUE(waitForScreen(x.c, second));

    // A frame of another size: exposed areas still come from the same place.
    QImage small = pattern(qRgb(1, 2, 3)).copy(0, 0, 100, 80);
    w.updateDisplay(&small);
    target.fill(qRgb(255, 0, 255));
    w.render(&target, QPoint(10, 10), QRegion(10, 10, 20, 20), QWidget::RenderFlags());
    EXPECT_TRUE(sameRegion(target, small, QRect(10, 10, 20, 20)));
}

TEST(DesktopWidget, ClicksPassThroughTheWindowAndItsFrameEachTimeItIsMapped)
{
    DesktopWidget w(nullptr, nullptr);
    Connection x;
    const auto id = static_cast<xcb_window_t>(w.winId());
    for (int mapping = 1; mapping <= 2; ++mapping) {
        ASSERT_TRUE(waitFor([&] { return isViewable(x.c, id); })) << "mapping " << mapping;
        EXPECT_TRUE(waitFor([&] { return clicksPassThrough(x.c, id); }))
            << "mapping " << mapping << ", input rectangles:" << inputShapes(x.c, id).toStdString();
        // Hidden and shown again, the window gets a new frame.
        w.hide();
        ASSERT_TRUE(waitFor([&] { return !isViewable(x.c, id); }));
        w.show();
    }
}

TEST(DesktopWidget, CloseRequestFromTheWindowManagerLeavesTheWindowMapped)
{
    DesktopWidget w(nullptr, nullptr);
    QWidget other;
    other.show();
    Connection x;
    const auto id = static_cast<xcb_window_t>(w.winId());
    const auto otherId = static_cast<xcb_window_t>(other.winId());
    ASSERT_TRUE(waitFor([&] { return isViewable(x.c, id) && isViewable(x.c, otherId); }));

    // The requests are handled in order: once the other window has closed,
    // the desktop window has had its request too.
    sendCloseRequest(x.c, id);
    sendCloseRequest(x.c, otherId);
    ASSERT_TRUE(waitFor([&] { return !other.isVisible(); }));
    EXPECT_TRUE(w.isVisible());
    EXPECT_TRUE(isViewable(x.c, id));
}

TEST(DesktopWidget, NullFrameIsReportedAndIgnored)
{
    DesktopWidget w(nullptr, nullptr);
    testing::internal::CaptureStderr();
    w.updateDisplay(nullptr);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err.rfind("ASSERT: \"image != NULL\" in desktopwidget (", 0), 0u) << err;
}

TEST(DesktopWidget, ProgramWithKdeShowsTheGlobeInADesktopWindow)
{
    const QString dir = testsupport::makeTempDir();
    ASSERT_TRUE(QFile::link(testsupport::sourceDir() + "/maps", dir + "/maps"));
    QProcess program;
    program.setProcessEnvironment(programEnvironment(g_xvfb->display()));
    program.setWorkingDirectory(dir);
    program.start(testsupport::binaryPath(), {"-kde", "-nostars", "-nolabel", "-pos", "fixed 10 20"});
    ASSERT_TRUE(program.waitForStarted());

    Connection x;
    const xcb_window_t desktop = waitForDesktopWindow(x);
    ASSERT_NE(desktop, static_cast<xcb_window_t>(XCB_NONE));
    xcb_get_geometry_reply_t* g = xcb_get_geometry_reply(x.c, xcb_get_geometry(x.c, desktop), nullptr);
    ASSERT_TRUE(g);
    EXPECT_EQ(g->width, kRootWidth);
    EXPECT_EQ(g->height, kRootHeight);
    std::free(g);

    // The globe is in the middle of the screen, black space around it.
    bool globe = false;
    for (int k = 0; k < 200 && !globe; ++k) {
        const QImage screen = grabRoot(x.c);
        globe = (screen.pixel(kRootWidth / 2, kRootHeight / 2) & RGB_MASK) != 0
                && (screen.pixel(2, kRootHeight / 2) & RGB_MASK) == 0;
        QThread::msleep(50);
    }
    EXPECT_TRUE(globe);
    program.terminate();
    program.waitForFinished();
}

// A scaled screen (Qt's device pixel ratio 2: a 1920x1080 logical screen on
// a 3840x2160 server) gets a frame of its full resolution, one frame pixel
// per screen pixel.
TEST(DesktopWidget, ProgramWithKdeFillsAScaledScreenPixelForPixel)
{
    constexpr int kWidthPx = 3840;
    constexpr int kHeightPx = 2160;
    constexpr int kDotsPerInch = 192;   // twice the 96 of an unscaled screen
    constexpr int kFrameTimeoutMs = 180000;   // a frame this large, in a sanitizer build
    testsupport::Xvfb server(kWidthPx, kHeightPx, 24, kDotsPerInch);
    if (!server.running())
        GTEST_SKIP() << "Xvfb cannot start a 3840x2160 screen here";
    testsupport::WindowManager openbox(server.display());
    ASSERT_TRUE(openbox.running());
    if (!testsupport::mergeXResources(server.display(), "Xft.dpi: " + QByteArray::number(kDotsPerInch) + "\n"))
        GTEST_SKIP() << "xrdb (package x11-xserver-utils) cannot set Xft.dpi";

    const QString dir = dirWithMaps();
    const QStringList view = {"-nostars", "-nolabel", "-nomarkers", "-pos", "fixed 10 20"};
    const auto dump = testsupport::runProgram(
        testsupport::binaryPath(),
        QStringList {"-dump", "-size", QString("%1,%2").arg(kWidthPx).arg(kHeightPx), "-outfile", "frame.bmp"}
            + view,
        dir, frozenClock(), kFrameTimeoutMs);
    ASSERT_EQ(dump.exitCode, 0) << dump.err.constData();
    const QImage frame(dir + "/frame.bmp");
    ASSERT_EQ(frame.size(), QSize(kWidthPx, kHeightPx));

    QProcess program;
    program.setProcessEnvironment(withFrozenClock(programEnvironment(server.display())));
    program.setWorkingDirectory(dir);
    program.start(testsupport::binaryPath(), QStringList {"-kde"} + view);
    ASSERT_TRUE(program.waitForStarted());
    Connection x(server.display());
    QImage screen;
    const bool shown = waitFor(
        [&] {
            screen = grabRoot(x.c);
            return testsupport::differingPixels(screen, frame) == 0;
        },
        kFrameTimeoutMs);
    testsupport::stopProcess(program);
    EXPECT_TRUE(shown) << testsupport::describeDifferences(screen, "screen", frame, "frame").toStdString();
}

} // namespace
