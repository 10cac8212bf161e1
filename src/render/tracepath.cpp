// SPDX-License-Identifier: GPL-2.0-or-later
// The choice of the trace's instructions, made once a process.
#include "render/tracepath.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

namespace {
TracePath::Kind chosenAtStart()
{
    const char* scalar = std::getenv("VANDRI_SCALAR");
    // Only the exact value "1" selects the scalar path; an unset variable, "0" or "true" all fall
    // through to best().
    if (scalar && std::strcmp(scalar, "1") == 0)
        return TracePath::Kind::Scalar;
    return TracePath::best();
}

std::atomic<TracePath::Kind>& current()
{
    // Initialised by whichever of active() or force() runs first, once even among several threads;
    // later changes to the environment go unnoticed.
    static std::atomic<TracePath::Kind> kind{chosenAtStart()};
    return kind;
}
} // namespace

TracePath::Kind TracePath::best()
{
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
    // Tested from the widest down, as the first match wins. Sse2 needs no test, being part of
    // every x86-64 processor.
    if (__builtin_cpu_supports("avx512f"))
        return Kind::Avx512;
    return __builtin_cpu_supports("avx2") ? Kind::Avx2 : Kind::Sse2;
#else
    return Kind::Scalar;
#endif
}

TracePath::Kind TracePath::active()
{
    return current().load(std::memory_order_relaxed);
}

void TracePath::force(Kind kind)
{
    const Kind top = best();
    // The comparison relies on the order of the enumerators: where best() is Avx2, asking for
    // Avx512 stores Avx2, while asking for Sse2 stores Sse2.
    current().store(static_cast<int>(kind) <= static_cast<int>(top) ? kind : top, std::memory_order_relaxed);
}

const char* TracePath::name(Kind kind)
{
    switch (kind) {
    case Kind::Scalar:
        return "scalar";
    case Kind::Sse2:
        return "sse2";
    case Kind::Avx2:
        return "avx2";
    case Kind::Avx512:
        return "avx512";
    }
    return "scalar";
}
