// SPDX-License-Identifier: GPL-2.0-or-later
// The per-pixel shading, inline: the frame loops call it for every pixel of
// the Earth. Included by the surface and the projections' sources only.
#ifndef VANDRI_RENDER_SURFACE_INLINE_H
#define VANDRI_RENDER_SURFACE_INLINE_H

#include "maps/mapimage_inline.h"
#include "maps/mappyramid_inline.h"
#include "render/surface.h"
#include "render/renderer_constants.h"
#include "render/shadingconstants.h"

#include <algorithm>
#include <cmath>

namespace render::shading {

/// A night channel covered by the dimmed cloud c, brightened by 1/(1 - a)
/// and limited to 255 (without the limit a bright channel would wrap to a
/// dark one). At a = 1 the brightening is unbounded: any light at all is 255.
inline int nightCloudChannel(int night, int c, double a)
{
    const double lit = night < c ? c - (c - night) * kNightCloudDarkWeight
                                 : c + (night - c) * kNightCloudBrightWeight;
    if (1 - a <= 0)
        return lit > 0 ? static_cast<int>(kMaxChannel) : 0;
    return static_cast<int>(std::min(lit / (1 - a), kMaxChannel));
}

inline int toChannel(double value) { return static_cast<int>(static_cast<float>(value)); }

} // namespace render::shading

inline double Surface::sunCosine(double X, double Y, double Z) const
{
    return (lightX * X + lightY * Y + lightZ * Z) / kGlobeRadius;
}

// pow(x, 1) is x itself, exactly; the default transition of 0 saves the call.
inline double Surface::lightValue(double X, double Y, double Z) const
{
    const double cosine = sunCosine(X, Y, Z);
    return exponent == 1.0 ? cosine : std::pow(cosine, exponent);
}

inline void Surface::locateDayRow(double row, MapImage::Cell* cell) const
{
    dayMap.locateRow(row, cell);
}

inline QRgb Surface::shade(double lon, double row, double light) const
{
    MapImage::Cell dayRow;
    dayMap.locateRow(row, &dayRow);
    return shade(lon, row, dayRow, light);
}

inline QRgb Surface::shade(double lon, double row, const MapImage::Cell& dayRow, double light) const
{
    // Only the maps that the mix below reads for this light value are
    // sampled: with a night map, the day side needs no night colour and deep
    // night no day colour. (A NaN light value is night: it fails every test.)
    constexpr double twilight = render::shading::kTwilightBand;
    const bool dayNeeded = !nightMapLoaded || light > shadeArea || light >= -twilight;
    const bool nightNeeded = nightMapLoaded && !(light > shadeArea || light > twilight);
    int day[3] = {0, 0, 0};
    int night[3] = {0, 0, 0};
    MapImage::Cell dayCell = dayRow;
    if (dayNeeded) {
        dayMap.locateColumn(lon, &dayCell);
        dayMap.sampleCell(dayCell, &day[0], &day[1], &day[2]);
    }
    if (nightNeeded) {
        MapImage::Cell nightCell = dayRow;
        if (nightMap.height() != dayMap.height())
            nightMap.locateRow(row, &nightCell);
        if (dayNeeded && nightMap.width() == dayMap.width()) {
            nightCell.c0 = dayCell.c0;
            nightCell.c1 = dayCell.c1;
            nightCell.fx = dayCell.fx;
        } else {
            nightMap.locateColumn(lon, &nightCell);
        }
        nightMap.sampleCell(nightCell, &night[0], &night[1], &night[2]);
    }
    if (cloudMapLoaded)
        mixClouds(lon, row, light, day, night);
    return mix(day, night, light);
}

inline QRgb Surface::shadeFiltered(double lon, double row, double light, const MapLods& lods) const
{
    constexpr double twilight = render::shading::kTwilightBand;
    const bool dayNeeded = !nightMapLoaded || light > shadeArea || light >= -twilight;
    const bool nightNeeded = nightMapLoaded && !(light > shadeArea || light > twilight);
    int day[3] = {0, 0, 0};
    int night[3] = {0, 0, 0};
    if (dayNeeded)
        dayPyramid.sampleFiltered(lon, row, lods.day, &day[0], &day[1], &day[2]);
    if (nightNeeded)
        nightPyramid.sampleFiltered(lon, row, lods.night, &night[0], &night[1], &night[2]);
    if (cloudMapLoaded) {
        int cloud[3];
        cloudPyramid.sampleFiltered(lon, row, lods.clouds, &cloud[0], &cloud[1], &cloud[2]);
        coverWithClouds(cloud, light, day, night);
    }
    return mix(day, night, light);
}

// Which row of the mix applies depends on the light value alone, so it is
// chosen once for the three channels.
inline QRgb Surface::mix(const int day[3], const int night[3], double light) const
{
    const float s = shadeArea == 0 ? 1.0f : static_cast<float>(light / shadeArea);
    const double ambient[3] = {ambientRed, ambientGreen, ambientBlue};
    constexpr double twilight = render::shading::kTwilightBand;
    enum class Band { Full, Shaded, Twilight, Night, Ambient };
    Band band;
    if (light > shadeArea)
        band = Band::Full;
    else if (nightMapLoaded)
        band = light > twilight ? Band::Shaded : light >= -twilight ? Band::Twilight : Band::Night;
    else
        band = light > 0 ? Band::Shaded : Band::Ambient;

    int out[3];
    switch (band) {
    case Band::Full:
        for (int i = 0; i < 3; ++i)
            out[i] = render::shading::toChannel(ambient[i] * day[i] + (1 - ambient[i]) * day[i]);
        break;
    case Band::Shaded:
        for (int i = 0; i < 3; ++i)
            out[i] = render::shading::toChannel((1 - ambient[i]) * day[i] * s + ambient[i] * day[i]);
        break;
    case Band::Twilight: {
        const double w = render::shading::kTwilightMid - render::shading::kTwilightSlope * light;
        for (int i = 0; i < 3; ++i) {
            const double a = ambient[i];
            const double d = day[i];
            const float dPrime = light > 0 ? static_cast<float>((1 - a) * d * s + a * d)
                                           : static_cast<float>(a * d);
            out[i] = render::shading::toChannel(dPrime * (1 - w) + night[i] * w);
        }
        break;
    }
    case Band::Night:
        for (int i = 0; i < 3; ++i)
            out[i] = render::shading::toChannel(night[i]);
        break;
    case Band::Ambient:
        for (int i = 0; i < 3; ++i)
            out[i] = render::shading::toChannel(ambient[i] * day[i]);
        break;
    }
    return render::kOpaqueBlack | (static_cast<QRgb>(out[0] & 0xFF) << 16)
           | (static_cast<QRgb>(out[1] & 0xFF) << 8) | static_cast<QRgb>(out[2] & 0xFF);
}

#endif
