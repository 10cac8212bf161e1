// SPDX-License-Identifier: GPL-2.0-or-later
#include "render/renderer_constants.h"
#include "renderfixture.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <cmath>
#include <thread>
#include <utility>
#include <vector>

namespace {

class RendererState : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = testsupport::makeTempDir();
        r = makeRenderer(uniformMap(dir, "day.bmp", qRgb(10, 20, 30)), QSize(1024, 768));
    }
    QString dir;
    std::unique_ptr<Renderer> r;
    FrameAt at;
};

TEST_F(RendererState, ViewCentreCarriesOverPolesAndWrapsLongitude)
{
    struct Case { double lat, lon, wantLat, wantLon; };
    const Case cases[] = {
        {100, 20, 80, -160},  {-95, 0, -85, 180}, {300, 10, -60, 10},
        {0, 540, 0, 180},     {0, -190, 0, 170},  {45, -180, 45, -180},
        {-720, 725, 0, 5},    {90, 0, 90, 0},     {-90, 360, -90, 0},
    };
    for (const Case& c : cases) {
        at.view = {c.lat, c.lon};
        r->renderFrame(at.sky, at.view);
        EXPECT_NEAR(render::toDegrees(r->frameView().latRad), c.wantLat, 1e-9) << c.lat << "," << c.lon;
        EXPECT_NEAR(render::toDegrees(r->frameView().lonRad), c.wantLon, 1e-9) << c.lat << "," << c.lon;
    }
}

TEST_F(RendererState, HostileValuesNeitherHangNorPoisonTheFrame)
{
    const double nan = std::nan(""), inf = HUGE_VAL;
    // What is no number counts as 0. Huge values are reduced exactly: the
    // double nearest 1e300 is a multiple of 360, and 1e20 leaves 280, which
    // carries the latitude over both poles (the longitude turns by 360).
    struct Case { double lat, lon, wantLat, wantLon; };
    const Case cases[] = {{nan, 10, 0, 10},   {10, nan, 10, 0},         {inf, -inf, 0, 0},
                          {-inf, nan, 0, 0},  {1e300, 1e300, 0, 0},     {1e20, -1e20, -80, 80}};
    for (const Case& c : cases) {
        at.view = {c.lat, c.lon};
        r->renderFrame(at.sky, at.view);
        EXPECT_NEAR(render::toDegrees(r->frameView().latRad), c.wantLat, 1e-9) << c.lat << "," << c.lon;
        EXPECT_NEAR(render::toDegrees(r->frameView().lonRad), c.wantLon, 1e-9) << c.lat << "," << c.lon;
    }

    // What is no number keeps the value drawn with; the magnification is
    // limited so that the disc radius and its square fit their types.
    reconfigure(*r, [&](RenderOptions& o) { o.zoom = 0.5; });
    reconfigure(*r, [&](RenderOptions& o) {
        o.zoom = nan;
        o.rotationDeg = inf;
        o.ambientRed = nan;
        o.ambientGreen = 0.5;
        o.ambientBlue = inf;
    });
    EXPECT_DOUBLE_EQ(r->options().zoom, 0.5);
    EXPECT_DOUBLE_EQ(r->options().rotationDeg, 0);
    EXPECT_DOUBLE_EQ(r->options().ambientRed, 0.15);
    EXPECT_DOUBLE_EQ(r->options().ambientGreen, 0.5);
    EXPECT_DOUBLE_EQ(r->options().ambientBlue, 0.15);
    reconfigure(*r, [&](RenderOptions& o) { o.zoom = 1e12; });
    at.sky = Sky::at(0);
    r->renderFrame(at.sky, at.view);
    EXPECT_GT(r->getScreenRadius(), 1000000);
    EXPECT_LE(r->getScreenRadius(), 1 << 30);
}

TEST_F(RendererState, CameraGivesDiscOfZoomTimesShorterSide)
{
    const double fov = 0.5 * 3.141592 / 180;
    EXPECT_DOUBLE_EQ(r->getFocalLength(), 768 / std::tan(fov));
    EXPECT_NEAR(r->getFocalLength(), 88004.1, 0.1);
    EXPECT_NEAR(r->getViewDistance() / 1000, 254.6, 0.1);
    at.sky = Sky::at(0);
    r->renderFrame(at.sky, at.view);
    EXPECT_EQ(r->getScreenRadius(), 345);   // 0.5 * 0.9 * 768 = 345.6

    reconfigure(*r, [&](RenderOptions& o) { o.zoom = 1.0; });
    r->renderFrame(at.sky, at.view);
    EXPECT_EQ(r->getScreenRadius(), 383);   // touches top and bottom, less the truncation

    reconfigure(*r, [&](RenderOptions& o) { o.fovDeg = 45; });
    r->renderFrame(at.sky, at.view);
    EXPECT_DOUBLE_EQ(r->getFocalLength(), 768 / std::tan(45 * 3.141592 / 180));
    EXPECT_GE(r->getScreenRadius(), 383);   // the field of view only sets the perspective
    EXPECT_LE(r->getScreenRadius(), 384);
}

// Tools lay out places with the camera of options they never draw with: it
// must be the one a renderer made with those options has, ignored values
// and the carrying over the poles included.
TEST_F(RendererState, CameraForOptionsIsTheCameraOfARendererMadeWithThem)
{
    struct Case { const char* what; double zoom, fov, rotation; QPoint shift; double lat, lon; };
    const Case cases[] = {
        {"defaults", 1.0, 0.5, 0, {0, 0}, 0, 0},
        {"every option", 2.3, 20, 37, {60, -40}, 48, 11},
        {"ignored values and a view over the pole", -1, 100, std::nan(""), {0, 0}, 100, 20},
        {"rotated the other way, west of the date line", 3.5, 0.5, -75, {-5, 9}, -30, -195},
    };
    const QSize size(1024, 768);
    for (const Case& c : cases) {
        RenderOptions options = testOptions();
        options.zoom = c.zoom;
        options.fovDeg = c.fov;
        options.rotationDeg = c.rotation;
        options.shiftXPx = c.shift.x();
        options.shiftYPx = c.shift.y();
        auto made = makeRenderer(uniformMap(dir, "day.bmp", qRgb(10, 20, 30)), size, options);
        made->renderFrame(at.sky, {c.lat, c.lon});
        const GlobeView want = made->globeView();
        const GlobeView got = Renderer::cameraFor(size, options, c.lat, c.lon);
        int shown = 0;
        for (int lat = -90; lat <= 90; lat += 10)
            for (int lon = -180; lon <= 180; lon += 15) {
                const auto a = want.project(render::toRadians(lat), render::toRadians(lon));
                const auto b = got.project(render::toRadians(lat), render::toRadians(lon));
                ASSERT_EQ(a.has_value(), b.has_value()) << c.what << ": " << lat << "," << lon;
                if (!a)
                    continue;
                ++shown;
                EXPECT_EQ(QPoint(a->x, a->y), QPoint(b->x, b->y)) << c.what << ": " << lat << "," << lon;
                EXPECT_EQ(a->facing, b->facing) << c.what << ": " << lat << "," << lon;
            }
        EXPECT_GT(shown, 0) << c.what;
    }
}

TEST_F(RendererState, OptionsAreStoredAndClamped)
{
    reconfigure(*r, [&](RenderOptions& o) { o.transition = 1.0; });
    EXPECT_DOUBLE_EQ(r->options().transition, 0.9999);
    reconfigure(*r, [&](RenderOptions& o) { o.transition = -0.5; });
    EXPECT_DOUBLE_EQ(r->options().transition, 0);
    reconfigure(*r, [&](RenderOptions& o) { o.transition = 0.25; });
    EXPECT_DOUBLE_EQ(r->options().transition, 0.25);

    for (int t : {3, -1, 7}) {
        reconfigure(*r, [&](RenderOptions& o) { o.gridType = t; });
        EXPECT_EQ(r->options().gridType, 0) << t;
    }
    reconfigure(*r, [&](RenderOptions& o) { o.gridType = 2; });
    EXPECT_EQ(r->options().gridType, 2);

    reconfigure(*r, [&](RenderOptions& o) { o.gridLinesPerQuarter = 6; });
    EXPECT_EQ(r->options().gridLinesPerQuarter, 6);
    reconfigure(*r, [&](RenderOptions& o) { o.gridDotsPerCircle = 360; });
    EXPECT_EQ(r->options().gridDotsPerCircle, 360);
    reconfigure(*r, [&](RenderOptions& o) { o.gridDotsPerCircle = 160; });
    EXPECT_EQ(r->options().gridDotsPerCircle, 160);

    reconfigure(*r, [&](RenderOptions& o) { o.rotationDeg = 90; });
    EXPECT_NEAR(r->options().rotationDeg, 90, 1e-12);
    reconfigure(*r, [&](RenderOptions& o) {
        o.shiftXPx = -3;
        o.shiftYPx = 7;
    });
    EXPECT_EQ(r->options().shiftXPx, -3);
    EXPECT_EQ(r->options().shiftYPx, 7);
    reconfigure(*r, [&](RenderOptions& o) { o.starFrequency = 0.5; });
    EXPECT_DOUBLE_EQ(r->options().starFrequency, 0.5);
    reconfigure(*r, [&](RenderOptions& o) { o.zoom = 0.25; });
    EXPECT_DOUBLE_EQ(r->options().zoom, 0.25);
}

TEST_F(RendererState, TheSkyGivesTheSubSolarPointInDegrees)
{
    at.sky = Sky::at(946728000);   // 2000-01-01 12:00 UTC
    EXPECT_EQ(at.sky.time, 946728000UL);
    EXPECT_NEAR(at.sunLatDeg(), -23.0, 0.05);
    EXPECT_NEAR(at.sunLonDeg(), 0.84, 0.05);
}

TEST_F(RendererState, GetImageSharesTheFramesPixels)
{
    at.sky = Sky::at(0);
    r->renderFrame(at.sky, at.view);
    const uchar* pixels = nullptr;
    {
        const QImage a = r->getImage();
        const QImage b = r->getImage();
        EXPECT_EQ(a.size(), QSize(1024, 768));
        EXPECT_EQ(a.depth(), 32);
        EXPECT_EQ(a.constBits(), b.constBits());
        pixels = a.constBits();
    }
    // Nobody holds the frame any more: the next one is drawn into the same
    // pixels, without a copy.
    r->renderFrame(at.sky, at.view);
    EXPECT_EQ(r->getImage().constBits(), pixels);

    // A frame held on keeps showing itself while the next, half a day later,
    // is drawn into a copy.
    const QImage held = r->getImage();
    const QImage before = held.copy();
    at.sky = Sky::at(43200);
    r->renderFrame(at.sky, at.view);
    EXPECT_EQ(held, before);
    EXPECT_NE(r->getImage().constBits(), held.constBits());
    EXPECT_NE(r->getImage(), held);
}

// Pixels of the frame's size and format, here with bytes left in them,
// take the frames; others change nothing, and pixels held elsewhere are let
// go of as the renderer's own are.
TEST_F(RendererState, DrawsIntoThePixelsItIsGiven)
{
    at.sky = Sky::at(43200);
    auto reference = makeRenderer(uniformMap(dir, "day.bmp", qRgb(10, 20, 30)), QSize(1024, 768));
    reference->renderFrame(at.sky, at.view);

    std::vector<QRgb> memory(1024 * 768, 0xDEADBEEF);
    const auto given = [&memory](int width, QImage::Format format) {
        return QImage(reinterpret_cast<uchar*>(memory.data()), width, 768, 1024 * sizeof(QRgb), format);
    };
    const std::pair<int, QImage::Format> refused[] = {{1000, QImage::Format_ARGB32}, {1024, QImage::Format_RGB32}};
    for (const auto& [width, format] : refused) {
        r->drawInto(given(width, format));
        r->renderFrame(at.sky, at.view);
        EXPECT_NE(r->getImage().constBits(), reinterpret_cast<const uchar*>(memory.data()));
    }
    r->drawInto(given(1024, QImage::Format_ARGB32));
    r->renderFrame(at.sky, at.view);
    EXPECT_EQ(r->getImage().constBits(), reinterpret_cast<const uchar*>(memory.data()));
    EXPECT_EQ(r->getImage(), reference->getImage());

    const QImage held = r->getImage();
    r->renderFrame(at.sky, at.view);
    EXPECT_NE(r->getImage().constBits(), held.constBits());
    EXPECT_EQ(r->getImage(), reference->getImage());
}

TEST_F(RendererState, RowCallbackRunsOnTheCallingThreadForEachOfItsRows)
{
    at.sky = Sky::at(0);
    for (int threads : {1, 4}) {
        reconfigure(*r, [&](RenderOptions& o) { o.threads = threads; });
        const std::thread::id caller = std::this_thread::get_id();
        int calls = 0;
        bool elsewhere = false;
        r->setRowCallback([&] {
            ++calls;
            elsewhere = elsewhere || std::this_thread::get_id() != caller;
        });
        r->renderFrame(at.sky, at.view);
        EXPECT_FALSE(elsewhere) << threads << " threads";
        if (threads == 1) {   // the caller traces every row of the disc
            EXPECT_GE(calls, 2 * r->getScreenRadius());
        }
    }
}

TEST_F(RendererState, EventsReachTheCallerDuringAFrameOnlyThroughTheRowCallback)
{
    bool inFrame = false, delivered = false, deliveredInFrame = false;
    auto post = [&] {
        delivered = deliveredInFrame = false;
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [&] { delivered = true; deliveredInFrame = inFrame; },
            Qt::QueuedConnection);
    };
    auto frame = [&] {
        inFrame = true;
        r->renderFrame(at.sky, at.view);
        inFrame = false;
    };
    at.sky = Sky::at(0);
    // With other threads the caller may find every row taken and no wait
    // left; alone it traces each row, so the callback surely runs.
    reconfigure(*r, [&](RenderOptions& o) { o.threads = 1; });

    post();
    frame();
    EXPECT_FALSE(delivered);   // the renderer leaves the event loop alone
    QCoreApplication::processEvents();
    EXPECT_TRUE(delivered);

    r->setRowCallback([] { QCoreApplication::processEvents(); });
    post();
    frame();
    EXPECT_TRUE(deliveredInFrame);

    r->setRowCallback(nullptr);   // none again
    post();
    frame();
    EXPECT_FALSE(delivered);
    QCoreApplication::processEvents();
}

TEST_F(RendererState, NullMarkerListWarnsAndIsStored)
{
    testing::internal::CaptureStderr();
    r->setMarkerList(nullptr);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err.rfind("ASSERT: \"l != NULL\" in renderer (", 0), 0u) << err;
}

} // namespace
