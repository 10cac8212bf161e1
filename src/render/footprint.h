// SPDX-License-Identifier: GPL-2.0-or-later
// The footprint of a pixel on the maps, for the filtered frame loops.
#ifndef VANDRI_RENDER_FOOTPRINT_H
#define VANDRI_RENDER_FOOTPRINT_H

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace render::footprint {

/// How far the surface point of one pixel moves, in radians of longitude
/// and latitude, when the pixel moves one column (x) or one row (y).
struct Footprint {
    double lonX, latX, lonY, latY;
};

/// log2 x for a finite x > 0, within 0.003: the exponent from the bits and
/// log2 of the mantissa m in [1, 2) by a cubic in m - 1 that is exact at
/// both ends, so the result is continuous. Zero gives about -1023, infinity
/// and NaN about 1024. (The level weights need no more; libm's log2 was a
/// tenth of a filtered frame.)
inline double fastLog2(double x)
{
    constexpr int kMantissaBits = 52;
    constexpr std::uint64_t kMantissaMask = (std::uint64_t{1} << kMantissaBits) - 1;
    constexpr std::uint64_t kExponentMask = 0x7FF;
    constexpr int kExponentBias = 1023;
    constexpr double kC1 = 1.45, kC2 = -0.6590255737304688, kC3 = 1 - kC1 - kC2;
    std::uint64_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    const int exponent = static_cast<int>((bits >> kMantissaBits) & kExponentMask) - kExponentBias;
    bits = (bits & kMantissaMask) | (static_cast<std::uint64_t>(kExponentBias) << kMantissaBits);
    double m;
    std::memcpy(&m, &bits, sizeof m);
    const double t = m - 1;
    return exponent + t * (kC1 + t * (kC2 + t * kC3));
}

/// log2 of the longer side, in texels, of a footprint on a map of
/// `perLon` x `perLat` texels a radian; minus infinity for a map not
/// filtered (perLon 0).
inline double lodOf(const Footprint& f, double perLon, double perLat)
{
    constexpr double kHalf = 0.5;
    if (perLon <= 0)
        return -std::numeric_limits<double>::infinity();
    const double ux = f.lonX * perLon, vx = f.latX * perLat;
    const double uy = f.lonY * perLon, vy = f.latY * perLat;
    return kHalf * fastLog2(std::max(ux * ux + vx * vx, uy * uy + vy * vy));
}

} // namespace render::footprint

#endif
