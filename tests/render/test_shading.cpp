// SPDX-License-Identifier: GPL-2.0-or-later
#include "renderfixture.h"
#include "maps/mapsearch.h"

#include "maps/mapimage_inline.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

constexpr double kPi = 3.141592;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// --- bilinear sampling --------------------------------------------------------

int sampleRed(const QImage& map, double lon, double row)
{
    int cr = 0, cg = 0, cb = 0;
    MapImage(map).sampleLinear(lon, row, &cr, &cg, &cb);
    return cr;
}

TEST(Sampling, CentreOfMapIsExactPixel)
{
    QImage map(360, 180, QImage::Format_RGB32);
    map.fill(qRgb(0, 0, 0));
    map.setPixel(180, 90, qRgb(201, 102, 53));
    int cr, cg, cb;
    MapImage(map).sampleLinear(0, 0, &cr, &cg, &cb);
    EXPECT_EQ(cr, 201);
    EXPECT_EQ(cg, 102);
    EXPECT_EQ(cb, 53);
}

TEST(Sampling, ColumnsWrapAtTheDateLineAndRowsWrapAtThePoles)
{
    QImage map(8, 4, QImage::Format_RGB32);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 8; ++x)
            map.setPixel(x, y, qRgb(x == 7 ? 211 : x * 30, y == 3 ? 241 : y * 80, 0));
    // 180 deg W and 180 deg E (reduced to 0) both read column 0.
    EXPECT_EQ(sampleRed(map, -kPi, -kPi / 2), 0);
    EXPECT_EQ(sampleRed(map, kPi, -kPi / 2), 0);
    // Halfway between the last column (211) and the first (0).
    const double lonHalfPastLast = (7.5 / 8) * 6.283184 - kPi;
    EXPECT_EQ(sampleRed(map, lonHalfPastLast, -kPi / 2), 105);
    // Halfway below the last row (green 241) lies the first row (green 0).
    int cr, cg, cb;
    const double rowHalfPastLast = 3.5 / 4 * kPi - 1.570796;
    MapImage(map).sampleLinear(-kPi, rowHalfPastLast, &cr, &cg, &cb);
    EXPECT_EQ(cg, 120);
}

TEST(Sampling, IndexedMapsInterpolateColoursNotIndices)
{
    QImage map(2, 1, QImage::Format_Indexed8);
    map.setColorTable({qRgb(0, 0, 0), qRgb(1, 1, 1), qRgb(201, 100, 50)});
    map.setPixel(0, 0, 0);
    map.setPixel(1, 0, 2);
    // Halfway between column 0 (black) and column 1 (index 2): the colour
    // average is 100.5; averaging the indices would give index 1, colour 1.
    EXPECT_EQ(sampleRed(map, -kPi + 0.5 * 3.141592, -1.570796), 100);

    QImage bare(2, 1, QImage::Format_Indexed8);
    bare.fill(0);
    int cr, cg, cb;
    MapImage(bare).sampleLinear(0, 0, &cr, &cg, &cb);
    EXPECT_EQ(cr, 255);   // no colour table: white
    EXPECT_EQ(cg, 255);
    EXPECT_EQ(cb, 255);
}

// --- the day, ambient and night mix -----------------------------------------------

struct MixCase {
    const char* what;
    bool nightMap;
    double ambient;
    double shadeArea;
    double light;
    int want;   // every channel; day map 200, night map 40
};

class Mix : public ::testing::TestWithParam<MixCase> {};

TEST_P(Mix, ChannelValue)
{
    const MixCase c = GetParam();
    const QString dir = testsupport::makeTempDir();
    auto r = makeRenderer(uniformMap(dir, "day.bmp", qRgb(200, 200, 200)));
    if (c.nightMap) {
        const QString night = uniformMap(dir, "night.bmp", qRgb(40, 40, 40));
        EXPECT_EQ(errorOf(r->addNightMap(MapSearch::load(night.toLocal8Bit().constData(), MapSearch::Map::Night))), "");
    }
    reconfigure(*r, [&](RenderOptions& o) {
        o.ambientRed = o.ambientGreen = o.ambientBlue = c.ambient;
        o.shadeArea = c.shadeArea;
    });
    const QRgb p = r->getPixelColor(0.3, 0.2, c.light);
    EXPECT_EQ(qAlpha(p), 255) << c.what;
    EXPECT_EQ(qRed(p), c.want) << c.what;
    EXPECT_EQ(qGreen(p), c.want) << c.what;
    EXPECT_EQ(qBlue(p), c.want) << c.what;
}

INSTANTIATE_TEST_SUITE_P(Rows, Mix, ::testing::Values(
    MixCase{"full day", false, 0.15, 1.0, 1.0, 200},
    MixCase{"shaded day", false, 0.15, 1.0, 0.5, 115},      // 0.85*200*0.5 + 30
    MixCase{"night, ambient only", false, 0.15, 1.0, -0.3, 30},
    MixCase{"terminator, ambient only", false, 0.15, 1.0, 0.0, 30},
    MixCase{"not a number, ambient only", false, 0.15, 1.0, kNaN, 30},
    MixCase{"shade area 0: full day", false, 0.15, 0.0, 0.01, 200},
    MixCase{"above shade area", false, 0.15, 0.4, 0.5, 200},
    MixCase{"night map, terminator", true, 0.15, 1.0, 0.0, 35},    // 15 + 20
    MixCase{"night map, band edge", true, 0.15, 1.0, -0.1, 40},
    MixCase{"night map, past band", true, 0.15, 1.0, -0.1000001, 40},
    MixCase{"night map, deep night", true, 0.15, 1.0, -0.7, 40},
    MixCase{"night map, not a number", true, 0.15, 1.0, kNaN, 40},
    MixCase{"night map, shaded day", true, 0.15, 1.0, 0.5, 115},
    // l = 0.05: d' = 0.85*200*0.05 + 30 = 38.5, w = 0.25: 38.5*0.75 + 40*0.25
    MixCase{"night map, day side of band", true, 0.15, 1.0, 0.05, 38},
    MixCase{"night map, small shade area", true, 0.15, 0.05, 0.08, 200}));

TEST(Mix, FullDayOfBrightestChannelStays255)
{
    const QString dir = testsupport::makeTempDir();
    auto r = makeRenderer(uniformMap(dir, "day.bmp", qRgb(255, 255, 255)));
    reconfigure(*r, [&](RenderOptions& o) { o.shadeArea = 1.0; });
    for (double a : {0.0, 0.15, 0.3, 0.7, 1.0}) {
        reconfigure(*r, [&](RenderOptions& o) { o.ambientRed = o.ambientGreen = o.ambientBlue = a; });
        EXPECT_EQ(r->getPixelColor(0, 0, 1.0), 0xFFFFFFFFu) << a;
    }
}

TEST(Mix, AmbientChannelsAreIndependent)
{
    const QString dir = testsupport::makeTempDir();
    auto r = makeRenderer(uniformMap(dir, "day.bmp", qRgb(200, 200, 200)));
    reconfigure(*r, [&](RenderOptions& o) {
        o.shadeArea = 1.0;
        o.ambientRed = 0.0;
        o.ambientGreen = 0.5;
        o.ambientBlue = 1.0;
    });
    EXPECT_EQ(r->getPixelColor(0, 0, -1.0), qRgb(0, 100, 200));
}

// --- clouds ---------------------------------------------------------------------------

class Clouds : public ::testing::Test {
protected:
    std::unique_ptr<Renderer> make(QRgb day, QRgb cloud, int filter, const QRgb* night)
    {
        const QString dir = testsupport::makeTempDir();
        RenderOptions options = testOptions();
        options.cloudFilter = filter;
        options.shadeArea = 1.0;
        options.ambientRed = options.ambientGreen = options.ambientBlue = 0.15;
        auto r = makeRenderer(uniformMap(dir, "day.bmp", day), QSize(64, 48), options);
        if (night) {
            const QString nightMap = uniformMap(dir, "night.bmp", *night);
            EXPECT_EQ(errorOf(r->addNightMap(MapSearch::load(nightMap.toLocal8Bit().constData(), MapSearch::Map::Night))), "");
        }
        EXPECT_EQ(errorOf(r->addCloudMap(MapSearch::load(uniformMap(dir, "cloud.bmp", cloud).toLocal8Bit().constData(), MapSearch::Map::Clouds))), "");
        return r;
    }
};

TEST_F(Clouds, CoverTheDayColourByChannel)
{
    auto r = make(qRgb(20, 60, 120), qRgb(200, 200, 200), 110, nullptr);
    EXPECT_EQ(r->getPixelColor(0, 0, 1.0), qRgb(140, 176, 173));
}

TEST_F(Clouds, FilterNeedsEveryChannelAboveIt)
{
    auto r = make(qRgb(20, 60, 120), qRgb(120, 120, 100), 110, nullptr);
    EXPECT_EQ(r->getPixelColor(0, 0, 1.0), qRgb(20, 60, 120));
    auto all = make(qRgb(20, 60, 120), qRgb(250, 250, 250), 255, nullptr);
    EXPECT_EQ(all->getPixelColor(0, 0, 1.0), qRgb(20, 60, 120));
}

TEST_F(Clouds, DimmedCloudsBrightenTheNightMap)
{
    const QRgb night = qRgb(10, 10, 30);
    auto r = make(qRgb(20, 60, 120), qRgb(200, 200, 200), 110, &night);
    // c = 40: red and green (40 - 15) / 0.85, blue (40 - 5) / 0.85.
    EXPECT_EQ(r->getPixelColor(0, 0, -0.5), qRgb(29, 29, 41));
    // On the day side the day colour is covered as without a night map.
    EXPECT_EQ(r->getPixelColor(0, 0, 1.0), qRgb(140, 176, 173));
}

TEST_F(Clouds, BrightNightCloudsAreLimitedNotWrapped)
{
    const QRgb night = qRgb(255, 255, 255);
    auto r = make(qRgb(0, 0, 0), qRgb(255, 255, 255), 110, &night);
    // (51 + 204 * 0.25) / 0.3 = 340 would wrap to 84 in the 8-bit channel.
    reconfigure(*r, [&](RenderOptions& o) { o.ambientRed = o.ambientGreen = o.ambientBlue = 0.7; });
    EXPECT_EQ(r->getPixelColor(0, 0, -0.5), qRgb(255, 255, 255));
    // Below the limit nothing changes: (51 + 204 * 0.25) / 0.85 = 120.
    reconfigure(*r, [&](RenderOptions& o) { o.ambientRed = o.ambientGreen = o.ambientBlue = 0.15; });
    EXPECT_EQ(r->getPixelColor(0, 0, -0.5), qRgb(120, 120, 120));
}

TEST_F(Clouds, FullAmbientLightGivesWhiteNightClouds)
{
    // At an ambient factor of exactly 1 the brightening 1 / (1 - a) has no
    // bound: a lit cloud channel is 255, and a black one stays 0.
    const QRgb night = qRgb(0, 0, 0);
    auto r = make(qRgb(0, 0, 0), qRgb(255, 255, 4), 3, &night);
    reconfigure(*r, [&](RenderOptions& o) { o.ambientRed = o.ambientGreen = o.ambientBlue = 1.0; });
    EXPECT_EQ(r->getPixelColor(0, 0, -0.5), qRgb(255, 255, 0));
}

TEST(CloudMapPreparation, SeaBecomesBlackAndMagentaTakesTheCarriedColour)
{
    QImage map(5, 2, QImage::Format_RGB32);
    const QRgb white = qRgb(255, 255, 255), magenta = qRgb(255, 0, 255);
    const QRgb row0[5] = {white, magenta, magenta, qRgb(0, 0, 200), magenta};
    const QRgb row1[5] = {magenta, qRgb(90, 80, 70), magenta, magenta, qRgb(10, 10, 11)};
    for (int x = 0; x < 5; ++x) {
        map.setPixel(x, 0, row0[x]);
        map.setPixel(x, 1, row1[x]);
    }
    map = MapImage::clouds(map).image();
    const QRgb black = qRgb(0, 0, 0);
    const QRgb want0[5] = {white, white, white, black, black};
    // The carry crosses from the end of row 0 (black) to the start of row 1.
    const QRgb want1[5] = {black, qRgb(90, 80, 70), qRgb(90, 80, 70), qRgb(90, 80, 70), black};
    for (int x = 0; x < 5; ++x) {
        EXPECT_EQ(map.pixel(x, 0), want0[x]) << x;
        EXPECT_EQ(map.pixel(x, 1), want1[x]) << x;
    }

    QImage first(2, 1, QImage::Format_RGB32);
    first.setPixel(0, 0, magenta);
    first.setPixel(1, 0, white);
    first = MapImage::clouds(first).image();
    EXPECT_EQ(first.pixel(0, 0), black);
}

} // namespace
