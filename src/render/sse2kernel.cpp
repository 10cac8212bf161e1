// SPDX-License-Identifier: GPL-2.0-or-later
// Built for its instruction set: it includes nothing but the kernel's own
// headers, so that no inline function of another library is compiled here.
#include "render/sse2kernel.h"

#include "render/sse2lanes.h"
#include "render/laneshading.h"

using Shading = LaneShading<Sse2Lanes>;

int Sse2Kernel::lanes() const
{
    return Sse2Lanes::kCount;
}

void Sse2Kernel::hits(const HitTerms& terms, double dx0, int count, HitChunk& chunk) const
{
    Shading::hits(terms, dx0, count, chunk);
}

void Sse2Kernel::shadeHits(const ShadeTerms& surface, const MirrorTerms& mirror, int count, HitChunk& chunk) const
{
    Shading::shadeHits(surface, mirror, count, chunk);
}

void Sse2Kernel::shade(const ShadeTerms& surface, const ShadeLanes& lanes) const
{
    Shading::shade(surface, lanes);
}

const LaneKernel& Sse2Kernel::instance()
{
    static const Sse2Kernel kernel;
    return kernel;
}
