// SPDX-License-Identifier: GPL-2.0-or-later
#include "render/frameview.h"

#include "render/renderer_constants.h"

#include <cmath>

using namespace render;

namespace {
constexpr double kFullTurnDegrees = 360.0;
constexpr double kHalfTurnDegrees = 180.0;
constexpr double kQuarterTurnDegrees = 90.0;

/// x reduced into (-360, 360) as repeated subtraction or addition of 360
/// would (fmod is exact, and ends where the loops end for any value); a
/// value already inside is left alone, signed zero included.
double reduceTurns(double x)
{
    if (std::fabs(x) < kFullTurnDegrees)
        return x;
    return std::fmod(x, kFullTurnDegrees) + 0.0;   // + 0.0: the loops end on +0, not -0
}
} // namespace

FrameView FrameView::of(QSize size, const RenderOptions& options, const GroundPointDeg& centre)
{
    FrameView view;
    view.sizePx = size;
    view.globeAreaPx = options.globeAreaFor(size);
    const GroundPointDeg c = centreOf(centre);
    view.latDeg = c.latDeg;
    view.lonDeg = c.lonDeg;
    view.latRad = toRadians(c.latDeg);
    view.lonRad = toRadians(c.lonDeg);
    view.rotationRad = toRadians(options.rotationDeg);
    view.zoom = options.zoom;
    view.fovRad = toRadians(options.fovDeg);
    view.shiftPx = QPoint(options.shiftXPx, options.shiftYPx);
    return view;
}

GroundPointDeg FrameView::centreOf(const GroundPointDeg& centre)
{
    // A value that is no number (from any source) would poison every pixel.
    double lat = std::isfinite(centre.latDeg) ? centre.latDeg : 0;
    double lon = std::isfinite(centre.lonDeg) ? centre.lonDeg : 0;
    lat = reduceTurns(lat);
    if (lat > kQuarterTurnDegrees) {          // over the north pole
        lat = kHalfTurnDegrees - lat;
        lon += kHalfTurnDegrees;
    }
    if (lat < -kQuarterTurnDegrees) {         // over the south pole
        lat = -kHalfTurnDegrees - lat;
        lon += kHalfTurnDegrees;
    }
    lon = reduceTurns(lon);
    if (lon > kHalfTurnDegrees)
        lon -= kFullTurnDegrees;
    if (lon < -kHalfTurnDegrees)
        lon += kFullTurnDegrees;
    return {lat, lon};
}
