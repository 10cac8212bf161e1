// The grid overlay: dotted parallels and meridians, one pixel per dot.
#include "render/renderer.h"

#include "render/renderer_constants.h"

#include <algorithm>
#include <cmath>

using namespace render;

namespace {
constexpr double kParallelAllowance = 0.01;   // rad above the last parallel
constexpr int kNewGridGain = 3;               // shaded grid: colour tripled
constexpr int kMaxChannel = 255;
constexpr QRgb kWhite = 0xFFFFFFFF;
// The finest grid the pixels can show, at the centre of the disc: lines a
// pixel apart, dots half a pixel apart. Denser settings would only make the
// loops run for hours.
constexpr double kMinLineSpacingPixels = 1.0;
constexpr double kMinDotSpacingPixels = 0.5;
} // namespace

// Parallels first, then meridians; the loop variables advance by repeated
// addition, so the last dots land where the accumulated sums put them.
void Renderer::drawGrid()
{
    const ViewMatrix vm = viewMatrix();
    const double lines = std::max(gridLineSpacing, kMinLineSpacingPixels / screenRadius);
    const double dots = std::max(gridDotSpacing, kMinDotSpacingPixels / screenRadius);
    parallelDotCount = meridianDotCount = 0;
    if (!(lines > 0) || !(dots > 0))
        return;
    const double u = kHalfPi - lines;   // the parallel nearest a pole
    for (double lat = -u; lat <= u + kParallelAllowance; lat += lines)
        for (double lon = -kPi; lon < kPi; lon += dots, ++parallelDotCount)
            plotGridDot(lat, lon, vm);
    for (double lon = -kPi; lon < kPi; lon += lines)
        for (double lat = -u; lat <= u; lat += dots, ++meridianDotCount)
            plotGridDot(lat, lon, vm);
}

void Renderer::getGridDotCounts(long long* parallelDots, long long* meridianDots) const
{
    *parallelDots = parallelDotCount;
    *meridianDots = meridianDotCount;
}

void Renderer::plotGridDot(double lat, double lon, const ViewMatrix& vm)
{
    const double R = globeRadius, F = focalLength, D = viewDistance;
    const int W = offscreenImage->width(), H = offscreenImage->height();
    const SurfacePoint p = surfacePoint(lat, lon, vm);
    const double vx = p.vx, vy = p.vy, vz = p.vz;
    if (vz / R < R / D)
        return;   // behind the horizon
    const int x = static_cast<int>(F * vx / (D - vz)) + W / 2 + shiftX;
    const int y = static_cast<int>(-F * vy / (D - vz)) + H / 2 + shiftY;
    if (x < 0 || x >= W || y < 0 || y >= H)
        return;

    QRgb colour = kWhite;
    if (gridType == 2) {
        const QRgb c = getPixelColor(lon, -lat, (lightX * p.X + lightY * p.Y + lightZ * p.Z) / R);
        colour = qRgb(std::min(qRed(c) * kNewGridGain, kMaxChannel),
                      std::min(qGreen(c) * kNewGridGain, kMaxChannel),
                      std::min(qBlue(c) * kNewGridGain, kMaxChannel));
    }
    reinterpret_cast<QRgb*>(offscreenImage->scanLine(y))[x] = colour;
}
