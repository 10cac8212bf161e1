// SPDX-License-Identifier: GPL-2.0-or-later
// Frames traced on many threads are bit-identical to one thread's, and a
// frame drawn over an earlier one is the frame a new renderer draws.
#include "markers/markerlist.h"
#include "renderfixture.h"
#include "maps/mapsearch.h"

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

/// The moment and view of the frames.
FrameAt at;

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
    reconfigure(*r, [&](RenderOptions& o) { o.threads = threads; });
    r->setMarkerList(markers);
    at.sky = Sky::at(1766372400);
    at.view = {20, 60};
    s.apply(*r, maps);
    std::srand(42);
    r->renderFrame(at.sky, at.view);
    at.sky = Sky::at(1766372400 + 7200);   // a second frame on the same renderer
    r->renderFrame(at.sky, at.view);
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

// A frame drawn over an earlier one keeps nothing of it: pixels drawn
// before are cleared on the calling thread, new pixels (the earlier frame
// still held) in bands on the threads, here bytes that end in a part of a
// band, after a larger globe.
TEST(FrameOverFrame, IsTheFrameANewRendererDraws)
{
    const QString maps = testsupport::sourceDir() + "/maps";
    const QSize size(483, 317);
    RenderOptions options = threadOptions();
    options.starsVisible = false;
    const auto second = [](Renderer& r) {
        reconfigure(r, [](RenderOptions& o) {
            o.zoom = 0.4;
            o.rotationDeg = 0;
        });
        r.renderFrame(Sky::at(1766372400 + 7200), {});
        return r.getImage();
    };
    for (int threads : {1, 7}) {
        for (bool firstHeld : {false, true}) {
            options.threads = threads;
            RenderOptions large = options;
            large.zoom = 1.6;
            large.rotationDeg = 37;
            auto drawnOver = makeRenderer(maps + "/map.bmp", size, large);
            drawnOver->renderFrame(Sky::at(1766372400), {});
            const QImage first = firstHeld ? drawnOver->getImage() : QImage();
            auto fresh = makeRenderer(maps + "/map.bmp", size, options);
            EXPECT_EQ(second(*drawnOver), second(*fresh)) << threads << " threads, first frame held: " << firstHeld;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Settings, ThreadIdentity, ::testing::Values(
    Setting{"mirror", [](Renderer&, const QString&) {}},
    Setting{"rotated", [](Renderer& r, const QString&) { reconfigure(r, [&](RenderOptions& o) { o.rotationDeg = 37; }); }},
    Setting{"night map", [](Renderer& r, const QString& m) {
        EXPECT_EQ(errorOf(r.addNightMap(MapSearch::load((m + "/mapnight.bmp").toLocal8Bit().constData(), MapSearch::Map::Night))), ""); }},
    Setting{"clouds", [](Renderer& r, const QString& m) {
        EXPECT_EQ(errorOf(r.addNightMap(MapSearch::load((m + "/mapnight.bmp").toLocal8Bit().constData(), MapSearch::Map::Night))), "");
        RenderOptions options = threadOptions();
        options.cloudFilter = 90;
        r.configure(options);
        EXPECT_EQ(errorOf(r.addCloudMap(MapSearch::load((m + "/map.bmp").toLocal8Bit().constData(), MapSearch::Map::Clouds))), ""); }},
    Setting{"transition and shade area", [](Renderer& r, const QString&) {
        reconfigure(r, [&](RenderOptions& o) { o.transition = 0.4; }); reconfigure(r, [&](RenderOptions& o) { o.shadeArea = 0.3; }); reconfigure(r, [&](RenderOptions& o) { o.ambientRed = 0.1; o.ambientGreen = 0.5; o.ambientBlue = 0.9; }); }},
    Setting{"shift and zoom", [](Renderer& r, const QString&) { reconfigure(r, [&](RenderOptions& o) { o.shiftXPx = -70; o.shiftYPx = 45; }); reconfigure(r, [&](RenderOptions& o) { o.zoom = 2.3; }); }},
    Setting{"overlays", [](Renderer& r, const QString&) {
        reconfigure(r, [&](RenderOptions& o) { o.gridType = 2; }); reconfigure(r, [&](RenderOptions& o) { o.markersVisible = true; }); reconfigure(r, [&](RenderOptions& o) { o.labelVisible = true; }); reconfigure(r, [&](RenderOptions& o) { o.starsVisible = true; }); }}));

} // namespace
