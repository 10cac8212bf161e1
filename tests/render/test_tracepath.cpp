// SPDX-License-Identifier: GPL-2.0-or-later
// The vector paths of the trace draw the bytes of the scalar one, on every
// kind of frame the trace draws: mirrored and rotated globes, off the sun,
// filtered (shrunk) maps, clouds, maps of other sizes than the day map's,
// the date line and the pole, the flat map, odd sizes and thread counts.
#include "renderfixture.h"
#include "maps/mapsearch.h"
#include "render/frameview.h"
#include "render/globeprojection.h"
#include "render/tracepath.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

// Runs each view once on the scalar trace and once on each vector path the processor has, and
// requires equal results. A View is one row of parameters, and both parameterised tests take the
// same rows: the first compares finished images from the whole renderer, the second asks the globe
// projection alone for its surface points. The path in use is global state that TracePath::force
// changes and later calls pick up, so a test forces a path before it draws or traces, and the old
// choice is put back afterwards.
struct View {
    const char* what;
    QSize size;
    GroundPointDeg centre;   ///< degrees
    double zoom;
    double rotationDeg;
    bool night, clouds, flat;
    double transition;
    int shiftXPx;
    double shadeArea = 1.0;
    bool otherSizes = false;   ///< night and cloud maps of other sizes than the day map's
};

// GoogleTest finds this overload by argument-dependent lookup and prints the view's label in place
// of a dump of the struct's bytes.
void PrintTo(const View& v, std::ostream* os) { *os << v.what; }

class PathIdentity : public ::testing::TestWithParam<View>
{
protected:
    // render() leaves its path forced when it returns. TearDown runs after a failed ASSERT or a
    // skip too, so the choice can't leak into the next test.
    void SetUp() override { before = TracePath::active(); }
    void TearDown() override { TracePath::force(before); }
    TracePath::Kind before = TracePath::Kind::Scalar;
};

/// The map `name` of the repository's maps, or a copy of it scaled to `size`.
QString mapFile(const char* name, QSize size = {})
{
    const QString path = testsupport::sourceDir() + "/maps/" + name;
    // A default QSize is -1 x -1 and counts as empty, so callers that give no size get the
    // repository's own file.
    if (size.isEmpty())
        return path;
    // Static, so the scaled copies outlive the call and later views reuse them; the directory is
    // removed when the program exits.
    static QTemporaryDir dir;
    const QString scaledName = QString("%1x%2-%3").arg(size.width()).arg(size.height()).arg(name);
    // The size is part of the file name, as in 1000x700-mapnight.bmp, so each size is scaled only
    // once. scaled() ignores the aspect ratio by default, which gives exactly the size asked for.
    if (!QFile::exists(dir.filePath(scaledName)))
        testsupport::writeBmp(QImage(path).scaled(size).convertToFormat(QImage::Format_RGB32), dir.path(), scaledName);
    return dir.filePath(scaledName);
}

QImage render(const View& v, int threads, TracePath::Kind path)
{
    TracePath::force(path);
    RenderOptions options = testOptions();
    options.zoom = v.zoom;
    options.rotationDeg = v.rotationDeg;
    options.transition = v.transition;
    options.shiftXPx = v.shiftXPx;
    options.threads = threads;
    options.cloudFilter = 90;
    options.shadeArea = v.shadeArea;
    if (v.flat)
        options.projection = RenderOptions::Projection::Flat;
    auto r = makeRenderer(mapFile("map.bmp"), v.size, options);
    if (v.night) {
        const QString night = mapFile("mapnight.bmp", v.otherSizes ? QSize(1000, 700) : QSize());
        // EXPECT, not ASSERT: a fatal assertion returns without a value, which a function
        // returning QImage can't do.
        EXPECT_EQ(errorOf(r->addNightMap(MapSearch::load(night.toLocal8Bit().constData(), MapSearch::Map::Night))), "");
    }
    if (v.clouds) {
        const QString clouds = mapFile("map.bmp", v.otherSizes ? QSize(777, 333) : QSize());
        EXPECT_EQ(errorOf(r->addCloudMap(MapSearch::load(clouds.toLocal8Bit().constData(), MapSearch::Map::Clouds))), "");
    }
    // A fixed moment, so that two renders of a view differ in nothing but path and threads. The
    // views centred on the sun depend on it.
    r->renderFrame(Sky::at(1766372400), v.centre);
    return r->getImage();
}

/// The paths this processor has besides the scalar one.
std::vector<TracePath::Kind> vectorPaths()
{
    std::vector<TracePath::Kind> paths;
    // The comparison needs the enumerators to ascend with capability: where best() is Avx2, Sse2
    // and Avx2 are kept and Avx512 is dropped.
    for (TracePath::Kind k : {TracePath::Kind::Sse2, TracePath::Kind::Avx2, TracePath::Kind::Avx512})
        if (static_cast<int>(k) <= static_cast<int>(TracePath::best()))
            paths.push_back(k);
    return paths;
}

TEST_P(PathIdentity, VectorPathsDrawTheScalarBytes)
{
    if (vectorPaths().empty())
        GTEST_SKIP() << "this processor has only the scalar trace";
    // The scalar image is drawn anew for each thread count, so a mismatch points to the path and
    // not to the threading.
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
    View{"flat map", QSize(640, 320), {0, 0}, 1.0, 0, true, true, true, 0, 0},
    // Magnified, so that no map is shrunk: the lane kernels shade these.
    View{"unshrunk, on the sun", QSize(640, 360), {-23, 135}, 1.7, 0, true, false, false, 0, 0},
    View{"unshrunk, rotated, terminator, clouds", QSize(640, 360), {0, 40}, 1.8, 23, true, true, false, 0, 5},
    View{"unshrunk, transition, shifted", QSize(641, 361), {10, -45}, 2.0, 0, true, true, false, 0.3, -20},
    View{"unshrunk, maps of other sizes", QSize(640, 360), {0, 40}, 1.7, 0, true, true, false, 0, 0, 0.6, true},
    View{"unshrunk, date line and pole", QSize(480, 320), {80, 180}, 2.5, 0, true, true, false, 0, 0},
    View{"unshrunk, clouds on the day map alone, no shaded area", QSize(480, 320), {-10, 100}, 2.5, 0, false,
         true, false, 0, 0, 0.0},
    View{"unshrunk flat map", QSize(640, 320), {0, 0}, 3.0, 0, true, true, true, 0, 0},
    View{"unshrunk flat map, maps of other sizes", QSize(641, 300), {10, 170}, 3.3, 0, true, true, true, 0.2, 3, 0.5,
         true}));

// Comparing bits is stricter than == on doubles: 0.0 and -0.0 differ, while a NaN equals one of
// the same pattern. memcpy reads them without breaking the aliasing rules.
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
    // Only the options that place the globe are copied; night, clouds, transition and shaded area
    // play no part in this comparison.
    RenderOptions options = testOptions();
    options.zoom = v.zoom;
    options.rotationDeg = v.rotationDeg;
    options.shiftXPx = v.shiftXPx;
    const GlobeProjection globe(FrameView::of(v.size, options, v.centre));
    const Projection::RowRange rows = globe.tracedRows();
    for (TracePath::Kind path : vectorPaths()) {
        // Governs tracedPoints() below, while surfaceAt() gives the scalar reference.
        TracePath::force(path);
        int differing = 0, hits = 0;
        for (int j = rows.first; j <= rows.last; ++j) {
            const std::vector<std::optional<Projection::SurfacePoint>> points = globe.tracedPoints(j);
            for (int x = 0; x < v.size.width(); ++x) {
                // tracedPoints() is indexed from the frame's left edge, surfaceAt() takes the
                // shifted column: with a shift of -33, index 0 is compared with column -33.
                const std::optional<Projection::SurfacePoint> scalar = globe.surfaceAt(x + v.shiftXPx, j);
                const std::optional<Projection::SurfacePoint>& traced = points[static_cast<size_t>(x)];
                hits += scalar.has_value();
                // The presence test comes first: past it both points exist or neither does, so
                // traced may be dereferenced whenever scalar holds a value. Mismatches are
                // counted, giving one message per path instead of one per pixel.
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
    // This test has no fixture, so it restores the path itself; the checks are EXPECTs, which let
    // a failure still reach the last line.
    const TracePath::Kind before = TracePath::active();
    TracePath::force(TracePath::Kind::Avx512);
    EXPECT_EQ(TracePath::active(), TracePath::best());
    TracePath::force(TracePath::Kind::Scalar);
    EXPECT_EQ(TracePath::active(), TracePath::Kind::Scalar);
    TracePath::force(before);
}

} // namespace
