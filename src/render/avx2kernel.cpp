// SPDX-License-Identifier: GPL-2.0-or-later
// Built for its instruction set: it includes nothing but the kernel's own
// headers, so that no inline function of another library is compiled here.
#include "render/avx2kernel.h"

#include "render/avx2lanes.h"
#include "render/laneshading.h"

using Shading = LaneShading<Avx2Lanes>;

int Avx2Kernel::lanes() const
{
    return Avx2Lanes::kCount;
}

void Avx2Kernel::hits(const HitTerms& terms, double dx0, int count, HitChunk& chunk) const
{
    Shading::hits(terms, dx0, count, chunk);
}

void Avx2Kernel::shadeHits(const ShadeTerms& surface, const MirrorTerms& mirror, int count, HitChunk& chunk) const
{
    Shading::shadeHits(surface, mirror, count, chunk);
}

void Avx2Kernel::shade(const ShadeTerms& surface, const ShadeLanes& lanes) const
{
    Shading::shade(surface, lanes);
}

const LaneKernel& Avx2Kernel::instance()
{
    static const Avx2Kernel kernel;
    return kernel;
}
