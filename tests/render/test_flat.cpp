// SPDX-License-Identifier: GPL-2.0-or-later
// The flat world map (-proj flat) against its formula worked out here: each
// pixel's surface point from the pixel's column and row, its colour from the
// renderer's shading rule of that point (getPixelColor, which the globe's
// pixels take theirs from too).
#include "markers/location.h"
#include "markers/markercolor.h"
#include "markers/markerlist.h"
#include "render/flatprojection.h"
#include "renderfixture.h"
#include "maps/mapsearch.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>

namespace {

constexpr double kRendererPi = 3.141592;   // the renderer's pi: its radians are part of every frame

struct FlatCase {
    const char* what;
    int w, h;
    double mag;
    int shiftX, shiftY;
    double viewLonDeg;
};

/// The surface point of pixel x, y in degrees, the longitude wrapped into
/// [-180, 180): column x shows lonC + (x - DX + 0.5 - W/2) 360 / (mag W),
/// row y latitude (H/2 - (y - DY) - 0.5) 360 / (mag W).
struct PointDeg {
    double lat, lon;
};
PointDeg pointOf(const FlatCase& c, int x, int y)
{
    const double magW = c.mag * c.w;
    const double lon = c.viewLonDeg + (static_cast<double>(x) - c.shiftX + 0.5 - c.w / 2.0) * 360.0 / magW;
    const double lat = (c.h / 2.0 - (static_cast<double>(y) - c.shiftY) - 0.5) * 360.0 / magW;
    return {lat, lon - 360.0 * std::floor((lon + 180.0) / 360.0)};
}

double radians(double deg) { return deg * kRendererPi / 180.0; }

RenderOptions flatOptions(const FlatCase& c)
{
    RenderOptions options = testOptions();
    options.projection = RenderOptions::Projection::Flat;
    options.zoom = c.mag;
    options.shiftXPx = c.shiftX;
    options.shiftYPx = c.shiftY;
    return options;
}

QRgb pixel(const QImage& img, int x, int y) { return reinterpret_cast<const QRgb*>(img.constScanLine(y))[x]; }

int channelDifference(QRgb a, QRgb b)
{
    return std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))});
}

const FlatCase kCases[] = {
    {"odd width, whole turn across", 999, 500, 1.0, 0, 0, 0},
    {"magnified, shifted, east of the date line", 640, 480, 2.5, 37, -21, 170},
    {"shrunk: the map repeats", 500, 260, 0.45, -3, 5, -100},
    {"taller than the map: rows beyond the poles", 400, 300, 1.0, 0, 12, 30},
    {"shifted by more than a turn", 300, 160, 1.0, 700, 0, 0},
};

class FlatMap : public ::testing::Test {
protected:
    void SetUp() override { dir = testsupport::makeTempDir(); }
    QString dir;
};

// A map whose colour names its position, lit fully (ambient 1): every pixel
// shows the map's colour at its own surface point.
TEST_F(FlatMap, EveryPixelShowsThePointOfTheFormula)
{
    const QString map = testsupport::writeBmp(testsupport::positionMap(256, 256), dir, "pos.bmp");
    for (const FlatCase& c : kCases) {
        RenderOptions options = flatOptions(c);
        options.ambientRed = options.ambientGreen = options.ambientBlue = 1.0;
        auto r = makeRenderer(map, QSize(c.w, c.h), options);
        ASSERT_FALSE(r->filtersMaps()) << c.what;
        r->renderFrame(Sky::at(1000000000), {33, c.viewLonDeg});   // the view latitude does not apply
        const QImage img = r->getImage();
        int beyondPoles = 0, wrong = 0;
        for (int y = 0; y < c.h; ++y)
            for (int x = 0; x < c.w; ++x) {
                const PointDeg p = pointOf(c, x, y);
                if (p.lat > 90 || p.lat < -90) {
                    ++beyondPoles;
                    EXPECT_EQ(pixel(img, x, y), 0u) << c.what << " " << x << "," << y;   // black, no stars
                    continue;
                }
                const QRgb want = r->getPixelColor(radians(p.lon), -radians(p.lat), 1.0);
                if (pixel(img, x, y) != want && ++wrong < 5)
                    ADD_FAILURE() << c.what << ": pixel " << x << "," << y << " shows " << std::hex
                                  << pixel(img, x, y) << ", the point " << p.lat << "," << p.lon << " is "
                                  << want;
            }
        EXPECT_EQ(wrong, 0) << c.what;
        if (std::string(c.what).find("beyond the poles") != std::string::npos) {
            EXPECT_GT(beyondPoles, c.w) << c.what;
        }
    }
}

// The default maps with the night map: day, twilight and night where the
// sun puts them, the light value worked out here from the angle between the
// point and the sub-solar point.
TEST_F(FlatMap, LitAsTheGlobeIsLit)
{
    const QString maps = testsupport::sourceDir() + "/maps";
    const FlatCase c{"half a turn across", 999, 500, 2.0, 0, 0, 0};
    const Sky sky = Sky::at(1766372400);
    FlatCase centred = c;   // the terminator in the middle: day on the left, night on the right
    centred.viewLonDeg = FrameView::centreOf({0, render::toDegrees(sky.sun.lonRad) + 90}).lonDeg;
    auto r = makeRenderer(maps + "/map.bmp", QSize(c.w, c.h), flatOptions(centred));
    ASSERT_EQ(errorOf(r->addNightMap(MapSearch::load((maps + "/mapnight.bmp").toLocal8Bit().constData(), MapSearch::Map::Night))), "");
    ASSERT_FALSE(r->filtersMaps());
    r->renderFrame(sky, {0, centred.viewLonDeg});
    const QImage img = r->getImage();
    int exact = 0, near = 0, lit = 0, night = 0;
    for (int y = 0; y < c.h; ++y)
        for (int x = 0; x < c.w; ++x) {
            const PointDeg p = pointOf(centred, x, y);
            const double lat = radians(p.lat), lon = radians(p.lon);
            const double light = std::sin(lat) * std::sin(sky.sun.latRad)
                                 + std::cos(lat) * std::cos(sky.sun.latRad) * std::cos(lon - sky.sun.lonRad);
            (light > 0.1 ? lit : night) += light > 0.1 || light < -0.1;
            const QRgb want = r->getPixelColor(lon, -lat, light);
            const int d = channelDifference(pixel(img, x, y), want);
            exact += d == 0;
            near += d == 1;   // a light value a rounding away from the next step of a channel
            EXPECT_LE(d, 1) << x << "," << y;
        }
    EXPECT_GT(exact, c.w * c.h * 999 / 1000);
    EXPECT_GT(lit, c.w * c.h / 10);
    EXPECT_GT(night, c.w * c.h / 10);
}

// A point's pixel is the floor of the inverse formula; where the map repeats,
// every copy in the image is drawn.
TEST_F(FlatMap, PointsLandInThePixelThatShowsThem)
{
    for (const FlatCase& c : kCases) {
        RenderOptions options = flatOptions(c);
        const FlatProjection flat(FrameView::of(QSize(c.w, c.h), options, {0, c.viewLonDeg}));
        for (double latDeg : {-60.25, 0.0, 10.5, 45.0})
            for (double lonDeg : {-179.5, -30.0, 0.0, 12.34, 170.0}) {
                int copies = 0;
                flat.forEachPixel(radians(latDeg), radians(lonDeg), [&](const SurfacePixel& p) {
                    ++copies;
                    const PointDeg centre = pointOf(c, p.x, p.y);
                    const double perPixel = 360.0 / (c.mag * c.w);
                    EXPECT_NEAR(centre.lat, latDeg, perPixel / 2 + 1e-9) << c.what;
                    double dLon = std::fmod(centre.lon - lonDeg + 540.0, 360.0) - 180.0;
                    EXPECT_NEAR(dLon, 0, perPixel / 2 + 1e-9) << c.what << " " << latDeg << "," << lonDeg;
                });
                // A copy for every turn whose pixel lies inside the image.
                int columns = 0;
                const double magW = c.mag * c.w;
                const double east = std::fmod(lonDeg - c.viewLonDeg + 540.0, 360.0) - 180.0;
                for (int turn = -20; turn <= 20; ++turn) {
                    const double u = (east + 360.0 * turn) * magW / 360.0 + c.w / 2.0 + c.shiftX;
                    columns += u >= 0 && u < c.w;
                }
                const double rowOfLat = c.h / 2.0 - latDeg * c.mag * c.w / 360.0 + c.shiftY;
                if (rowOfLat >= 0 && rowOfLat < c.h)
                    EXPECT_EQ(copies, columns) << c.what << " " << latDeg << "," << lonDeg;
                else
                    EXPECT_EQ(copies, 0) << c.what;
            }
        EXPECT_FALSE(flat.pixelOf(std::nan(""), 0)) << c.what;
        EXPECT_FALSE(flat.pixelOf(0, HUGE_VAL)) << c.what;
    }
}

// From a pixel to its surface point and back, on both projections; a pixel
// without the Earth has no point.
TEST_F(FlatMap, BothProjectionsTakeAPixelToItsPointAndBack)
{
    for (RenderOptions::Projection kind : {RenderOptions::Projection::Globe, RenderOptions::Projection::Flat}) {
        RenderOptions options = testOptions();
        options.projection = kind;
        options.rotationDeg = kind == RenderOptions::Projection::Globe ? 25 : 0;
        options.shiftXPx = 17;
        options.shiftYPx = -9;
        const std::unique_ptr<Projection> projection =
            Projection::create(kind, FrameView::of(QSize(320, 200), options, {20, -35}));
        int points = 0, empty = 0;
        for (int y = 0; y < 200; y += 3)
            for (int x = 0; x < 320; x += 3) {
                const std::optional<Projection::SurfacePoint> p = projection->surfaceAt(x, y);
                if (!p) {
                    ++empty;
                    continue;
                }
                ++points;
                // One of the point's pixels (a map narrower than the frame
                // repeats) is this one, or a neighbour: the globe's pixel of
                // a point is truncated towards its centre.
                bool found = false;
                projection->forEachPixel(p->latRad, p->lonRad, [&](const SurfacePixel& back) {
                    found = found || (std::abs(back.x - x) <= 1 && std::abs(back.y - y) <= 1);
                });
                EXPECT_TRUE(found) << x << "," << y;
            }
        EXPECT_GT(points, 1000);
        EXPECT_GT(empty, 100);   // space around the globe, rows beyond the poles
        EXPECT_FALSE(projection->surfaceAt(-1, 100));
    }
}

// A map finer than the pixels (a checkerboard of single texels, 16 of them a
// pixel) is drawn from its smaller levels: mid-grey everywhere, no moiré.
TEST_F(FlatMap, AShrunkMapIsFiltered)
{
    QImage board(4096, 2048, QImage::Format_RGB32);
    for (int y = 0; y < board.height(); ++y)
        for (int x = 0; x < board.width(); ++x)
            board.setPixel(x, y, (x + y) % 2 ? qRgb(0xAA, 0xAA, 0xAA) : qRgb(0x55, 0x55, 0x55));
    const FlatCase c{"board", 1024, 512, 1.0, 0, 0, 0};
    RenderOptions options = flatOptions(c);
    options.ambientRed = options.ambientGreen = options.ambientBlue = 1.0;
    auto r = makeRenderer(testsupport::writeBmp(board, dir, "board.bmp"), QSize(c.w, c.h), options);
    ASSERT_TRUE(r->filtersMaps());
    r->renderFrame(Sky(), {0, 0});
    const QImage img = r->getImage();
    for (int y = 0; y < c.h; y += 7)
        for (int x = 0; x < c.w; x += 5)
            EXPECT_NEAR(qRed(pixel(img, x, y)), 0x7F, 2) << x << "," << y;
}

// Places and the grid are drawn on the map where their points lie; stars are not.
TEST_F(FlatMap, PlacesAndGridWithoutStars)
{
    const QString map = uniformMap(dir, "day.bmp", qRgb(0, 0, 0));
    const FlatCase c{"overlays", 720, 360, 1.0, 0, 0, 0};
    RenderOptions options = flatOptions(c);
    options.gridType = 1;
    options.starsVisible = true;
    options.starFrequency = 0.5;
    options.markersVisible = true;
    auto r = makeRenderer(map, QSize(c.w, c.h), options);
    MarkerList places;
    places.append(new Location(-90.0, 30.0, "", MarkerColor::fromArgb(0xFF00FF00)));
    r->setMarkerList(&places);
    r->renderFrame(Sky(), {0, 0});
    const QImage img = r->getImage();
    // Half a degree a pixel: the place's ring around 90 W 30 N, pixel 180, 120.
    EXPECT_EQ(pixel(img, 180 + 2, 120), 0xFF00FF00u);   // the ring's right side
    // The grid's 11 parallels (every 15 degrees, 75 S to 75 N) and its
    // meridians as rows and columns full of dots: 24 from 180 W, and the
    // 25th, where the sum of the steps stays just short of 180 E, in the last
    // column. Nothing else but black.
    int parallels = 0, meridians = 0, other = 0;
    for (int y = 0; y < c.h; ++y) {
        int dots = 0;
        for (int x = 0; x < c.w; ++x)
            dots += pixel(img, x, y) == 0xFFFFFFFFu;
        parallels += dots > c.w / 3;
    }
    for (int x = 0; x < c.w; ++x) {
        int dots = 0;
        for (int y = 0; y < c.h; ++y) {
            const QRgb p = pixel(img, x, y);
            dots += p == 0xFFFFFFFFu;
            other += p != 0xFFFFFFFFu && p != 0xFF00FF00u && (p & 0x00FFFFFF) != 0;
        }
        meridians += dots > c.h / 3;
    }
    EXPECT_EQ(parallels, 11);
    EXPECT_EQ(meridians, 25);
    EXPECT_EQ(other, 0);   // no stars
}

} // namespace
