// SPDX-License-Identifier: GPL-2.0-or-later
// The grid overlay: dotted parallels and meridians, one pixel per dot.
#include "render/gridoverlay.h"

#include "render/renderer_constants.h"

#include <algorithm>
#include <optional>

using namespace render;

namespace {
constexpr double kParallelAllowance = 0.01;   // rad above the last parallel
// The finest grid the pixels can show, at the centre of the disc: lines a
// pixel apart, dots half a pixel apart. Denser settings would only make the
// loops run for hours.
constexpr double kMinLineSpacingPixels = 1.0;
constexpr double kMinDotSpacingPixels = 0.5;

/// Plots the dot at latRad, lonRad (radians) wherever the projection shows it.
void plotDot(QImage& frame, const Projection& projection, double latRad, double lonRad,
             const GridOverlay::DotColour& colour)
{
    projection.forEachPixel(latRad, lonRad, [&](const SurfacePixel& p) {
        reinterpret_cast<QRgb*>(frame.scanLine(p.y))[p.x] = colour(latRad, lonRad, p);
    });
}
} // namespace

void GridOverlay::setLinesPerQuarter(int n) { lineSpacing = kPi / (2.0 * n); }
int GridOverlay::linesPerQuarter() const { return static_cast<int>(kHalfPi / lineSpacing); }
void GridOverlay::setDotsPerCircle(int n) { dotSpacing = kTwoPi / n; }
int GridOverlay::dotsPerCircle() const { return static_cast<int>(kTwoPi / dotSpacing); }

// Parallels first, then meridians; the loop variables advance by repeated
// addition, so the last dots land where the accumulated sums put them.
GridOverlay::DotCounts GridOverlay::draw(QImage& frame, const Projection& view, int discRadius,
                                         const DotColour& colour) const
{
    const double lines = std::max(lineSpacing, kMinLineSpacingPixels / discRadius);
    const double dots = std::max(dotSpacing, kMinDotSpacingPixels / discRadius);
    DotCounts counts;
    if (!(lines > 0) || !(dots > 0))
        return counts;
    const double u = kHalfPi - lines;   // the parallel nearest a pole
    for (double lat = -u; lat <= u + kParallelAllowance; lat += lines)
        for (double lon = -kPi; lon < kPi; lon += dots, ++counts.parallels)
            plotDot(frame, view, lat, lon, colour);
    for (double lon = -kPi; lon < kPi; lon += lines)
        for (double lat = -u; lat <= u; lat += dots, ++counts.meridians)
            plotDot(frame, view, lat, lon, colour);
    return counts;
}
