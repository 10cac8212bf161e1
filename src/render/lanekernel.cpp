// SPDX-License-Identifier: GPL-2.0-or-later
#include "render/lanekernel.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define VANDRI_LANES_X86 1
#endif

LaneKernel::~LaneKernel() = default;

const LaneKernel* LaneKernel::forPath(TracePath::Kind kind)
{
#ifdef VANDRI_LANES_X86
    switch (kind) {
    case TracePath::Kind::Scalar:
        return nullptr;
    case TracePath::Kind::Sse2:
        return &sse2();
    case TracePath::Kind::Avx2:
        return &avx2();
    case TracePath::Kind::Avx512:
        return &avx512();
    }
#else
    (void)kind;
#endif
    return nullptr;
}
