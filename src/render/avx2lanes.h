// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef VANDRI_RENDER_AVX2LANES_H
#define VANDRI_RENDER_AVX2LANES_H

#include "render/int32lanes.h"
#include "render/lanekernel.h"

#include <immintrin.h>

#include <cstdint>

#ifndef __AVX2__
#error "avx2lanes.h belongs to a source built for AVX2"
#endif

namespace {

/// Four lanes of doubles in an AVX register, and their 32-bit integers in
/// an SSE register: the operations of Sse2Lanes on twice the lanes. Only
/// the AVX2 kernel's source, built for AVX2, includes this.
struct Avx2Lanes : Int32Lanes {
    static constexpr int kCount = 4;
    static constexpr int kAllMask = 0xF;
    using D = __m256d;
    using M = D;   // a comparison's lanes: all ones where it holds

    static D set1(double v) { return _mm256_set1_pd(v); }
    static D iota(double dx0) { return _mm256_set_pd(dx0 + 3, dx0 + 2, dx0 + 1, dx0); }
    static D load(const double* p) { return _mm256_load_pd(p); }
    static void store(double* p, D v) { _mm256_store_pd(p, v); }
    static D add(D a, D b) { return _mm256_add_pd(a, b); }
    static D sub(D a, D b) { return _mm256_sub_pd(a, b); }
    static D mul(D a, D b) { return _mm256_mul_pd(a, b); }
    static D div(D a, D b) { return _mm256_div_pd(a, b); }
    static D sqrt(D a) { return _mm256_sqrt_pd(a); }
    static D negate(D a) { return _mm256_xor_pd(a, _mm256_set1_pd(-0.0)); }
    static D min(D a, D b) { return _mm256_min_pd(a, b); }

    // Ordered, quiet comparisons: those of the scalar code.
    static D gt(D a, D b) { return _mm256_cmp_pd(a, b, _CMP_GT_OQ); }
    static D ge(D a, D b) { return _mm256_cmp_pd(a, b, _CMP_GE_OQ); }
    static D lt(D a, D b) { return _mm256_cmp_pd(a, b, _CMP_LT_OQ); }
    static D both(D a, D b) { return _mm256_and_pd(a, b); }
    static D either(D a, D b) { return _mm256_or_pd(a, b); }
    static D butNot(D a, D b) { return _mm256_andnot_pd(b, a); }
    static D select(D mask, D a, D b) { return _mm256_blendv_pd(b, a, mask); }
    static int mask(D m) { return _mm256_movemask_pd(m); }
    static M noLane() { return _mm256_setzero_pd(); }
    static D everyLane() { return _mm256_castsi256_pd(_mm256_set1_epi32(-1)); }

    static I truncate(D v) { return _mm256_cvttpd_epi32(v); }
    static D toDouble(I v) { return _mm256_cvtepi32_pd(v); }
    static D roundToFloat(D v) { return _mm256_cvtps_pd(_mm256_cvtpd_ps(v)); }
    static I truncateAsFloat(D v) { return _mm_cvttps_epi32(_mm256_cvtpd_ps(v)); }

    /// The byte at bit `shift` (0, 8, 16, 24) of each lane, moved by one shuffle.
    static I byteAt(I a, int shift)
    {
        const char b = static_cast<char>(shift / 8);
        constexpr char z = static_cast<char>(0x80);   // a zero byte
        return _mm_shuffle_epi8(a, _mm_setr_epi8(b, z, z, z, static_cast<char>(b + 4), z, z, z, static_cast<char>(b + 8),
                                                 z, z, z, static_cast<char>(b + 12), z, z, z));
    }
    /// a * b of lanes whose product fits 16 bits.
    static I mulSmall(I a, I b) { return _mm_mullo_epi32(a, b); }
    /// Whether every lane lies in [0, top).
    static bool allBelow(I a, int top) { return belowMask(a, top) == kAllMask; }
    static void storei(std::int32_t* p, I v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }
    static I loadi(const std::int32_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
    static void storeu32(std::uint32_t* p, I v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }

    /// The pixels at rows `rows` and columns `cols` of `map`, whose pixel
    /// count fits an int (checked where the terms are made).
    static I texels(const LaneKernel::Texels& map, I rows, I cols)
    {
        const I index = _mm_add_epi32(_mm_mullo_epi32(rows, _mm_set1_epi32(map.perLine)), cols);
        const std::uint32_t* const p = map.pixels;
        return _mm_setr_epi32(static_cast<int>(p[_mm_cvtsi128_si32(index)]), static_cast<int>(p[_mm_extract_epi32(index, 1)]),
                              static_cast<int>(p[_mm_extract_epi32(index, 2)]), static_cast<int>(p[_mm_extract_epi32(index, 3)]));
    }
};

} // namespace

#endif
