// The grid overlay: dotted parallels and meridians, one pixel per dot.
#include "render/gridoverlay.h"

#include "render/renderer_constants.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>
#include <vector>

using namespace render;

namespace {
constexpr double kParallelAllowance = 0.01;   // rad above the last parallel
// The finest grid the pixels can show, at the centre of the disc: lines a
// pixel apart, dots half a pixel apart. Denser settings would only make the
// loops run for hours.
constexpr double kMinLineSpacingPixels = 1.0;
constexpr double kMinDotSpacingPixels = 0.5;
// Beyond this many dots the loops would take seconds: the grid then visits
// only the lines and dots inside the projection's shown box, and every
// stride-th of them where the box still holds more than kMaxBoxDots.
constexpr double kMaxLoopDots = 5e7;
constexpr double kMaxBoxDots = 2e7;

/// A range of indices k of the dots (or lines) at first + k * spacing.
struct IndexRange {
    long long first, last;   // inclusive; empty where last < first
    long long size() const { return last < first ? 0 : last - first + 1; }
};

/// The indices k in [0, count) with from + k * spacing in [lo, hi].
IndexRange indicesWithin(double from, double spacing, long long count, double lo, double hi)
{
    const double first = std::max(0.0, std::ceil((lo - from) / spacing));
    const double last = std::min(static_cast<double>(count - 1), std::floor((hi - from) / spacing));
    if (!(first <= last))
        return {0, -1};
    return {static_cast<long long>(first), static_cast<long long>(last)};
}

/// The longitude intervals in [-pi, pi) of the box's arc, west to east.
std::vector<std::pair<double, double>> lonIntervals(const Projection::SurfaceBox& box)
{
    if (!(box.lonHalfWidthRad < kPi))
        return {{-kPi, kPi}};
    double lo = box.lonCentreRad - box.lonHalfWidthRad;
    lo -= kTwoPi * std::floor((lo + kPi) / kTwoPi);
    const double hi = lo + 2 * box.lonHalfWidthRad;
    if (hi < kPi)
        return {{lo, hi}};
    return {{-kPi, hi - kTwoPi}, {lo, kPi}};
}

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
    const double loopDots = ((2 * u + kParallelAllowance) / lines + 1) * (kTwoPi / dots + 1)
                            + (kTwoPi / lines + 1) * (2 * u / dots + 1);
    if (!(loopDots <= kMaxLoopDots))
        return drawInBox(frame, view, lines, dots, colour);
    for (double lat = -u; lat <= u + kParallelAllowance; lat += lines)
        for (double lon = -kPi; lon < kPi; lon += dots, ++counts.parallels)
            plotDot(frame, view, lat, lon, colour);
    for (double lon = -kPi; lon < kPi; lon += lines)
        for (double lat = -u; lat <= u; lat += dots, ++counts.meridians)
            plotDot(frame, view, lat, lon, colour);
    return counts;
}

// The dots at the same places, each computed from its index; the lines and
// dots of each kind thinned alike to stay within kMaxBoxDots.
GridOverlay::DotCounts GridOverlay::drawInBox(QImage& frame, const Projection& view, double lines, double dots,
                                              const DotColour& colour)
{
    const Projection::SurfaceBox box = view.shownBox();
    const std::vector<std::pair<double, double>> lons = lonIntervals(box);
    const double u = kHalfPi - lines;
    const long long parallels = static_cast<long long>(std::floor((2 * u + kParallelAllowance) / lines)) + 1;
    const long long meridians = static_cast<long long>(std::ceil(kTwoPi / lines));
    const long long parallelDots = static_cast<long long>(std::ceil(kTwoPi / dots));
    const long long meridianDots = static_cast<long long>(std::floor(2 * u / dots)) + 1;

    const IndexRange latLines = indicesWithin(-u, lines, parallels, box.latMinRad, box.latMaxRad);
    const IndexRange latDots = indicesWithin(-u, dots, meridianDots, box.latMinRad, std::min(box.latMaxRad, u));
    std::vector<IndexRange> lonLines, lonDots;
    long long lonLineCount = 0, lonDotCount = 0;
    for (const auto& [lo, hi] : lons) {
        lonLines.push_back(indicesWithin(-kPi, lines, meridians, lo, hi));
        lonDots.push_back(indicesWithin(-kPi, dots, parallelDots, lo, hi));
        lonLineCount += lonLines.back().size();
        lonDotCount += lonDots.back().size();
    }
    const double boxDots = static_cast<double>(latLines.size()) * lonDotCount
                           + static_cast<double>(lonLineCount) * latDots.size();
    const long long stride = boxDots > kMaxBoxDots ? static_cast<long long>(std::ceil(std::sqrt(boxDots / kMaxBoxDots))) : 1;

    DotCounts counts;
    for (long long i = latLines.first; i <= latLines.last; i += stride) {
        const double lat = -u + static_cast<double>(i) * lines;
        for (const IndexRange& r : lonDots)
            for (long long j = r.first; j <= r.last; j += stride, ++counts.parallels)
                plotDot(frame, view, lat, -kPi + static_cast<double>(j) * dots, colour);
    }
    for (const IndexRange& r : lonLines)
        for (long long i = r.first; i <= r.last; i += stride) {
            const double lon = -kPi + static_cast<double>(i) * lines;
            for (long long j = latDots.first; j <= latDots.last; j += stride, ++counts.meridians)
                plotDot(frame, view, -u + static_cast<double>(j) * dots, lon, colour);
        }
    return counts;
}
