// SPDX-License-Identifier: GPL-2.0-or-later
// LaneKernel::avx2(): the lane kernel on AVX2, four lanes a register. This
// source alone is built for AVX2 and runs only where the processor has it:
// it includes nothing but the kernel's own headers, so that no inline
// function of another library is compiled here.
#include "render/lanekernel.h"

#include "render/avx2lanes.h"
#include "render/laneshading.h"

const LaneKernel& LaneKernel::avx2()
{
    static const LaneKernelOn<Avx2Lanes> kernel;
    return kernel;
}
