// MapPyramid's filtered sampling, inline: the frame loop of a frame that
// shows a map smaller than it is reads it for every globe pixel.
#ifndef VANDRI_RENDER_MAPPYRAMID_INLINE_H
#define VANDRI_RENDER_MAPPYRAMID_INLINE_H

#include "render/mapimage_inline.h"
#include "render/mappyramid.h"
#include "render/renderer_constants.h"

#include <cmath>

inline void MapPyramid::sampleLevel(int i, double a, double b, double rgb[3]) const
{
    const MapImage& m = levels[static_cast<std::size_t>(i)];
    const Placement& place = placements[static_cast<std::size_t>(i)];
    const double u = a * m.width() + place.offsetU;
    const double v = b * m.height() + place.offsetV;
    const double cu = std::floor(u), cv = std::floor(v);
    const double fx = u - cu, fy = v - cv;
    // Columns wrap at the date line; rows end at the poles.
    const int c0 = render::mapsampling::wrapIndex(static_cast<int>(cu), m.width());
    const int c1 = render::mapsampling::nextIndex(c0, m.width());
    int r0 = static_cast<int>(cv), r1 = r0 + 1;
    if (r0 < 0)
        r0 = r1 = 0;
    else if (r1 >= m.height())
        r0 = r1 = m.height() - 1;
    const QRgb p00 = m.texel(c0, r0), p01 = m.texel(c1, r0);
    const QRgb p10 = m.texel(c0, r1), p11 = m.texel(c1, r1);
    const auto lerp = [fx, fy](int q00, int q01, int q10, int q11) {
        const double top = q00 + (q01 - q00) * fx;
        const double bottom = q10 + (q11 - q10) * fx;
        return top + (bottom - top) * fy;
    };
    rgb[0] = lerp(qRed(p00), qRed(p01), qRed(p10), qRed(p11));
    rgb[1] = lerp(qGreen(p00), qGreen(p01), qGreen(p10), qGreen(p11));
    rgb[2] = lerp(qBlue(p00), qBlue(p01), qBlue(p10), qBlue(p11));
}

inline void MapPyramid::sampleFiltered(double lon, double row, double lod, int* r, int* g, int* b) const
{
    if (!(lod > 0)) {
        levels.front().sampleLinear(lon, row, r, g, b);
        return;
    }
    constexpr double kRound = 0.5;
    const double a = lon / render::kTwoPi + kRound;   // kPi / kTwoPi is exactly 1/2
    const double v = (row + render::kHalfPi) / render::kPi;
    const int last = levelCount() - 1;
    double rgb[3];
    if (lod >= last) {
        sampleLevel(last, a, v, rgb);
    } else {
        const int level = static_cast<int>(lod);
        const double f = lod - level;
        double finer[3], coarser[3];
        sampleLevel(level, a, v, finer);
        sampleLevel(level + 1, a, v, coarser);
        for (int k = 0; k < 3; ++k)
            rgb[k] = finer[k] + (coarser[k] - finer[k]) * f;
    }
    *r = static_cast<int>(rgb[0] + kRound);
    *g = static_cast<int>(rgb[1] + kRound);
    *b = static_cast<int>(rgb[2] + kRound);
}

#endif
