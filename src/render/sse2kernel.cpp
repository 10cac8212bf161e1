// SPDX-License-Identifier: GPL-2.0-or-later
// LaneKernel::sse2(): the lane kernel on SSE2, two lanes a register; every
// x86-64 processor has it.
#include "render/lanekernel.h"

#include "render/sse2lanes.h"
#include "render/laneshading.h"

const LaneKernel& LaneKernel::sse2()
{
    static const LaneKernelOn<Sse2Lanes> kernel;
    return kernel;
}
