// SPDX-License-Identifier: GPL-2.0-or-later
#include "app/programrun.h"
#include "display/rootbackground.h"
#include "display/xvfbenv.h"
#include "markers/markerlist.h"
#include "render/renderer.h"
#include "render/renderfixture.h"
#include "support/testsupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <memory>

namespace {

using testsupport::differingPixels;
using testsupport::drawableExists;
using testsupport::grabRoot;
using testsupport::rootPixmapProperty;

constexpr int kWaitForFrameMs = 30000;

struct Connection {
    Connection() : c(xcb_connect(g_xvfb->display().toLocal8Bit().constData(), nullptr)) {}
    ~Connection() { xcb_disconnect(c); }
    xcb_connection_t* c;
};

QImage testFrame()
{
    QImage frame(kRootWidth, kRootHeight, QImage::Format_ARGB32);
    for (int y = 0; y < kRootHeight; ++y)
        for (int x = 0; x < kRootWidth; ++x)
            frame.setPixel(x, y, qRgba(x & 0xFF, y & 0xFF, (x ^ y) & 0xFF, x % 7 ? 255 : 0));
    return frame;
}

TEST(RootBackground, RootShowsTheFrameAndNamesItsPixmap)
{
    RootBackground root;
    const QImage frame = testFrame();
    ASSERT_TRUE(root.show(frame));
    Connection x;
    EXPECT_EQ(differingPixels(grabRoot(x.c), frame), 0);
    const xcb_pixmap_t pmap = rootPixmapProperty(x.c, "_XROOTPMAP_ID");
    EXPECT_NE(pmap, static_cast<xcb_pixmap_t>(XCB_NONE));
    EXPECT_EQ(pmap, rootPixmapProperty(x.c, "ESETROOT_PMAP_ID"));
    EXPECT_TRUE(drawableExists(x.c, pmap));
}

TEST(RootBackground, EachFrameFreesThePreviousPixmap)
{
    RootBackground root;
    Connection x;
    QImage frame = testFrame();
    ASSERT_TRUE(root.show(frame));
    const xcb_pixmap_t first = rootPixmapProperty(x.c, "_XROOTPMAP_ID");
    frame.fill(qRgb(12, 34, 56));
    ASSERT_TRUE(root.show(frame));
    const xcb_pixmap_t second = rootPixmapProperty(x.c, "_XROOTPMAP_ID");
    EXPECT_NE(first, second);
    EXPECT_FALSE(drawableExists(x.c, first));
    EXPECT_TRUE(drawableExists(x.c, second));
    EXPECT_EQ(differingPixels(grabRoot(x.c), frame), 0);
}

TEST(RootBackground, LargeFramesThroughSharedMemoryOrInBands)
{
    // 4000 x 1200 x 4 bytes is more than one request may carry without the
    // big-requests extension; the root shows the top-left of the pixmap.
    QImage big(4000, 1200, QImage::Format_RGB32);
    for (int y = 0; y < big.height(); ++y)
        for (int x = 0; x < big.width(); ++x)
            big.setPixel(x, y, qRgb((x * 7) & 0xFF, (y * 3) & 0xFF, 99));
    for (auto upload : {RootBackground::Upload::Auto, RootBackground::Upload::PutImage}) {
        RootBackground root(upload);
        big.setPixel(0, 0, qRgb(1, 2, upload == RootBackground::Upload::Auto ? 3 : 4));
        ASSERT_TRUE(root.show(big));
        Connection x;
        EXPECT_EQ(differingPixels(grabRoot(x.c), big.copy(0, 0, kRootWidth, kRootHeight)), 0);
    }
}

/// The frames the program draws with its defaults on the root window, with
/// its clock frozen, one after another: a renderer of those settings whose
/// stars come from the unseeded generator, as the program's do.
class ProgramFrames
{
public:
    /// The maps and places from `dir`, which `markers` are read into.
    ProgramFrames(const QString& dir, MarkerList& markers)
    {
        QDir::setCurrent(dir);
        renderer = makeRenderer(QSize(kRootWidth, kRootHeight), nullptr, RenderOptions());
        EXPECT_TRUE(markers.loadMarkerFile("maps/vandri-markers"));
        QDir::setCurrent(testsupport::sourceDir());
        renderer->setMarkerList(&markers);
        reconfigure(*renderer, [&](RenderOptions& o) {
            o.markersVisible = true;
            o.zoom = 1.0;
            o.shadeArea = 1.0;
            o.labelXPx = -5;
            o.labelYPx = 5;
        });
        at.sky = Sky::at(kFrozenTime);
        at.view = {at.sunLatDeg(), at.sunLonDeg()};
        std::srand(1);
    }

    /// The next frame.
    QImage next()
    {
        renderer->renderFrame(at.sky, at.view);
        return renderer->getImage().copy();
    }

private:
    std::unique_ptr<Renderer> renderer;
    FrameAt at;
};

// Frames drawn in the memory handed out reach the root window as drawn, and
// frames from elsewhere too while it is held; more is handed out only once
// the last has been let go of, and the memory outlives its output.
TEST(RootBackground, FramesDrawnInItsSharedMemoryAndFromElsewhere)
{
    const QSize size(kRootWidth, kRootHeight);
    Connection x;
    const QImage other = testFrame();
    QImage kept;
    {
        RootBackground root;
        QImage memory = root.frameMemory(size);
        ASSERT_FALSE(memory.isNull());
        EXPECT_EQ(memory.size(), size);
        EXPECT_EQ(memory.format(), QImage::Format_ARGB32);
        EXPECT_TRUE(root.frameMemory(size).isNull()) << "handed out twice";
        for (const QRgb colour : {qRgb(200, 10, 90), qRgba(5, 6, 7, 0)}) {
            memory.fill(colour);
            ASSERT_TRUE(root.show(memory));
            EXPECT_EQ(differingPixels(grabRoot(x.c), memory), 0);
            ASSERT_TRUE(root.show(other));
            EXPECT_EQ(differingPixels(grabRoot(x.c), other), 0);
        }
        memory = QImage();
        kept = root.frameMemory(size);
        ASSERT_FALSE(kept.isNull());
    }
    kept.fill(qRgb(1, 2, 3));
    EXPECT_EQ(kept.pixel(kRootWidth - 1, kRootHeight - 1), qRgb(1, 2, 3));
    EXPECT_TRUE(RootBackground(RootBackground::Upload::PutImage).frameMemory(size).isNull());
}

// The program itself, with the clock of the process frozen: its first frame
// must appear on the root window exactly as the renderer draws it, and stay
// there after the program has ended.
TEST(RootBackground, ProgramPutsTheGlobeOnTheRootWindowAndItStays)
{
    const QString dir = testsupport::makeTempDir();
    ASSERT_TRUE(QFile::link(testsupport::sourceDir() + "/maps", dir + "/maps"));
    ASSERT_TRUE(QFile::exists(dir + "/maps/map.bmp")) << "the default maps are not built";

    Connection x;
    const xcb_pixmap_t before = rootPixmapProperty(x.c, "_XROOTPMAP_ID");

    QProcess program;
    program.setProcessEnvironment(withFrozenClock(programEnvironment(g_xvfb->display())));
    program.setWorkingDirectory(dir);
    program.start(testsupport::binaryPath(), {});
    ASSERT_TRUE(program.waitForStarted());

    QElapsedTimer waited;
    waited.start();
    while (rootPixmapProperty(x.c, "_XROOTPMAP_ID") == before && waited.elapsed() < kWaitForFrameMs)
        QThread::msleep(20);
    const xcb_pixmap_t shown = rootPixmapProperty(x.c, "_XROOTPMAP_ID");
    ASSERT_NE(shown, before) << program.readAllStandardError().constData();

    MarkerList markers;
    ProgramFrames reference(dir, markers);
    const QImage want = reference.next();
    EXPECT_EQ(differingPixels(grabRoot(x.c), want), 0);

    program.terminate();
    ASSERT_TRUE(program.waitForFinished());
    EXPECT_EQ(program.readAllStandardError(), QByteArray());
    EXPECT_TRUE(drawableExists(x.c, shown));
    EXPECT_EQ(differingPixels(grabRoot(x.c), want), 0);
}

// The frames are drawn in the root window's shared memory, each over the one
// before: the root window shows one of the later ones (the stars differ from
// frame to frame) as the renderer draws it, while the program stands still.
TEST(RootBackground, ProgramsLaterFramesReachTheRootWindow)
{
    const QString dir = testsupport::makeTempDir();
    ASSERT_TRUE(QFile::link(testsupport::sourceDir() + "/maps", dir + "/maps"));
    Connection x;
    QProcess program;
    program.setProcessEnvironment(withFrozenClock(programEnvironment(g_xvfb->display())));
    program.setWorkingDirectory(dir);
    program.start(testsupport::binaryPath(), {"-wait", "1"});
    ASSERT_TRUE(program.waitForStarted());

    constexpr int kFramesSeen = 3;
    xcb_pixmap_t shown = rootPixmapProperty(x.c, "_XROOTPMAP_ID");
    QElapsedTimer waited;
    waited.start();
    for (int frames = 0; frames < kFramesSeen && waited.elapsed() < kWaitForFrameMs; QThread::msleep(20)) {
        const xcb_pixmap_t now = rootPixmapProperty(x.c, "_XROOTPMAP_ID");
        frames += now != shown;
        shown = now;
    }
    const auto pid = static_cast<pid_t>(program.processId());
    ASSERT_EQ(kill(pid, SIGSTOP), 0);
    QThread::msleep(300);   // what the program sent before it stopped is in
    const QImage root = grabRoot(x.c);
    ASSERT_EQ(kill(pid, SIGCONT), 0);
    program.terminate();
    ASSERT_TRUE(program.waitForFinished());
    EXPECT_EQ(program.readAllStandardError(), QByteArray());
    ASSERT_LT(waited.elapsed(), kWaitForFrameMs) << "fewer than " << kFramesSeen << " frames";

    constexpr int kFramesDrawn = 10;
    MarkerList markers;
    ProgramFrames reference(dir, markers);
    int matched = 0;
    for (int frame = 1; frame <= kFramesDrawn && matched == 0; ++frame)
        if (differingPixels(root, reference.next()) == 0)
            matched = frame;
    EXPECT_GE(matched, kFramesSeen) << "the root window shows none of frames " << kFramesSeen << " to " << kFramesDrawn;
}

TEST(XServer, GoingAwayEndsTheProgramWithOneLine)
{
    auto server = std::make_unique<testsupport::Xvfb>(160, 120);
    ASSERT_TRUE(server->running());
    const QString dir = testsupport::makeTempDir();
    ASSERT_TRUE(QFile::link(testsupport::sourceDir() + "/maps", dir + "/maps"));
    QProcess program;
    program.setProcessEnvironment(programEnvironment(server->display()));
    program.setWorkingDirectory(dir);
    program.start(testsupport::binaryPath(), {"-wait", "1", "-nomarkers"});
    ASSERT_TRUE(program.waitForStarted());
    {
        // Running and showing frames before the server goes.
        xcb_connection_t* c = xcb_connect(server->display().toLocal8Bit().constData(), nullptr);
        QElapsedTimer waited;
        waited.start();
        while (rootPixmapProperty(c, "_XROOTPMAP_ID") == XCB_NONE && waited.elapsed() < 20000)
            QThread::msleep(50);
        xcb_disconnect(c);
    }
    server.reset();   // the session ends
    ASSERT_TRUE(program.waitForFinished(20000));
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);   // no core dump
    EXPECT_EQ(program.exitCode(), 1);
    const QByteArray err = program.readAllStandardError();
    EXPECT_EQ(err.count('\n'), 1) << err.constData();
}

} // namespace
