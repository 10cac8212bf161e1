// SPDX-License-Identifier: GPL-2.0-or-later
// The vector paths of the trace draw the bytes of the scalar one, on every
// kind of frame the trace draws: mirrored and rotated globes, off the sun,
// filtered (shrunk) maps, clouds, the flat map, odd sizes and thread counts.
#include "renderfixture.h"
#include "maps/mapsearch.h"
#include "render/frameview.h"
#include "render/globeprojection.h"
#include "render/tracepath.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

struct View {
    const char* what;
    QSize size;
    GroundPointDeg centre;   ///< degrees
    double zoom;
    double rotationDeg;
    bool night, clouds, flat;
    double transition;
    int shiftXPx;
};

void PrintTo(const View& v, std::ostream* os) { *os << v.what; }

class PathIdentity : public ::testing::TestWithParam<View>
{
protected:
    void TearDown() override { TracePath::force(TracePath::best()); }
};

QImage render(const View& v, int threads, TracePath::Kind path)
{
    TracePath::force(path);
    const QString maps = testsupport::sourceDir() + "/maps";
    RenderOptions options = testOptions();
    options.zoom = v.zoom;
    options.rotationDeg = v.rotationDeg;
    options.transition = v.transition;
    options.shiftXPx = v.shiftXPx;
    options.threads = threads;
    options.cloudFilter = 90;
    if (v.flat)
        options.projection = RenderOptions::Projection::Flat;
    auto r = makeRenderer(maps + "/map.bmp", v.size, options);
    if (v.night) {
        EXPECT_EQ(errorOf(r->addNightMap(MapSearch::load((maps + "/mapnight.bmp").toLocal8Bit().constData(),
                                                         MapSearch::Map::Night))), "");
    }
    if (v.clouds) {
        EXPECT_EQ(errorOf(r->addCloudMap(MapSearch::load((maps + "/map.bmp").toLocal8Bit().constData(),
                                                         MapSearch::Map::Clouds))), "");
    }
    r->renderFrame(Sky::at(1766372400), v.centre);
    return r->getImage();
}

/// The paths this processor has besides the scalar one.
std::vector<TracePath::Kind> vectorPaths()
{
    std::vector<TracePath::Kind> paths;
    for (TracePath::Kind k : {TracePath::Kind::Sse2, TracePath::Kind::Avx2})
        if (static_cast<int>(k) <= static_cast<int>(TracePath::best()))
            paths.push_back(k);
    return paths;
}

TEST_P(PathIdentity, VectorPathsDrawTheScalarBytes)
{
    if (vectorPaths().empty())
        GTEST_SKIP() << "this processor has only the scalar trace";
    for (int threads : {1, 2, 7}) {
        const QImage scalar = render(GetParam(), threads, TracePath::Kind::Scalar);
        for (TracePath::Kind path : vectorPaths()) {
            const QImage vector = render(GetParam(), threads, path);
            ASSERT_EQ(vector.size(), scalar.size());
            EXPECT_EQ(vector, scalar) << TracePath::name(path) << " on " << threads << " threads";
        }
    }
}

// The sun is over about 23 S, 135 E at the frames' moment.
INSTANTIATE_TEST_SUITE_P(Views, PathIdentity, ::testing::Values(
    View{"mirrored, on the sun", QSize(480, 320), {-23, 135}, 0.9, 0, true, false, false, 0, 0},
    View{"rotated, off the sun", QSize(480, 320), {40, 10}, 0.9, 37, true, false, false, 0, 0},
    View{"terminator, clouds, transition", QSize(640, 360), {0, -20}, 1.1, 0, true, true, false, 0.4, 0},
    View{"day map alone, shifted", QSize(500, 301), {60, -150}, 1.0, 0, false, false, false, 0, -33},
    View{"magnified past the disc", QSize(400, 300), {10, 0}, 3.0, 12, true, false, false, 0, 0},
    View{"shrunk maps, filtered", QSize(333, 177), {30, 80}, 1.0, 0, true, true, false, 0, 0},
    View{"shrunk maps, filtered, rotated", QSize(999, 333), {-50, 170}, 0.3, 200, true, false, false, 0, 0},
    View{"wide, odd", QSize(999, 333), {5, -60}, 1.0, 0, true, false, false, 0, 7},
    View{"one pixel", QSize(1, 1), {0, 0}, 1.0, 0, true, false, false, 0, 0},
    View{"flat map", QSize(640, 320), {0, 0}, 1.0, 0, true, true, true, 0, 0}));

std::uint64_t bitsOf(double v)
{
    std::uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    return bits;
}

// A last-bit difference in a hit point seldom changes a pixel's bytes: the
// points themselves are compared, bit for bit, with the scalar surfaceAt.
TEST_P(PathIdentity, VectorPathsFindTheScalarPointsBitForBit)
{
    const View& v = GetParam();
    if (v.flat || vectorPaths().empty())
        GTEST_SKIP();
    RenderOptions options = testOptions();
    options.zoom = v.zoom;
    options.rotationDeg = v.rotationDeg;
    options.shiftXPx = v.shiftXPx;
    const GlobeProjection globe(FrameView::of(v.size, options, v.centre));
    const Projection::RowRange rows = globe.tracedRows();
    for (TracePath::Kind path : vectorPaths()) {
        TracePath::force(path);
        int differing = 0, hits = 0;
        for (int j = rows.first; j <= rows.last; ++j) {
            const std::vector<std::optional<Projection::SurfacePoint>> points = globe.tracedPoints(j);
            for (int x = 0; x < v.size.width(); ++x) {
                const std::optional<Projection::SurfacePoint> scalar = globe.surfaceAt(x + v.shiftXPx, j);
                const std::optional<Projection::SurfacePoint>& traced = points[static_cast<size_t>(x)];
                hits += scalar.has_value();
                differing += scalar.has_value() != traced.has_value()
                             || (scalar && (bitsOf(scalar->latRad) != bitsOf(traced->latRad)
                                            || bitsOf(scalar->lonRad) != bitsOf(traced->lonRad)));
            }
        }
        EXPECT_EQ(differing, 0) << TracePath::name(path) << ", of " << hits << " points";
    }
}

TEST(TracePathChoice, ForcingAPathTheProcessorLacksTakesTheBestItHas)
{
    TracePath::force(TracePath::Kind::Avx2);
    EXPECT_EQ(TracePath::active(), TracePath::best());
    TracePath::force(TracePath::Kind::Scalar);
    EXPECT_EQ(TracePath::active(), TracePath::Kind::Scalar);
    TracePath::force(TracePath::best());
}

} // namespace
