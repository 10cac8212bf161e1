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

    QDir::setCurrent(dir);
    auto reference = makeRenderer(QSize(kRootWidth, kRootHeight), nullptr, RenderOptions());
    MarkerList markers;
    ASSERT_TRUE(markers.loadMarkerFile("maps/vandri-markers"));
    QDir::setCurrent(testsupport::sourceDir());
    reference->setMarkerList(&markers);
    reconfigure(*reference, [&](RenderOptions& o) {
        o.markersVisible = true;
        o.zoom = 1.0;
        o.shadeArea = 1.0;
        o.labelXPx = -5;
        o.labelYPx = 5;
    });
    FrameAt at;
    at.sky = Sky::at(kFrozenTime);
    at.view = {at.sunLatDeg(), at.sunLonDeg()};
    std::srand(1);   // the program's stars come from the unseeded generator
    reference->renderFrame(at.sky, at.view);
    const QImage want = reference->getImage();
    EXPECT_EQ(differingPixels(grabRoot(x.c), want), 0);

    program.terminate();
    ASSERT_TRUE(program.waitForFinished());
    EXPECT_EQ(program.readAllStandardError(), QByteArray());
    EXPECT_TRUE(drawableExists(x.c, shown));
    EXPECT_EQ(differingPixels(grabRoot(x.c), want), 0);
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
