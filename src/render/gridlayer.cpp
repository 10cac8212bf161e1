// SPDX-License-Identifier: GPL-2.0-or-later
#include "render/gridlayer.h"

#include "render/frame.h"
#include "render/surface_inline.h"

#include <algorithm>

namespace {
constexpr QRgb kWhite = 0xFFFFFFFF;
constexpr int kShadedGridGain = 3;    // shaded grid: the surface's colour tripled
constexpr int kMaxChannel = 255;
constexpr int kShadedGrid = 2;        // RenderOptions::gridType
} // namespace

void GridLayer::draw(Frame& frame)
{
    if (frame.options.gridType == 0)
        return;
    grid.setLinesPerQuarter(frame.options.gridLinesPerQuarter);
    grid.setDotsPerCircle(frame.options.gridDotsPerCircle);
    GridOverlay::DotColour colour = [](double, double, const SurfacePixel&) { return kWhite; };
    if (frame.options.gridType == kShadedGrid) {
        const Surface& surface = frame.surface;
        colour = [&surface](double latRad, double lonRad, const SurfacePixel& p) {
            const QRgb c = surface.shade(lonRad, -latRad, surface.sunCosine(p.X, p.Y, p.Z));
            return qRgb(std::min(qRed(c) * kShadedGridGain, kMaxChannel),
                        std::min(qGreen(c) * kShadedGridGain, kMaxChannel),
                        std::min(qBlue(c) * kShadedGridGain, kMaxChannel));
        };
    }
    grid.draw(frame.image, frame.projection, frame.projection.radiusPx(), colour);
}
