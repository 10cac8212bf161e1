// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef VANDRI_RENDER_TRACEPATH_H
#define VANDRI_RENDER_TRACEPATH_H

/// Which instructions the globe's per-pixel trace runs on. Every path does
/// the same double operations in the same order, so all of them draw the
/// same bytes; the vector paths only do several pixels' arithmetic at once.
/// The fastest path the processor has is chosen once; VANDRI_SCALAR=1 in
/// the environment forces the scalar one.
class TracePath
{
public:
    enum class Kind { Scalar, Sse2, Avx2, Avx512 };   // each has the ones before it

    /// The path frames are traced on.
    static Kind active();
    /// Traces later frames on `kind` where the processor has it, else on
    /// the best path it has below it (for tests and benchmarks).
    static void force(Kind kind);
    /// The fastest path this processor and build have.
    static Kind best();
    /// "scalar", "sse2", "avx2" or "avx512".
    static const char* name(Kind kind);
};

#endif
