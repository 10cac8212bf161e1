// SPDX-License-Identifier: GPL-2.0-or-later
// The grid overlay: dotted parallels and meridians, one pixel per dot.
#include "render/gridoverlay.h"

#include "render/renderer_constants.h"
#include "render/repeatedsum.h"

#include <algorithm>
#include <climits>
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
// Beyond this many dots (a quarter of a second, at some 25 ns a dot) the
// grid visits only the dots inside the projection's shown box, and every
// so many of them where the box still holds more than kMaxBoxDots.
constexpr double kMaxLoopDots = 1e7;
constexpr double kMaxBoxDots = 2e7;

/// The terms of a loop's repeated sum that lie in [lo, hi]: the first of
/// them and the index past the last.
struct TermRange {
    RepeatedSum::Term first;
    long long end;
    long long size() const { return end - first.index; }
};

/// The terms from `from` by `sum` that lie in [lo, hi] (hi at most the
/// loop's last term).
TermRange termsWithin(const RepeatedSum& sum, RepeatedSum::Term from, double lo, double hi)
{
    const RepeatedSum::Term first = sum.advance(from, LLONG_MAX, lo);
    const RepeatedSum::Term past = sum.advance(first, LLONG_MAX, std::nextafter(hi, HUGE_VAL));
    return {first, std::max(past.index, first.index)};
}

/// Every so many lines and dots: the strides that keep `lines` lines of
/// `dots` dots each within `budget` dots, the lines thinned only where more
/// than the budget's root of them remain.
struct Strides {
    long long lines, dots;
};
Strides stridesWithin(long long lines, long long dots, double budget)
{
    if (static_cast<double>(lines) * static_cast<double>(dots) <= budget)
        return {1, 1};
    const double linesKept = std::min(static_cast<double>(lines), std::floor(std::sqrt(budget)));
    const double dotsKept = std::floor(budget / linesKept);
    return {static_cast<long long>(std::ceil(lines / linesKept)), static_cast<long long>(std::ceil(dots / dotsKept))};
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

// The same sums as the loops of draw(), reached in runs (RepeatedSum): the
// dots the box holds, in the same order; the parallels' and the meridians'
// thinned to half of kMaxBoxDots each.
GridOverlay::DotCounts GridOverlay::drawInBox(QImage& frame, const Projection& view, double lines, double dots,
                                              const DotColour& colour)
{
    const Projection::SurfaceBox box = view.shownBox();
    const double u = kHalfPi - lines;
    const RepeatedSum byLines(lines), byDots(dots);
    const RepeatedSum::Term fromSouth{-u, 0}, fromWest{-kPi, 0};
    const double westOfEnd = std::nextafter(kPi, -HUGE_VAL);   // the loops run while lon < pi

    const TermRange parallels = termsWithin(byLines, fromSouth, box.latMinRad, std::min(box.latMaxRad, u + kParallelAllowance));
    const TermRange meridianDots = termsWithin(byDots, fromSouth, box.latMinRad, std::min(box.latMaxRad, u));
    std::vector<TermRange> meridians, parallelDots;
    long long meridianCount = 0, parallelDotCount = 0;
    for (const auto& [lo, hi] : lonIntervals(box)) {
        meridians.push_back(termsWithin(byLines, fromWest, lo, std::min(hi, westOfEnd)));
        parallelDots.push_back(termsWithin(byDots, fromWest, lo, std::min(hi, westOfEnd)));
        meridianCount += meridians.back().size();
        parallelDotCount += parallelDots.back().size();
    }
    const Strides parallelStrides = stridesWithin(parallels.size(), parallelDotCount, kMaxBoxDots / 2);
    const Strides meridianStrides = stridesWithin(meridianCount, meridianDots.size(), kMaxBoxDots / 2);

    DotCounts counts;
    const auto eachTerm = [](const RepeatedSum& sum, const TermRange& range, long long stride, const auto& fn) {
        for (RepeatedSum::Term t = range.first; t.index < range.end; t = sum.advance(t, stride, HUGE_VAL))
            fn(t.value);
    };
    eachTerm(byLines, parallels, parallelStrides.lines, [&](double lat) {
        for (const TermRange& r : parallelDots)
            eachTerm(byDots, r, parallelStrides.dots, [&](double lon) {
                plotDot(frame, view, lat, lon, colour);
                ++counts.parallels;
            });
    });
    for (const TermRange& m : meridians)
        eachTerm(byLines, m, meridianStrides.lines, [&](double lon) {
            eachTerm(byDots, meridianDots, meridianStrides.dots, [&](double lat) {
                plotDot(frame, view, lat, lon, colour);
                ++counts.meridians;
            });
        });
    return counts;
}
