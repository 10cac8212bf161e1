// SPDX-License-Identifier: GPL-2.0-or-later
// MapPyramid's filtered sampling, inline: the frame loop of a frame that
// shows a map smaller than it is reads it for every globe pixel.
//
// Unlike level 0's exact sampling (MapImage), which follows its own
// arithmetic to the bit, the two levels of a pixel are interpolated together
// in fixed point, 1/128 steps for the weights, eight 16-bit lanes at once:
// these frames have no other sampling to match, and the filtered frame loop
// costs little more than the exact one.
#ifndef VANDRI_MAPS_MAPPYRAMID_INLINE_H
#define VANDRI_MAPS_MAPPYRAMID_INLINE_H

#include "maps/mapimage_inline.h"
#include "maps/mappyramid.h"
#include "maps/mapconstants.h"

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace maps::pyramidsampling {


/// The largest whole number not above x, for x well inside int's range.
inline int floorToInt(double x)
{
    const int i = static_cast<int>(x);
    return x < i ? i - 1 : i;
}

/// A fraction in [0, 1] as a weight in [0, kWeightOne], rounded.
inline int weightOf(double f) { return static_cast<int>(f * kWeightOne + 0.5); }

#ifdef __SSE2__
/// Blue, green, red, alpha of `low` and then of `high`, 16 bits a channel.
inline __m128i lanes(QRgb low, QRgb high)
{
    return _mm_unpacklo_epi8(
        _mm_unpacklo_epi32(_mm_cvtsi32_si128(static_cast<int>(low)), _mm_cvtsi32_si128(static_cast<int>(high))),
        _mm_setzero_si128());
}
/// a + (b - a) w / kWeightOne per lane, rounded; w in [0, kWeightOne].
inline __m128i lerp(__m128i a, __m128i b, __m128i w)
{
    const __m128i scaled = _mm_add_epi16(_mm_mullo_epi16(_mm_sub_epi16(b, a), w), _mm_set1_epi16(kWeightRound));
    return _mm_add_epi16(a, _mm_srai_epi16(scaled, kWeightBits));
}
/// The weight `low` in the low four lanes and `high` in the high four.
inline __m128i weights(int low, int high)
{
    return _mm_unpacklo_epi64(_mm_set1_epi16(static_cast<short>(low)), _mm_set1_epi16(static_cast<short>(high)));
}
#endif

} // namespace maps::pyramidsampling

inline MapPyramid::Taps MapPyramid::tapsOf(int i, double a, double b) const
{
    namespace sampling = maps::pyramidsampling;
    const MapImage& m = levels[static_cast<std::size_t>(i)];
    const Placement& place = placements[static_cast<std::size_t>(i)];
    const double u = a * m.width() + place.offsetU;
    const double v = b * m.height() + place.offsetV;
    Taps t;
    t.c0 = sampling::floorToInt(u);
    const int r = sampling::floorToInt(v);
    t.wx = sampling::weightOf(u - t.c0);
    t.wy = sampling::weightOf(v - r);
    // Columns wrap at the date line (a is inside [0, 1)); rows end at the poles.
    if (t.c0 < 0)
        t.c0 += m.width();
    else if (t.c0 >= m.width())
        t.c0 -= m.width();
    t.c1 = t.c0 + 1 < m.width() ? t.c0 + 1 : 0;
    t.r0 = r < 0 ? 0 : r < m.height() ? r : m.height() - 1;
    t.r1 = r + 1 < 0 ? 0 : r + 1 < m.height() ? r + 1 : m.height() - 1;
    return t;
}

[[gnu::always_inline]] inline QRgb MapPyramid::sampleLevels(int fine, int coarse, double a, double b,
                                                             int weight) const
{
    namespace sampling = maps::pyramidsampling;
    const MapImage& f = levels[static_cast<std::size_t>(fine)];
    const MapImage& c = levels[static_cast<std::size_t>(coarse)];
    const Taps tf = tapsOf(fine, a, b), tc = tapsOf(coarse, a, b);
#ifdef __SSE2__
    // Both levels at once: the fine level in the low sampling::lanes, the coarse one
    // in the high sampling::lanes.
    const __m128i top = sampling::lerp(sampling::lanes(f.texel(tf.c0, tf.r0), c.texel(tc.c0, tc.r0)),
                             sampling::lanes(f.texel(tf.c1, tf.r0), c.texel(tc.c1, tc.r0)), sampling::weights(tf.wx, tc.wx));
    const __m128i bottom = sampling::lerp(sampling::lanes(f.texel(tf.c0, tf.r1), c.texel(tc.c0, tc.r1)),
                                sampling::lanes(f.texel(tf.c1, tf.r1), c.texel(tc.c1, tc.r1)), sampling::weights(tf.wx, tc.wx));
    const __m128i both = sampling::lerp(top, bottom, sampling::weights(tf.wy, tc.wy));
    const __m128i mixed = sampling::lerp(both, _mm_unpackhi_epi64(both, both), _mm_set1_epi16(static_cast<short>(weight)));
    return static_cast<QRgb>(_mm_cvtsi128_si32(_mm_packus_epi16(mixed, mixed)));
#else
    // The same arithmetic a channel at a time.
    const auto lerp = [](int x, int y, int w) { return x + (((y - x) * w + sampling::kWeightRound) >> sampling::kWeightBits); };
    const auto bilinear = [&](const MapImage& m, const Taps& t, int shift) {
        const auto channel = [shift](QRgb p) { return static_cast<int>((p >> shift) & 0xFF); };
        const int top = lerp(channel(m.texel(t.c0, t.r0)), channel(m.texel(t.c1, t.r0)), t.wx);
        const int bottom = lerp(channel(m.texel(t.c0, t.r1)), channel(m.texel(t.c1, t.r1)), t.wx);
        return lerp(top, bottom, t.wy);
    };
    QRgb out = 0;
    for (int shift = 0; shift < 32; shift += 8)
        out |= static_cast<QRgb>(lerp(bilinear(f, tf, shift), bilinear(c, tc, shift), weight)) << shift;
    return out;
#endif
}

[[gnu::always_inline]] inline void MapPyramid::sampleFiltered(double lon, double row, double lod, int* r, int* g,
                                                               int* b) const
{
    namespace sampling = maps::pyramidsampling;
    if (!(lod > 0)) {
        levels.front().sampleLinear(lon, row, r, g, b);
        return;
    }
    constexpr double kHalfTurn = 0.5;
    double a = lon / maps::kTwoPi + kHalfTurn;   // kPi / kTwoPi is exactly 1/2
    a -= sampling::floorToInt(a);
    const double v = (row + maps::kHalfPi) / maps::kPi;
    const int last = levelCount() - 1;
    QRgb p;
    if (lod >= last) {
        p = sampleLevels(last, last, a, v, 0);
    } else {
        const int level = static_cast<int>(lod);
        p = sampleLevels(level, level + 1, a, v, sampling::weightOf(lod - level));
    }
    *r = qRed(p);
    *g = qGreen(p);
    *b = qBlue(p);
}

#endif
