// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef VANDRI_RENDER_LANEKERNEL_H
#define VANDRI_RENDER_LANEKERNEL_H

#include "render/tracepath.h"

#include <cstdint>

/// The frame loops' arithmetic on several pixels at once: the globe's
/// ray-sphere hits and the surface's shading, a lane a pixel. Every
/// implementation does the scalar code's double operations in its order,
/// so each lane holds bit for bit the scalar value, and a frame the same
/// bytes on every path. The types here are plain data: the kernels are
/// built for their own instruction sets and take no other code with them.
///
/// Positions are as MapImage reads them: lon in radians (east positive),
/// row = minus the latitude in radians; points in the world frame of
/// GlobeView, in globe units.
class LaneKernel
{
public:
    /// Columns a chunk holds at most: their arithmetic is done before the
    /// frame loop's atan calls and their shading after.
    static constexpr int kChunkColumns = 64;

    /// The terms of one globe row that every column shares: the row's
    /// offset dy (pixels, up) with dy^2 and F^2, the ray-sphere terms b^2,
    /// 4 K and -b, the view distance D (model units), the focal length F
    /// (pixels) and worldFromView.
    struct HitTerms {
        double dy, dy2, F2, bb, K4, minusB, D, F;
        double worldFromView[3][3];
    };

    /// A chunk of consecutive columns of a globe row, a lane a column. hits()
    /// fills the ray-sphere terms (disc < 0: the ray misses) and q = X / Z,
    /// s = -Y / rho, the arguments of the two atan calls; the caller sets
    /// lon and row from them (0 where the ray misses); shadeHits() sets the
    /// colours of the pixels and of their mirror images.
    struct HitChunk {
        alignas(64) double t[kChunkColumns], px[kChunkColumns], py[kChunkColumns], pz[kChunkColumns];
        alignas(64) double X[kChunkColumns], Y[kChunkColumns], Z[kChunkColumns];
        alignas(64) double q[kChunkColumns], rho2[kChunkColumns], rho[kChunkColumns], s[kChunkColumns];
        alignas(64) double disc[kChunkColumns];
        alignas(64) double lon[kChunkColumns], row[kChunkColumns];
        alignas(64) std::uint32_t colour[kChunkColumns], mirrorColour[kChunkColumns];
        /// Each map's lod (Surface::MapLods) for shadeFilteredHits.
        alignas(64) double dayLod[kChunkColumns], nightLod[kChunkColumns], cloudsLod[kChunkColumns];
    };

    /// A 32-bit map: pixels 0xAARRGGBB, rows `perLine` pixels apart.
    struct Texels {
        const std::uint32_t* pixels;
        std::int32_t perLine, width, height;
    };

    /// Levels a map may have for the kernels' filtered sampling.
    static constexpr int kMaxLevels = 32;
    /// A map with its smaller levels (MapPyramid), level 0 first.
    struct Levels {
        int count;
        Texels level[kMaxLevels];
        double offsetU[kMaxLevels], offsetV[kMaxLevels];   // MapPyramid::Placement, texels
    };
    /// The levels of the surface's maps, for the frames that shrink them.
    struct LevelTerms {
        Levels day, night, clouds;
    };

    /// The surface's shading rule: its maps, light and mix.
    struct ShadeTerms {
        Texels day, night, clouds;
        bool hasNight, hasClouds;
        double lightX, lightY, lightZ;   // unit vector towards the sun, world frame
        double globeRadius;              // model units
        double exponent;                 // the light value is pow(sun cosine, exponent)
        double shadeArea;
        double ambient[3];               // red, green, blue
        int cloudFilter;
    };

    /// The mirror images of a globe row's pixels: their points are the
    /// hits' with px negated, their longitude twoViewLon - lon (radians).
    struct MirrorTerms {
        bool mirrored;
        double twoViewLon;
        double worldFromView[3][3];
    };

    /// The lanes of one shading call: positions and light values in, colours
    /// 0xFFRRGGBB out, `count` of each.
    struct ShadeLanes {
        const double* lon;
        const double* row;
        const double* light;
        std::uint32_t* colour;
        int count;
    };

    virtual ~LaneKernel();

    /// Lanes a register holds; chunks are worked in whole registers.
    virtual int lanes() const = 0;
    /// The hits of columns dx0, dx0 + 1, ... (pixels from the centre) of a
    /// row, `count` of them (rounded up to whole registers).
    virtual void hits(const HitTerms& terms, double dx0, int count, HitChunk& chunk) const = 0;
    /// The colours of the chunk's first `count` pixels (lon and row set) and,
    /// where `mirror` says so, of their mirror images.
    virtual void shadeHits(const ShadeTerms& surface, const MirrorTerms& mirror, int count,
                           HitChunk& chunk) const = 0;
    /// As shadeHits, each map sampled from the levels of its lod in the
    /// chunk (Surface::shadeFiltered); the mirror images take their pixel's lods.
    virtual void shadeFilteredHits(const ShadeTerms& surface, const LevelTerms& levels, const MirrorTerms& mirror,
                                   int count, HitChunk& chunk) const = 0;
    /// The colours of the lanes' surface points.
    virtual void shade(const ShadeTerms& surface, const ShadeLanes& lanes) const = 0;

    /// The kernel of `kind`; null for the scalar path, which has none.
    static const LaneKernel* forPath(TracePath::Kind kind);

private:
    // Each defined in the source built for its instruction set
    // (sse2kernel.cpp, avx2kernel.cpp, avx512kernel.cpp).
    static const LaneKernel& sse2();
    static const LaneKernel& avx2();
    static const LaneKernel& avx512();
};

#endif
