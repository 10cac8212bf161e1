// SPDX-License-Identifier: GPL-2.0-or-later
// LaneKernel::avx512(): the lane kernel on AVX-512F, eight lanes a register.
// This source alone is built for AVX-512F and runs only where the processor
// has it: it includes nothing but the kernel's own headers, so that no
// inline function of another library is compiled here.
#include "render/lanekernel.h"

#include "render/avx512lanes.h"
#include "render/laneshading.h"

const LaneKernel& LaneKernel::avx512()
{
    static const LaneKernelOn<Avx512Lanes> kernel;
    return kernel;
}
