// SPDX-License-Identifier: GPL-2.0-or-later
// The projection checked on a map whose colour names its own position: red is
// the map column and green the map row of a 256 x 256 map. With the ambient
// light at 100 % every globe pixel shows its map colour unchanged, so each
// pixel tells which longitude and latitude the renderer put there; the test
// works out the same from its own ray-sphere geometry.
#include "renderfixture.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

constexpr int kMapSize = 256;
constexpr double kGlobeRadius = 1000.0;
// Grazing rays near the silhouette amplify the differences between two
// correct computations; positions are compared inside this part of the disc.
constexpr double kCompareWithinRadius = 0.97;
// Discriminants this close to zero (relative to b^2) may go either way.
constexpr double kDiscEpsilon = 1e-12;

struct View {
    double lat, lon, rot;   // degrees
    int shiftX, shiftY;
    double zoom;
    int w, h;
    double fov;             // degrees; 0: the renderer's default
};

struct Expected {
    bool hit = false;
    bool borderline = false;     // the ray grazes the silhouette
    double u = 0, v = 0;         // map column and row position
    double radiusFraction = 0;   // distance from the disc centre / disc radius
};

class Projection : public ::testing::TestWithParam<View> {
protected:
    void SetUp() override
    {
        dir = testsupport::makeTempDir();
        mapPath = testsupport::writeBmp(testsupport::positionMap(kMapSize, kMapSize), dir, "pos.bmp");
    }

    std::unique_ptr<Renderer> render(const View& v)
    {
        RenderOptions options = testOptions();
        options.ambientRed = options.ambientGreen = options.ambientBlue = 1.0;
        options.shadeArea = 1.0;
        options.zoom = v.zoom;
        if (v.fov > 0)
            options.fovDeg = v.fov;
        options.rotationDeg = v.rot;
        options.shiftXPx = v.shiftX;
        options.shiftYPx = v.shiftY;
        auto r = makeRenderer(mapPath, QSize(v.w, v.h), options);
        r->renderFrame(Sky::at(1000000000), {v.lat, v.lon});
        return r;
    }

    // Where the ray of raster column x (horizontal offset dx) and row j meets
    // the globe, from a basis built out of the view's east, north and normal.
    static Expected expect(const View& v, const Renderer& r, int dx, int j)
    {
        const double F = r.getFocalLength(), D = r.getViewDistance(), R = kGlobeRadius;
        const double dy = v.h / 2 - j;
        // |(0,0,D) + t (dx, dy, -F)|^2 = R^2
        const long double A = (long double)dx * dx + dy * dy + (long double)F * F;
        const long double B = -2.0L * D * F;
        const long double C = (long double)D * D - R * R;
        const long double disc = B * B - 4 * A * C;
        Expected e;
        e.borderline = std::fabs(disc) < kDiscEpsilon * B * B;
        if (disc < 0)
            return e;
        e.hit = true;
        const long double t = (-B - std::sqrt(disc)) / (2 * A);
        const double px = t * dx, py = t * dy, pz = D - t * F;

        const double p = v.lat * M_PI / 180, l = v.lon * M_PI / 180, q = v.rot * M_PI / 180;
        const double n[3] = {std::cos(p) * std::sin(l), std::sin(p), std::cos(p) * std::cos(l)};
        const double east[3] = {std::cos(l), 0, -std::sin(l)};
        const double north[3] = {-std::sin(p) * std::sin(l), std::cos(p), -std::sin(p) * std::cos(l)};
        double Q[3];
        for (int i = 0; i < 3; ++i) {
            const double xAxis = std::cos(q) * east[i] + std::sin(q) * north[i];
            const double yAxis = -std::sin(q) * east[i] + std::cos(q) * north[i];
            Q[i] = px * xAxis + py * yAxis + pz * n[i];
        }
        const double lat = std::asin(std::max(-1.0, std::min(1.0, Q[1] / R)));
        const double lon = std::atan2(Q[0], Q[2]);
        e.u = std::fmod(kMapSize * (lon + M_PI) / (2 * M_PI) + kMapSize, kMapSize);
        e.v = kMapSize * (M_PI / 2 - lat) / M_PI;
        e.radiusFraction = std::sqrt((double)dx * dx + dy * dy) / r.getScreenRadius();
        return e;
    }

    QString dir;
    QString mapPath;
};

bool drawn(const QImage& img, int x, int y)
{
    return reinterpret_cast<const QRgb*>(img.constScanLine(y))[x] != 0;
}

int circularDiff(int a, int b, int n)
{
    int d = ((a - b) % n + n) % n;
    return std::min(d, n - d);
}

// Whether raster column x of row j is traced, by the span rules of the frame
// loop, and which horizontal offset it shows: with rotation exactly 0 only the
// left half is traced and the right half mirrors it.
bool traced(const View& v, int screenRadius, int x, int j, int* dx)
{
    const int halfW = v.w / 2, halfH = v.h / 2;
    int startY = std::max(0, halfH - screenRadius - 1);
    if (j < startY || j > v.h - startY - 1)
        return false;
    const int s = screenRadius * screenRadius - (j - halfH) * (j - halfH);
    const int startX = std::max(0, s < 0 ? halfW : (int)(halfW - std::sqrt((double)s)));
    if (v.rot != 0) {
        *dx = x - halfW;
        return x >= startX && x <= v.w - startX - 1;
    }
    const int leftEnd = v.w - halfW - 1;
    const int left = x <= leftEnd ? x : v.w - 1 - x;
    *dx = x <= leftEnd ? x - halfW : -(left - halfW);
    return left >= startX && left <= leftEnd;
}

TEST_P(Projection, EveryPixelShowsItsOwnMapPosition)
{
    const View v = GetParam();
    auto r = render(v);
    const QImage img = r->getImage();
    int compared = 0, maskErrors = 0, positionErrors = 0;
    for (int iy = 0; iy < v.h; ++iy) {
        for (int ix = 0; ix < v.w; ++ix) {
            const int x = ix - v.shiftX, j = iy - v.shiftY;
            int dx = 0;
            const bool inRaster = x >= 0 && x < v.w && j >= 0 && j < v.h;
            const bool isTraced = inRaster && traced(v, r->getScreenRadius(), x, j, &dx);
            const Expected e = isTraced ? expect(v, *r, dx, j) : Expected();
            if (e.borderline)
                continue;
            if (e.hit != drawn(img, ix, iy)) {
                ++maskErrors;
                ADD_FAILURE() << "pixel " << ix << "," << iy << " drawn=" << drawn(img, ix, iy);
                continue;
            }
            if (!e.hit || e.radiusFraction > kCompareWithinRadius)
                continue;
            if (e.u >= kMapSize - 1 || e.v >= kMapSize - 1 || e.v < 0.5)
                continue;   // cells that interpolate across the wrap
            const QRgb p = img.pixel(ix, iy);
            ++compared;
            if (circularDiff(qRed(p), (int)e.u, kMapSize) > 1 || std::abs(qGreen(p) - (int)e.v) > 1) {
                ++positionErrors;
                ADD_FAILURE() << "pixel " << ix << "," << iy << " shows column " << qRed(p)
                              << " row " << qGreen(p) << ", expected " << e.u << " " << e.v;
            }
            if (positionErrors + maskErrors > 10)
                return;
        }
    }
    EXPECT_GT(compared, v.w * v.h / 20);
}

INSTANTIATE_TEST_SUITE_P(Views, Projection,
    ::testing::Values(
        View{0, 0, 0, 0, 0, 0.9, 200, 150, 0},
        View{40, -100, 0, 0, 0, 0.9, 201, 151, 0},
        View{-60, 150, 30, 0, 0, 0.9, 200, 150, 0},
        View{89, 10, -75, 0, 0, 0.9, 160, 160, 0},
        View{20, 170, 0, 15, -10, 1.3, 200, 150, 30},
        View{-35, -20, 123, -30, 25, 0.7, 160, 240, 10},
        View{10, 60, 200, 0, 0, 2.5, 120, 90, 60}));

TEST_F(Projection, MirrorTracingIsLeftRightSymmetric)
{
    // At rotation exactly 0 column W-1-x shows the mirror point of column x:
    // for an even width the right half is the left half reflected, so the
    // outline of the globe is exactly symmetric and mirrored longitudes match.
    const View v{25, -40, 0, 0, 0, 0.9, 128, 96, 0};
    auto r = render(v);
    const QImage img = r->getImage();
    for (int y = 0; y < v.h; ++y) {
        for (int x = 0; x < v.w / 2; ++x) {
            const int m = v.w - 1 - x;
            ASSERT_EQ(drawn(img, x, y), drawn(img, m, y)) << x << "," << y;
            if (!drawn(img, x, y))
                continue;
            // Same map row; the longitudes lie symmetric about the view's
            // meridian (map column 256 * (140 / 360) for 40 deg W).
            const double centre = kMapSize * (180.0 - 40.0) / 360.0;
            const QRgb a = img.pixel(x, y), b = img.pixel(m, y);
            EXPECT_EQ(qGreen(a), qGreen(b));
            const int mirrored = static_cast<int>(std::lround(2 * centre - qRed(a)));
            EXPECT_LE(circularDiff(qRed(b), mirrored, kMapSize), 2) << x << "," << y;
        }
    }
}

TEST_F(Projection, ShiftMovesTheGlobeAndClipsIt)
{
    const View base{30, 30, 10, 0, 0, 0.9, 120, 80, 0};
    auto r0 = render(base);
    const QImage plain = r0->getImage();

    View left = base;
    left.shiftX = -base.w / 2;
    auto r1 = render(left);
    const QImage shifted = r1->getImage();
    for (int y = 0; y < base.h; ++y)
        for (int x = 0; x < base.w; ++x) {
            const int src = x - left.shiftX;
            const QRgb want = src < base.w ? plain.pixel(src, y) : 0;
            ASSERT_EQ(shifted.pixel(x, y), want) << x << "," << y;
        }

    View gone = base;
    gone.shiftY = base.h;
    auto r2 = render(gone);
    const QImage empty = r2->getImage();
    for (int y = 0; y < base.h; ++y)
        for (int x = 0; x < base.w; ++x)
            ASSERT_FALSE(drawn(empty, x, y));
}

// A globe area (a screen's part beside its panels), with the shift that
// centres the globe there: that part of the frame is the frame of the area's
// size, the mirrored half at rotation 0 for either parity of the two widths,
// the grid and a globe larger than the area included, on both frame loops
// (the small discs shrink the map).
TEST_F(Projection, AGlobeAreaHoldsTheFrameOfItsSize)
{
    const struct { const char* what; QSize frame; QRect area; double zoom, rot; int grid; } cases[] = {
        {"an even frame, an area of an odd width", {200, 150}, {31, 0, 169, 150}, 0.9, 0, 0},
        {"an odd frame, an area of an even width, rows taken at the top", {201, 151}, {0, 21, 160, 130}, 0.9, 0, 2},
        {"a turned globe larger than its area", {200, 150}, {20, 10, 150, 130}, 1.6, 30, 1},
        {"a small disc", {61, 45}, {5, 0, 50, 40}, 0.9, 0, 0},
        {"a small disc, an area of an odd width", {64, 48}, {0, 3, 57, 45}, 0.8, 0, 1},
    };
    bool filtered = false, unfiltered = false;
    for (const auto& c : cases) {
        RenderOptions options = testOptions();
        options.zoom = c.zoom;
        options.rotationDeg = c.rot;
        options.gridType = c.grid;
        options.ambientRed = options.ambientGreen = options.ambientBlue = 0.4;
        auto own = makeRenderer(mapPath, c.area.size(), options);
        options.globeAreaPx = c.area.size();
        options.shiftXPx = c.area.left() + c.area.width() / 2 - c.frame.width() / 2;
        options.shiftYPx = c.area.top() + c.area.height() / 2 - c.frame.height() / 2;
        auto inArea = makeRenderer(mapPath, c.frame, options);
        for (Renderer* r : {own.get(), inArea.get()}) {
            r->renderFrame(Sky::at(1000000000), {25, -40});
        }
        (own->filtersMaps() ? filtered : unfiltered) = true;
        EXPECT_EQ(inArea->filtersMaps(), own->filtersMaps()) << c.what;
        EXPECT_EQ(inArea->getScreenRadius(), own->getScreenRadius()) << c.what;
        EXPECT_EQ(testsupport::describeDifferences(inArea->getImage().copy(c.area), "the area", own->getImage(),
                                                   "a frame of its size"),
                  QString()) << c.what;
    }
    EXPECT_TRUE(filtered && unfiltered) << "both frame loops";
}

TEST_F(Projection, FrameStartsFromTransparentBlack)
{
    auto r = render(View{0, 0, 0, 0, 0, 0.5, 100, 100, 0});
    const QImage img = r->getImage();
    EXPECT_EQ(reinterpret_cast<const QRgb*>(img.constScanLine(0))[0], 0u);
    EXPECT_EQ(qAlpha(img.pixel(50, 50)), 255);
}

} // namespace
