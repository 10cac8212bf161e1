// SPDX-License-Identifier: GPL-2.0-or-later
// The lit surface: its maps, the filter choice, clouds and the light.
#include "render/surface_inline.h"

#include "maps/levelchain.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <utility>

using namespace render::shading;

void Surface::configure(const RenderOptions& options)
{
    ambientRed = options.ambientRed;
    ambientGreen = options.ambientGreen;
    ambientBlue = options.ambientBlue;
    shadeArea = options.shadeArea;
    exponent = 1 - options.transition;
    cloudFilter = options.cloudFilter;
    refreshLanes();
}

void Surface::lightFrom(const SunPos::SubPoint& sun)
{
    lightX = std::sin(sun.lonRad) * std::cos(sun.latRad);
    lightY = std::sin(sun.latRad);
    lightZ = std::cos(sun.latRad) * std::cos(sun.lonRad);
    refreshLanes();
}

void Surface::setDayMap(MapPyramid levels)
{
    dayPyramid = std::move(levels);
    dayMap = dayPyramid.isNull() ? MapImage() : dayPyramid.full();
    refreshLanes();
}

void Surface::setNightMap(MapPyramid levels)
{
    nightPyramid = std::move(levels);
    nightMap = nightPyramid.isNull() ? MapImage() : nightPyramid.full();
    nightMapLoaded = true;
    refreshLanes();
}

void Surface::setCloudMap(MapPyramid levels, bool loaded)
{
    cloudPyramid = std::move(levels);
    cloudMap = cloudPyramid.isNull() ? MapImage() : cloudPyramid.full();
    cloudMapLoaded = loaded;
    refreshLanes();
}

// The choice goes by the map's texels a turn along the equator (the rows of
// a map that is not twice as wide as high do not count); the footprints of
// the filtered frames measure both axes.
double Surface::filterScale(const MapPyramid& map, double texelsPerRadian, double pixelsPerRadian)
{
    // A map too small for smaller levels is never filtered; the levels of
    // one read whole are made when a frame first needs them (makeLevels).
    if (map.isNull() || LevelChain::levelSizes(QSize(map.full().width(), map.full().height())).size() < 2)
        return 0;
    return texelsPerRadian / pixelsPerRadian > kFilterAboveTexels ? texelsPerRadian : 0;
}

Surface::MapScales Surface::mapScales(double pixelsPerRadian) const
{
    const auto scale = [pixelsPerRadian](const MapPyramid& map, double* x, double* y) {
        const bool filtered = filterScale(map, map.texelsPerRadianX(), pixelsPerRadian) > 0;
        *x = filtered ? map.texelsPerRadianX() : 0;
        *y = filtered ? map.texelsPerRadianY() : 0;
    };
    MapScales s{};
    scale(dayPyramid, &s.dayX, &s.dayY);
    if (nightMapLoaded)
        scale(nightPyramid, &s.nightX, &s.nightY);
    if (cloudMapLoaded)
        scale(cloudPyramid, &s.cloudsX, &s.cloudsY);
    return s;
}

// A map decoded here (its cached copy not yet written, or a cache that
// cannot be written) has only itself; its smaller levels are made by the
// first frame that shrinks it, so that a start-up that never shrinks one
// does not wait for them. A map from the cache brings all its levels.
// Without the memory for them the map is sampled from itself alone.
void Surface::makeLevels(const MapScales& scales)
{
    const auto make = [](MapPyramid& levels, double scale) {
        if (scale > 0 && levels.levelCount() == 1) {
            MapPyramid made = MapPyramid::inMemory(levels.full());
            if (!made.isNull())
                levels = std::move(made);
        }
    };
    make(dayPyramid, scales.dayX);
    make(nightPyramid, scales.nightX);
    make(cloudPyramid, scales.cloudsX);
    refreshLanes();
}

// Lays the clouds over day[] and night[] where every cloud channel passes the
// filter. A light value that is not a number counts as night (l <= 0).
void Surface::mixClouds(double lon, double row, double light, int day[3], int night[3]) const
{
    int cloud[3];
    cloudMap.sampleLinear(lon, row, &cloud[0], &cloud[1], &cloud[2]);
    coverWithClouds(cloud, light, day, night);
}

void Surface::coverWithClouds(const int cloud[3], double light, int day[3], int night[3]) const
{
    if (cloud[0] <= cloudFilter || cloud[1] <= cloudFilter || cloud[2] <= cloudFilter)
        return;
    if (light > 0 || !nightMapLoaded) {
        for (int i = 0; i < 3; ++i)
            day[i] = day[i] < cloud[i]
                         ? static_cast<int>(day[i] + (cloud[i] - day[i]) / kDayCloudDivisor[i])
                         : cloud[i];
    }
    if (nightMapLoaded) {
        const double ambient[3] = {ambientRed, ambientGreen, ambientBlue};
        for (int i = 0; i < 3; ++i)
            night[i] = nightCloudChannel(night[i], cloud[i] / kNightCloudDimming, ambient[i]);
    }
}

namespace {
/// The map's pixels for the lane kernels; nothing for one they cannot read.
std::optional<LaneKernel::Texels> texelsOf(const MapImage& map)
{
    const QRgb* pixels = map.rgbTexels();
    constexpr qsizetype kMaxIndex = std::numeric_limits<std::int32_t>::max();
    if (!pixels || map.width() <= 0 || map.height() <= 0 || map.texelsPerLine() > kMaxIndex / map.height())
        return std::nullopt;
    return LaneKernel::Texels{pixels, static_cast<std::int32_t>(map.texelsPerLine()), map.width(), map.height()};
}
/// The pyramid's levels for the lane kernels; nothing for one they cannot read.
std::optional<LaneKernel::Levels> levelsOf(const MapPyramid& pyramid)
{
    LaneKernel::Levels levels{};
    levels.count = pyramid.levelCount();
    if (levels.count < 1 || levels.count > LaneKernel::kMaxLevels)
        return std::nullopt;
    for (int i = 0; i < levels.count; ++i) {
        const std::optional<LaneKernel::Texels> texels = texelsOf(pyramid.level(i));
        if (!texels)
            return std::nullopt;
        levels.level[i] = *texels;
        levels.offsetU[i] = pyramid.placement(i).offsetU;
        levels.offsetV[i] = pyramid.placement(i).offsetV;
    }
    return levels;
}
} // namespace

std::optional<LaneKernel::LevelTerms> Surface::makeLaneLevels() const
{
    LaneKernel::LevelTerms terms{};
    const std::pair<const MapPyramid*, LaneKernel::Levels*> maps[] = {
        {&dayPyramid, &terms.day}, {nightMapLoaded ? &nightPyramid : nullptr, &terms.night},
        {cloudMapLoaded ? &cloudPyramid : nullptr, &terms.clouds}};
    for (const auto& [pyramid, levels] : maps) {
        if (!pyramid)
            continue;
        const std::optional<LaneKernel::Levels> read = levelsOf(*pyramid);
        if (!read)
            return std::nullopt;
        *levels = *read;
    }
    return terms;
}

std::optional<LaneKernel::ShadeTerms> Surface::makeLaneTerms() const
{
    LaneKernel::ShadeTerms terms{};
    terms.hasNight = nightMapLoaded;
    terms.hasClouds = cloudMapLoaded;
    // Every map drawn must be one the kernels read.
    const std::pair<const MapImage*, LaneKernel::Texels*> maps[] = {
        {&dayMap, &terms.day}, {nightMapLoaded ? &nightMap : nullptr, &terms.night},
        {cloudMapLoaded ? &cloudMap : nullptr, &terms.clouds}};
    for (const auto& [map, texels] : maps) {
        if (!map)
            continue;
        const std::optional<LaneKernel::Texels> read = texelsOf(*map);
        if (!read)
            return std::nullopt;
        *texels = *read;
    }
    terms.lightX = lightX;
    terms.lightY = lightY;
    terms.lightZ = lightZ;
    terms.globeRadius = kGlobeRadius;
    terms.exponent = exponent;
    terms.shadeArea = shadeArea;
    terms.ambient[0] = ambientRed;
    terms.ambient[1] = ambientGreen;
    terms.ambient[2] = ambientBlue;
    terms.cloudFilter = cloudFilter;
    return terms;
}

void Surface::refreshLanes()
{
    shadeTerms = makeLaneTerms();
    levelTerms = shadeTerms ? makeLaneLevels() : std::nullopt;
}
