// Frames traced on many threads are bit-identical to one thread's, and a
// frame drawn over an earlier one is the frame a new renderer draws.
#include "markers/markerlist.h"
#include "renderfixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

namespace {

struct Setting {
    const char* what;
    std::function<void(Renderer&, const QString& maps)> apply;
};

void PrintTo(const Setting& s, std::ostream* os) { *os << s.what; }

class ThreadIdentity : public ::testing::TestWithParam<Setting> {};

/// The program's defaults without the markers, which one setting switches on.
RenderOptions threadOptions()
{
    RenderOptions options;
    options.markersVisible = false;
    return options;
}

QImage renderWith(int threads, const Setting& s, MarkerList* markers)
{
    const QString maps = testsupport::sourceDir() + "/maps";
    auto r = makeRenderer(maps + "/map.bmp", QSize(480, 320), threadOptions());
    r->setThreadCount(threads);
    r->setMarkerList(markers);
    r->setTime(1766372400);
    r->setViewPos(20, 60);
    s.apply(*r, maps);
    std::srand(42);
    r->renderFrame();
    r->setTime(1766372400 + 7200);   // a second frame on the same renderer
    r->renderFrame();
    return r->getImage();
}

TEST_P(ThreadIdentity, ManyThreadsDrawWhatOneDraws)
{
    MarkerList markers;
    ASSERT_TRUE(markers.loadMarkerFile((testsupport::sourceDir() + "/maps/vandri-markers").toLocal8Bit().constData()));
    const QImage one = renderWith(1, GetParam(), &markers);
    for (int threads : {2, 7, 16})
        EXPECT_EQ(renderWith(threads, GetParam(), &markers), one) << threads << " threads";
}

// The frame is cleared in bands on the threads: a frame whose bytes end in a
// part of a band, after a larger globe, keeps nothing of it.
TEST(FrameOverFrame, IsTheFrameANewRendererDraws)
{
    const QString maps = testsupport::sourceDir() + "/maps";
    const QSize size(483, 317);
    RenderOptions options = threadOptions();
    options.starsVisible = false;
    const auto second = [](Renderer& r) {
        r.setTime(1766372400 + 7200);
        r.setZoom(0.4);
        r.renderFrame();
        return r.getImage();
    };
    for (int threads : {1, 7}) {
        auto drawnOver = makeRenderer(maps + "/map.bmp", size, options);
        drawnOver->setThreadCount(threads);
        drawnOver->setTime(1766372400);
        drawnOver->setZoom(1.6);
        drawnOver->setRotation(37);
        drawnOver->renderFrame();
        drawnOver->setRotation(0);
        auto fresh = makeRenderer(maps + "/map.bmp", size, options);
        fresh->setThreadCount(threads);
        EXPECT_EQ(second(*drawnOver), second(*fresh)) << threads << " threads";
    }
}

INSTANTIATE_TEST_SUITE_P(Settings, ThreadIdentity, ::testing::Values(
    Setting{"mirror", [](Renderer&, const QString&) {}},
    Setting{"rotated", [](Renderer& r, const QString&) { r.setRotation(37); }},
    Setting{"night map", [](Renderer& r, const QString& m) {
        EXPECT_EQ(errorOf(r.loadNightMap((m + "/mapnight.bmp").toLocal8Bit().constData())), ""); }},
    Setting{"clouds", [](Renderer& r, const QString& m) {
        EXPECT_EQ(errorOf(r.loadNightMap((m + "/mapnight.bmp").toLocal8Bit().constData())), "");
        RenderOptions options = threadOptions();
        options.cloudFilter = 90;
        r.configure(options);
        EXPECT_EQ(errorOf(r.loadCloudMap((m + "/map.bmp").toLocal8Bit().constData())), ""); }},
    Setting{"transition and shade area", [](Renderer& r, const QString&) {
        r.setTransition(0.4); r.setShadeArea(0.3); r.setAmbientRGB(0.1, 0.5, 0.9); }},
    Setting{"shift and zoom", [](Renderer& r, const QString&) { r.setShift(-70, 45); r.setZoom(2.3); }},
    Setting{"overlays", [](Renderer& r, const QString&) {
        r.setGridType(2); r.showMarkers(true); r.showLabel(true); r.showStars(true); }}));

} // namespace
