// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef VANDRI_RENDER_AVX512LANES_H
#define VANDRI_RENDER_AVX512LANES_H

#include "render/lanekernel.h"

#include <immintrin.h>

#include <cstdint>

#ifndef __AVX512F__
#error "avx512lanes.h belongs to a source built for AVX-512"
#endif

namespace {

/// Eight lanes of doubles in an AVX-512 register, their 32-bit integers in
/// an AVX register and their comparisons in a mask register: the operations
/// of Sse2Lanes on four times the lanes. Only the AVX-512 kernel's source,
/// built for AVX-512F, includes this.
struct Avx512Lanes {
    static constexpr int kCount = 8;
    // One bit a lane, lane 0 lowest: what mask() returns when a comparison holds in all eight
    // lanes.
    static constexpr int kAllMask = 0xFF;
    using D = __m512d;
    using I = __m256i;
    using M = __mmask8;   // a bit a lane: set where a comparison holds

    static D set1(double v) { return _mm512_set1_pd(v); }
    static D iota(double dx0)
    {
        // The intrinsic takes its highest lane first, so the reversed list puts dx0 in lane 0 and
        // dx0 + k in lane k: iota(10) stores as 10, 11 ... 17.
        return _mm512_set_pd(dx0 + 7, dx0 + 6, dx0 + 5, dx0 + 4, dx0 + 3, dx0 + 2, dx0 + 1, dx0);
    }
    static D load(const double* p) { return _mm512_loadu_pd(p); }
    static void store(double* p, D v) { _mm512_storeu_pd(p, v); }
    static D add(D a, D b) { return _mm512_add_pd(a, b); }
    static D sub(D a, D b) { return _mm512_sub_pd(a, b); }
    static D mul(D a, D b) { return _mm512_mul_pd(a, b); }
    static D div(D a, D b) { return _mm512_div_pd(a, b); }
    static D sqrt(D a) { return _mm512_sqrt_pd(a); }
    static D negate(D a)
    {
        // Flips only the sign bit, so 0 becomes -0, which 0 - a would not give. The xor is done on
        // integers because the one on doubles needs AVX-512DQ, beyond AVX-512F.
        return _mm512_castsi512_pd(_mm512_xor_si512(_mm512_castpd_si512(a), _mm512_set1_epi64(INT64_MIN)));
    }
    // Where either value is NaN the result is b, so the order of the arguments matters.
    static D min(D a, D b) { return _mm512_min_pd(a, b); }

    // Ordered comparisons: a lane with a NaN gives 0 in gt, ge and lt alike, so the complement of
    // lt is not ge there.
    static M gt(D a, D b) { return _mm512_cmp_pd_mask(a, b, _CMP_GT_OQ); }
    static M ge(D a, D b) { return _mm512_cmp_pd_mask(a, b, _CMP_GE_OQ); }
    static M lt(D a, D b) { return _mm512_cmp_pd_mask(a, b, _CMP_LT_OQ); }
    static M both(M a, M b) { return static_cast<M>(a & b); }
    static M either(M a, M b) { return static_cast<M>(a | b); }
    static M butNot(M a, M b) { return static_cast<M>(a & ~b); }
    // The blend takes its last operand where the bit is set, hence b before a: a set bit selects
    // a.
    static D select(M mask, D a, D b) { return _mm512_mask_blend_pd(mask, b, a); }
    static int mask(M m) { return m; }
    static M noLane() { return 0; }
    static M everyLane() { return kAllMask; }

    // Rounds toward zero; NaN or a value beyond 32 bits gives INT_MIN, which allBelow() rejects as
    // negative.
    static I truncate(D v) { return _mm512_cvttpd_epi32(v); }
    static D toDouble(I v) { return _mm512_cvtepi32_pd(v); }
    static D roundToFloat(D v) { return _mm512_cvtps_pd(_mm512_cvtpd_ps(v)); }
    // Rounding to float comes first and can carry over a whole number: 2.99999999 becomes 3 here,
    // but 2 in truncate().
    static I truncateAsFloat(D v) { return _mm256_cvttps_epi32(_mm512_cvtpd_ps(v)); }

    static I set1i(int v) { return _mm256_set1_epi32(v); }
    static I addi(I a, I b) { return _mm256_add_epi32(a, b); }
    static I subi(I a, I b) { return _mm256_sub_epi32(a, b); }
    // Copies the sign bit in, so it rounds down: -5 by 1 gives -3. shiftRight() brings in zeros
    // instead.
    static I shiftRightSigned(I a, int bits) { return _mm256_srai_epi32(a, bits); }
    static I mulSmall(I a, I b) { return _mm256_mullo_epi32(a, b); }
    static I andi(I a, I b) { return _mm256_and_si256(a, b); }
    static I ori(I a, I b) { return _mm256_or_si256(a, b); }
    static I shiftRight(I a, int bits) { return _mm256_srli_epi32(a, bits); }
    static I shiftLeft(I a, int bits) { return _mm256_slli_epi32(a, bits); }
    // Moves the byte at bit `shift` of each lane to the bottom and clears the rest; shift must be
    // 0, 8, 16 or 24. With 16, 0x11223344 gives 0x22.
    static I byteAt(I a, int shift)
    {
        const char b = static_cast<char>(shift / 8);
        // An index with its top bit set makes the shuffle write a zero byte.
        constexpr char z = static_cast<char>(0x80);
        const char b4 = static_cast<char>(b + 4), b8 = static_cast<char>(b + 8), b12 = static_cast<char>(b + 12);
        // The shuffle works within each 128-bit half, so both halves get the same sixteen indices.
        return _mm256_shuffle_epi8(a, _mm256_setr_epi8(b, z, z, z, b4, z, z, z, b8, z, z, z, b12, z, z, z,
                                                       b, z, z, z, b4, z, z, z, b8, z, z, z, b12, z, z, z));
    }
    // True only if 0 <= a < top holds in all eight lanes, by signed comparison.
    static bool allBelow(I a, int top)
    {
        // andnot inverts its first operand: not (0 > a), and top > a.
        const I inside = _mm256_andnot_si256(_mm256_cmpgt_epi32(_mm256_setzero_si256(), a),
                                             _mm256_cmpgt_epi32(_mm256_set1_epi32(top), a));
        return _mm256_movemask_ps(_mm256_castsi256_ps(inside)) == kAllMask;
    }
    static void storei(std::int32_t* p, I v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v); }
    static I loadi(const std::int32_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
    static void storeu32(std::uint32_t* p, I v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v); }

    static I texels(const LaneKernel::Texels& map, I rows, I cols)
    {
        const I index = _mm256_add_epi32(_mm256_mullo_epi32(rows, _mm256_set1_epi32(map.perLine)), cols);
        // The aligned store below needs this 32-byte alignment.
        alignas(32) std::int32_t at[kCount];
        _mm256_store_si256(reinterpret_cast<__m256i*>(at), index);
        const std::uint32_t* const p = map.pixels;
        // One scalar read a lane. All eight are read, so even a lane whose result is dropped later
        // needs a row and column inside the map.
        const auto texel = [&](int k) { return static_cast<int>(p[at[k]]); };
        return _mm256_setr_epi32(texel(0), texel(1), texel(2), texel(3), texel(4), texel(5), texel(6), texel(7));
    }
};

} // namespace

#endif
