// MapPyramid's filtered sampling, inline: the frame loop of a frame that
// shows a map smaller than it is reads it for every globe pixel.
//
// Unlike level 0's sampling (MapImage), which follows its own arithmetic to
// the bit, the levels are interpolated in single precision, four channels at
// once: these frames have no other sampling to match, and the filtered
// frame loop costs about what the exact one does.
#ifndef VANDRI_RENDER_MAPPYRAMID_INLINE_H
#define VANDRI_RENDER_MAPPYRAMID_INLINE_H

#include "render/mapimage_inline.h"
#include "render/mappyramid.h"
#include "render/renderer_constants.h"

namespace render::pyramidsampling {

using Texel4 = MapPyramid::Texel4;

/// The largest whole number not above x, for x well inside int's range.
inline int floorToInt(double x)
{
    const int i = static_cast<int>(x);
    return x < i ? i - 1 : i;
}

#ifdef __SSE2__
inline Texel4 unpack(QRgb p)
{
    const __m128i zero = _mm_setzero_si128();
    return _mm_cvtepi32_ps(_mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(p)), zero), zero));
}
inline Texel4 lerp(Texel4 a, Texel4 b, float f)
{
    return _mm_add_ps(a, _mm_mul_ps(_mm_sub_ps(b, a), _mm_set1_ps(f)));
}
/// Blue, green and red of t rounded to whole numbers (t is not negative).
inline void channels(Texel4 t, int* r, int* g, int* b)
{
    constexpr float kRound = 0.5f;
    const __m128i c = _mm_cvttps_epi32(_mm_add_ps(t, _mm_set1_ps(kRound)));
    *b = _mm_cvtsi128_si32(c);
    *g = _mm_cvtsi128_si32(_mm_shuffle_epi32(c, _MM_SHUFFLE(1, 1, 1, 1)));
    *r = _mm_cvtsi128_si32(_mm_shuffle_epi32(c, _MM_SHUFFLE(2, 2, 2, 2)));
}
#else
// The same operations, a channel at a time.
inline Texel4 unpack(QRgb p)
{
    return {{static_cast<float>(qBlue(p)), static_cast<float>(qGreen(p)), static_cast<float>(qRed(p)),
             static_cast<float>(qAlpha(p))}};
}
inline Texel4 lerp(Texel4 a, Texel4 b, float f)
{
    Texel4 out;
    for (int k = 0; k < 4; ++k)
        out.v[k] = a.v[k] + (b.v[k] - a.v[k]) * f;
    return out;
}
inline void channels(Texel4 t, int* r, int* g, int* b)
{
    constexpr float kRound = 0.5f;
    *b = static_cast<int>(t.v[0] + kRound);
    *g = static_cast<int>(t.v[1] + kRound);
    *r = static_cast<int>(t.v[2] + kRound);
}
#endif

} // namespace render::pyramidsampling

[[gnu::always_inline]] inline MapPyramid::Texel4 MapPyramid::sampleLevel(int i, double a, double b) const
{
    using namespace render::pyramidsampling;
    const MapImage& m = levels[static_cast<std::size_t>(i)];
    const Placement& place = placements[static_cast<std::size_t>(i)];
    const double u = a * m.width() + place.offsetU;
    const double v = b * m.height() + place.offsetV;
    int c0 = floorToInt(u);
    const int r = floorToInt(v);
    const float fx = static_cast<float>(u - c0), fy = static_cast<float>(v - r);
    // Columns wrap at the date line (a is inside [0, 1)); rows end at the poles.
    if (c0 < 0)
        c0 += m.width();
    else if (c0 >= m.width())
        c0 -= m.width();
    const int c1 = c0 + 1 < m.width() ? c0 + 1 : 0;
    const int r0 = r < 0 ? 0 : r < m.height() ? r : m.height() - 1;
    const int r1 = r + 1 < 0 ? 0 : r + 1 < m.height() ? r + 1 : m.height() - 1;
    const Texel4 top = lerp(unpack(m.texel(c0, r0)), unpack(m.texel(c1, r0)), fx);
    const Texel4 bottom = lerp(unpack(m.texel(c0, r1)), unpack(m.texel(c1, r1)), fx);
    return lerp(top, bottom, fy);
}

[[gnu::always_inline]] inline void MapPyramid::sampleFiltered(double lon, double row, double lod, int* r, int* g, int* b) const
{
    using namespace render::pyramidsampling;
    if (!(lod > 0)) {
        levels.front().sampleLinear(lon, row, r, g, b);
        return;
    }
    constexpr double kHalfTurn = 0.5;
    double a = lon / render::kTwoPi + kHalfTurn;   // kPi / kTwoPi is exactly 1/2
    a -= floorToInt(a);
    const double v = (row + render::kHalfPi) / render::kPi;
    const int last = levelCount() - 1;
    if (lod >= last) {
        channels(sampleLevel(last, a, v), r, g, b);
        return;
    }
    const int level = static_cast<int>(lod);
    channels(lerp(sampleLevel(level, a, v), sampleLevel(level + 1, a, v), static_cast<float>(lod - level)), r, g, b);
}

#endif
