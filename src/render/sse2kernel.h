// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef VANDRI_RENDER_SSE2KERNEL_H
#define VANDRI_RENDER_SSE2KERNEL_H

#include "render/lanekernel.h"

/// The lane kernel on SSE2, two lanes a register: every x86-64 processor has it.
class Sse2Kernel final : public LaneKernel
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
