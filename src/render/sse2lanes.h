// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef VANDRI_RENDER_SSE2LANES_H
#define VANDRI_RENDER_SSE2LANES_H

#include "render/int32lanes.h"
#include "render/lanekernel.h"

#include <emmintrin.h>

#include <cstdint>

namespace {

/// Two lanes of doubles in an SSE2 register, and their 32-bit integers in
/// the low half of another: the operations the lane kernels are written
/// in. SSE2 rounds every double operation as scalar code on x86-64 does.
struct Sse2Lanes : Int32Lanes {
    static constexpr int kCount = 2;
    static constexpr int kAllMask = 0x3;   // movemask of every lane
    using D = __m128d;
    using M = D;   // a comparison's lanes: all ones where it holds

    static D set1(double v) { return _mm_set1_pd(v); }
    /// dx0, dx0 + 1: consecutive columns.
    static D iota(double dx0) { return _mm_set_pd(dx0 + 1, dx0); }
    static D load(const double* p) { return _mm_load_pd(p); }
    static void store(double* p, D v) { _mm_store_pd(p, v); }
    static D add(D a, D b) { return _mm_add_pd(a, b); }
    static D sub(D a, D b) { return _mm_sub_pd(a, b); }
    static D mul(D a, D b) { return _mm_mul_pd(a, b); }
    static D div(D a, D b) { return _mm_div_pd(a, b); }
    static D sqrt(D a) { return _mm_sqrt_pd(a); }
    static D negate(D a) { return _mm_xor_pd(a, _mm_set1_pd(-0.0)); }
    /// min(a, b) as (a < b ? a : b), the second when either is not a number.
    static D min(D a, D b) { return _mm_min_pd(a, b); }

    // Comparisons give all-ones lanes where they hold; not-a-number holds none.
    static D gt(D a, D b) { return _mm_cmpgt_pd(a, b); }
    static D ge(D a, D b) { return _mm_cmpge_pd(a, b); }
    static D lt(D a, D b) { return _mm_cmplt_pd(a, b); }
    static D both(D a, D b) { return _mm_and_pd(a, b); }
    static D either(D a, D b) { return _mm_or_pd(a, b); }
    /// a and not b.
    static D butNot(D a, D b) { return _mm_andnot_pd(b, a); }
    static D select(D mask, D a, D b) { return _mm_or_pd(_mm_and_pd(mask, a), _mm_andnot_pd(mask, b)); }
    static int mask(D m) { return _mm_movemask_pd(m); }
    static M noLane() { return _mm_setzero_pd(); }
    static D everyLane() { return _mm_castsi128_pd(_mm_set1_epi32(-1)); }

    /// static_cast<int> of each lane.
    static I truncate(D v) { return _mm_cvttpd_epi32(v); }
    static D toDouble(I v) { return _mm_cvtepi32_pd(v); }
    /// static_cast<float> of each lane, as a double again.
    static D roundToFloat(D v) { return _mm_cvtps_pd(_mm_cvtpd_ps(v)); }
    /// static_cast<int>(static_cast<float>(v)) of each lane.
    static I truncateAsFloat(D v) { return _mm_cvttps_epi32(_mm_cvtpd_ps(v)); }

    /// The byte at bit `shift` (0, 8, 16, 24) of each lane.
    static I byteAt(I a, int shift) { return _mm_and_si128(_mm_srli_epi32(a, shift), _mm_set1_epi32(0xFF)); }
    /// a * b of lanes whose product fits 16 bits (SSE2 multiplies 16-bit
    /// halves only: the low half's product, sign-extended).
    static I mulSmall(I a, I b) { return _mm_srai_epi32(_mm_slli_epi32(_mm_mullo_epi16(a, b), 16), 16); }
    /// Whether every lane lies in [0, top).
    static bool allBelow(I a, int top) { return (belowMask(a, top) & kAllMask) == kAllMask; }
    static void storei(std::int32_t* p, I v) { _mm_storel_epi64(reinterpret_cast<__m128i*>(p), v); }
    static I loadi(const std::int32_t* p) { return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)); }
    static void storeu32(std::uint32_t* p, I v) { _mm_storel_epi64(reinterpret_cast<__m128i*>(p), v); }

    /// The pixels at rows `rows` and columns `cols` of `map`.
    static I texels(const LaneKernel::Texels& map, I rows, I cols)
    {
        const std::uint32_t* const p = map.pixels;
        const std::int64_t perLine = map.perLine;
        const int r0 = _mm_cvtsi128_si32(rows), c0 = _mm_cvtsi128_si32(cols);
        const int r1 = _mm_cvtsi128_si32(_mm_shuffle_epi32(rows, 1)), c1 = _mm_cvtsi128_si32(_mm_shuffle_epi32(cols, 1));
        return _mm_setr_epi32(static_cast<int>(p[r0 * perLine + c0]), static_cast<int>(p[r1 * perLine + c1]), 0, 0);
    }
};

} // namespace

#endif
