// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef VANDRI_RENDER_INT32LANES_H
#define VANDRI_RENDER_INT32LANES_H

#include <emmintrin.h>

namespace {

/// Four 32-bit integers in an SSE register: the integer operations that
/// Sse2Lanes (on its low two) and Avx2Lanes share.
struct Int32Lanes {
    using I = __m128i;

    static I set1i(int v) { return _mm_set1_epi32(v); }
    static I addi(I a, I b) { return _mm_add_epi32(a, b); }
    static I subi(I a, I b) { return _mm_sub_epi32(a, b); }
    /// a >> bits, the sign kept.
    static I shiftRightSigned(I a, int bits) { return _mm_srai_epi32(a, bits); }
    static I andi(I a, I b) { return _mm_and_si128(a, b); }
    static I ori(I a, I b) { return _mm_or_si128(a, b); }
    static I shiftRight(I a, int bits) { return _mm_srli_epi32(a, bits); }
    static I shiftLeft(I a, int bits) { return _mm_slli_epi32(a, bits); }
    /// The lanes' bits where each lies in [0, top).
    static int belowMask(I a, int top)
    {
        const I inside = _mm_andnot_si128(_mm_cmplt_epi32(a, _mm_setzero_si128()), _mm_cmplt_epi32(a, _mm_set1_epi32(top)));
        return _mm_movemask_ps(_mm_castsi128_ps(inside));
    }
};

} // namespace

#endif
