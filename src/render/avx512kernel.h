// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef VANDRI_RENDER_AVX512KERNEL_H
#define VANDRI_RENDER_AVX512KERNEL_H

#include "render/lanekernel.h"

/// The lane kernel on AVX-512F, eight lanes a register, for processors that have it
/// (its source is built for AVX-512F; nothing else may call into it).
class Avx512Kernel final : public LaneKernel
{
public:
    int lanes() const override;
    void hits(const HitTerms& terms, double dx0, int count, HitChunk& chunk) const override;
    void shadeHits(const ShadeTerms& surface, const MirrorTerms& mirror, int count, HitChunk& chunk) const override;
    void shade(const ShadeTerms& surface, const ShadeLanes& lanes) const override;

    /// The one instance.
    static const LaneKernel& instance();
};

#endif
