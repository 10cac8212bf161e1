// SPDX-License-Identifier: GPL-2.0-or-later
// Built for its instruction set: it includes nothing but the kernel's own
// headers, so that no inline function of another library is compiled here.
#include "render/avx512kernel.h"

#include "render/avx512lanes.h"
#include "render/laneshading.h"

using Shading = LaneShading<Avx512Lanes>;

int Avx512Kernel::lanes() const
{
    return Avx512Lanes::kCount;
}

void Avx512Kernel::hits(const HitTerms& terms, double dx0, int count, HitChunk& chunk) const
{
    Shading::hits(terms, dx0, count, chunk);
}

void Avx512Kernel::shadeHits(const ShadeTerms& surface, const MirrorTerms& mirror, int count, HitChunk& chunk) const
{
    Shading::shadeHits(surface, mirror, count, chunk);
}

void Avx512Kernel::shade(const ShadeTerms& surface, const ShadeLanes& lanes) const
{
    Shading::shade(surface, lanes);
}

const LaneKernel& Avx512Kernel::instance()
{
    static const Avx512Kernel kernel;
    return kernel;
}
