// SPDX-License-Identifier: GPL-2.0-or-later
// The lane kernels shade every surface point with the bytes of the scalar
// Surface::shade: every band of the mix and its edges, clouds over day and
// night, maps of other sizes than the day map, the wraps at the date line
// and the last row, positions a turn and more off, a partly filled last
// register; and the filtered shading of shrunk maps from their levels. An
// 8-bit map, which the kernels cannot read, is left to the scalar shading.
#include "maps/mapimage.h"
#include "maps/mappyramid.h"
#include "render/lanekernel.h"
#include "render/renderer_constants.h"
#include "render/surface_inline.h"
#include "render/tracepath.h"

#include <gtest/gtest.h>

#include <QImage>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <limits>
#include <random>
#include <vector>

namespace {

struct SurfaceCase {
    const char* what;
    QSize day, night, clouds;   ///< an empty size: no map of that kind
    double ambient[3];
    double shadeArea;
    double transition;
    int cloudFilter;
};

void PrintTo(const SurfaceCase& c, std::ostream* os) { *os << c.what; }

/// A map of noise, so that every interpolation weight shows in the result.
MapPyramid noiseMap(QSize size, unsigned seed)
{
    QImage image(size, QImage::Format_RGB32);
    std::mt19937 random(seed);
    for (int y = 0; y < size.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < size.width(); ++x)
            line[x] = 0xFF000000u | (random() & 0xFFFFFFu);
    }
    return MapPyramid::inMemory(MapImage(image));
}

Surface surfaceOf(const SurfaceCase& c)
{
    RenderOptions options;
    options.ambientRed = c.ambient[0];
    options.ambientGreen = c.ambient[1];
    options.ambientBlue = c.ambient[2];
    options.shadeArea = c.shadeArea;
    options.transition = c.transition;
    options.cloudFilter = c.cloudFilter;
    Surface surface;
    surface.configure(options);
    surface.lightFrom({0.4, 2.0});
    surface.setDayMap(noiseMap(c.day, 1));
    if (!c.night.isEmpty())
        surface.setNightMap(noiseMap(c.night, 2));
    if (!c.clouds.isEmpty())
        surface.setCloudMap(noiseMap(c.clouds, 3), true);
    return surface;
}

/// Light values at and beside every edge of the mix's bands, and beyond.
std::vector<double> edgeLights(double shadeArea)
{
    const double inf = std::numeric_limits<double>::infinity();
    std::vector<double> lights = {0, -0.0, 1, -1, 0.1, -0.1, shadeArea, 0.5, -0.5, 2, -2, inf, -inf,
                                  std::numeric_limits<double>::quiet_NaN(), 1e-300, -1e-300};
    for (double edge : {0.0, 0.1, -0.1, shadeArea})
        for (double towards : {-inf, inf})
            lights.push_back(std::nextafter(edge, towards));
    return lights;
}

/// Positions at the map's edges and wraps, a turn and more off, and noise.
void edgePositions(std::vector<double>& lons, std::vector<double>& rows)
{
    using render::kHalfPi;
    using render::kPi;
    for (double lon : {0.0, -0.0, kPi, -kPi, M_PI, -M_PI, 2 * kPi, -2 * kPi, 3.0, -3.2, 100.0, -100.0, 1e6, -7e5})
        for (double row : {0.0, kHalfPi, -kHalfPi, M_PI_2, -M_PI_2, 1.5707, -1.5707, 1.6, -1.6, 0.3}) {
            lons.push_back(lon);
            rows.push_back(row);
        }
    std::mt19937 random(4);
    std::uniform_real_distribution<double> lon(-7, 7), row(-1.6, 1.6);
    for (int i = 0; i < 2000; ++i) {
        lons.push_back(lon(random));
        rows.push_back(row(random));
    }
    for (double l = -kPi; l <= kPi; l += kPi / 4096) {   // every column of the maps, at the equator
        lons.push_back(l);
        rows.push_back(0.01);
    }
}

std::vector<const LaneKernel*> kernels()
{
    std::vector<const LaneKernel*> found;
    for (TracePath::Kind k : {TracePath::Kind::Sse2, TracePath::Kind::Avx2, TracePath::Kind::Avx512})
        if (static_cast<int>(k) <= static_cast<int>(TracePath::best()) && LaneKernel::forPath(k))
            found.push_back(LaneKernel::forPath(k));
    return found;
}

class LaneShadingIdentity : public ::testing::TestWithParam<SurfaceCase>
{
};

TEST_P(LaneShadingIdentity, KernelsShadeEveryPointWithTheScalarBytes)
{
    if (kernels().empty())
        GTEST_SKIP() << "this build has no lane kernel";
    const SurfaceCase& c = GetParam();
    const Surface surface = surfaceOf(c);
    const std::optional<LaneKernel::ShadeTerms> terms = surface.laneTerms();
    ASSERT_TRUE(terms);

    std::vector<double> lons, rows, lights;
    edgePositions(lons, rows);
    const std::vector<double> edge = edgeLights(c.shadeArea);
    std::vector<double> lon, row;
    for (size_t i = 0; i < lons.size(); ++i)
        for (double light : edge) {
            lon.push_back(lons[i]);
            row.push_back(rows[i]);
            lights.push_back(light);
        }
    lon.push_back(0.5);   // an odd count: the last register is partly filled
    row.push_back(0.5);
    lights.push_back(0.05);

    std::vector<QRgb> scalar(lon.size());
    for (size_t i = 0; i < lon.size(); ++i)
        scalar[i] = surface.shade(lon[i], row[i], lights[i]);
    for (const LaneKernel* kernel : kernels()) {
        std::vector<std::uint32_t> lanes(lon.size());
        kernel->shade(*terms, {lon.data(), row.data(), lights.data(), lanes.data(), static_cast<int>(lon.size())});
        int differing = 0;
        size_t first = 0;
        for (size_t i = 0; i < lon.size(); ++i)
            if (lanes[i] != scalar[i] && differing++ == 0)
                first = i;
        EXPECT_EQ(differing, 0) << kernel->lanes() << " lanes, of " << lon.size() << " points; first at lon "
                                << lon[first] << ", row " << row[first] << ", light " << lights[first] << ": "
                                << std::hex << lanes[first] << " against " << scalar[first];
    }
}

INSTANTIATE_TEST_SUITE_P(Surfaces, LaneShadingIdentity, ::testing::Values(
    SurfaceCase{"day map alone", {64, 32}, {}, {}, {0.15, 0.15, 0.15}, 1.0, 0, 110},
    SurfaceCase{"day and night", {64, 32}, {64, 32}, {}, {0.15, 0.15, 0.15}, 1.0, 0, 110},
    SurfaceCase{"night of another size, shaded area", {64, 32}, {50, 20}, {}, {0.3, 0.1, 0.2}, 0.7, 0, 110},
    SurfaceCase{"no shaded area", {64, 32}, {64, 32}, {}, {0.15, 0.15, 0.15}, 0.0, 0, 110},
    SurfaceCase{"clouds over day and night", {64, 32}, {64, 32}, {64, 32}, {0.15, 0.15, 0.15}, 1.0, 0, 60},
    SurfaceCase{"clouds of another size", {64, 32}, {40, 64}, {33, 17}, {0.2, 0.5, 0.05}, 0.6, 0, 90},
    SurfaceCase{"clouds over the day map alone", {64, 32}, {}, {64, 32}, {0.15, 0.15, 0.15}, 1.0, 0, 0},
    SurfaceCase{"full ambient light, clouds", {64, 32}, {64, 32}, {64, 32}, {1.0, 1.0, 0.999}, 1.0, 0, 30},
    SurfaceCase{"transition", {64, 32}, {64, 32}, {}, {0.15, 0.15, 0.15}, 1.0, 0.4, 110},
    SurfaceCase{"one-pixel maps", {1, 1}, {1, 1}, {1, 1}, {0.15, 0.15, 0.15}, 1.0, 0, 10},
    SurfaceCase{"the default maps' size", {2048, 1024}, {2048, 1024}, {}, {0.15, 0.15, 0.15}, 1.0, 0, 110}));

// The filtered shading of shrunk maps: each lane's lods below, at and past
// the levels' ends and between them, not-a-number, and points off the maps'
// edges, against Surface::shadeFiltered.
TEST_P(LaneShadingIdentity, KernelsShadeFilteredPointsWithTheScalarBytes)
{
    if (kernels().empty())
        GTEST_SKIP() << "this build has no lane kernel";
    const SurfaceCase& c = GetParam();
    Surface surface = surfaceOf(c);
    surface.makeLevels({1, 1, 1, 1, 1, 1});
    const std::optional<LaneKernel::ShadeTerms> terms = surface.laneTerms();
    const std::optional<LaneKernel::LevelTerms> levels = surface.laneLevels();
    ASSERT_TRUE(terms && levels);
    const double last = surface.dayLevels().levelCount() - 1;
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    const double lods[] = {-inf, -1, 0, 1e-9, 0.3, 1, 1.5, 2.999, last - 0.01, last, last + 0.5, 40, inf, nan};
    std::vector<double> lons, rows;
    edgePositions(lons, rows);
    std::mt19937 random(5);
    std::uniform_real_distribution<double> unit(-1, 1);
    std::uniform_int_distribution<size_t> pick(0, std::size(lods) - 1);
    const LaneKernel::MirrorTerms noMirror{false, 0, {}};
    for (const LaneKernel* kernel : kernels()) {
        int differing = 0, points = 0;
        LaneKernel::HitChunk chunk{};
        std::vector<QRgb> scalar(LaneKernel::kChunkColumns);
        for (size_t start = 0; start < lons.size(); start += LaneKernel::kChunkColumns) {
            for (int i = 0; i < LaneKernel::kChunkColumns; ++i) {
                const size_t k = std::min(lons.size() - 1, start + static_cast<size_t>(i));
                chunk.lon[i] = lons[k];
                chunk.row[i] = rows[k];
                // Points on and off the globe's surface: light values of every band.
                chunk.X[i] = Surface::kGlobeRadius * unit(random);
                chunk.Y[i] = Surface::kGlobeRadius * unit(random);
                chunk.Z[i] = Surface::kGlobeRadius * unit(random);
                chunk.dayLod[i] = lods[pick(random)];
                chunk.nightLod[i] = lods[pick(random)];
                chunk.cloudsLod[i] = lods[pick(random)];
                const double light = surface.lightValue(chunk.X[i], chunk.Y[i], chunk.Z[i]);
                scalar[static_cast<size_t>(i)] = surface.shadeFiltered(
                    chunk.lon[i], chunk.row[i], light, {chunk.dayLod[i], chunk.nightLod[i], chunk.cloudsLod[i]});
            }
            kernel->shadeFilteredHits(*terms, *levels, noMirror, LaneKernel::kChunkColumns, chunk);
            for (int i = 0; i < LaneKernel::kChunkColumns; ++i, ++points)
                differing += chunk.colour[i] != scalar[static_cast<size_t>(i)];
        }
        EXPECT_EQ(differing, 0) << kernel->lanes() << " lanes, of " << points << " points";
    }
}

TEST(LaneShadingTerms, AnEightBitMapIsLeftToTheScalarShading)
{
    QImage indexed(16, 8, QImage::Format_Indexed8);
    indexed.setColorTable({qRgb(10, 20, 30), qRgb(200, 100, 0)});
    indexed.fill(1);
    Surface surface;
    surface.setDayMap(MapPyramid::inMemory(MapImage(indexed)));
    EXPECT_FALSE(surface.laneTerms());
    surface.setDayMap(noiseMap({16, 8}, 1));
    EXPECT_TRUE(surface.laneTerms());
    surface.setNightMap(MapPyramid::inMemory(MapImage(indexed)));
    EXPECT_FALSE(surface.laneTerms());
}

TEST(LaneKernelChoice, TheScalarPathHasNoKernel)
{
    EXPECT_EQ(LaneKernel::forPath(TracePath::Kind::Scalar), nullptr);
}

} // namespace
