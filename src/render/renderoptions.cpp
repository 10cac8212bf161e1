// SPDX-License-Identifier: GPL-2.0-or-later
#include "render/renderoptions.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr int kMaxScreenRadius = 1 << 30;   // pixels; its square fits 64 bits

/// `value` where it is a number, else `fallback`.
double finiteOr(double value, double fallback) { return std::isfinite(value) ? value : fallback; }
} // namespace

RenderOptions RenderOptions::usableFor(QSize size, const RenderOptions& fallback) const
{
    RenderOptions o = *this;
    const double zoomWanted = std::isfinite(zoom) && zoom > 0 ? zoom : fallback.zoom;
    const QSize area = globeAreaFor(size);
    const int shorter = std::min(area.width(), area.height());
    o.zoom = std::min(zoomWanted, 2.0 * kMaxScreenRadius / shorter);
    o.fovDeg = fovDeg > 0 && fovDeg < kMaxFovDeg ? fovDeg : fallback.fovDeg;
    o.rotationDeg = finiteOr(rotationDeg, fallback.rotationDeg);
    o.ambientRed = finiteOr(ambientRed, fallback.ambientRed);
    o.ambientGreen = finiteOr(ambientGreen, fallback.ambientGreen);
    o.ambientBlue = finiteOr(ambientBlue, fallback.ambientBlue);
    if (transition >= 1.0)
        o.transition = kMaxTransition;
    else if (transition < 0)
        o.transition = 0;
    o.gridType = gridType == 1 || gridType == 2 ? gridType : 0;
    o.textScale = textScale > 0 && std::isfinite(textScale) ? textScale : fallback.textScale;
    return o;
}

QSize RenderOptions::globeAreaFor(QSize frameSize) const
{
    return globeAreaPx.isEmpty() ? frameSize : globeAreaPx.boundedTo(frameSize);
}
