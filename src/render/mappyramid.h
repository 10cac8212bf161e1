#ifndef VANDRI_RENDER_MAPPYRAMID_H
#define VANDRI_RENDER_MAPPYRAMID_H

#include "render/mapimage.h"

#include <vector>

#ifdef __SSE2__
#include <xmmintrin.h>
#endif

/// A map with its smaller levels (LevelChain): level 0 is the map itself,
/// sampled exactly as MapImage samples; the others serve the frames that
/// show the map smaller than it is, each pixel from the levels that match
/// the part of the map it covers.
///
/// The filtered sampling is inline for the frame loop and defined in
/// render/mappyramid_inline.h.
class MapPyramid
{
public:
    /// No map.
    MapPyramid() = default;
    /// `levels` as LevelChain makes them, the full map first.
    explicit MapPyramid(std::vector<MapImage> levels);
    /// The pyramid of `full`, its smaller levels made in memory.
    static MapPyramid inMemory(MapImage full);

    bool isNull() const { return levels.empty() || levels.front().isNull(); }
    int levelCount() const { return static_cast<int>(levels.size()); }
    const MapImage& level(int i) const { return levels[static_cast<std::size_t>(i)]; }
    const MapImage& full() const { return levels.front(); }

    /// The texels of level 0 per radian of longitude and of latitude.
    double texelsPerRadianX() const { return columnsPerRadian; }
    double texelsPerRadianY() const { return rowsPerRadian; }

    /// The colour (0 ... 255 a channel) at lon, row (radians, as MapImage)
    /// for a pixel that covers 2^lod texels of level 0: level 0 exactly as
    /// MapImage::sampleLinear where lod <= 0, else interpolated between the
    /// two levels around lod, each bilinearly.
    inline void sampleFiltered(double lon, double row, double lod, int* r, int* g, int* b) const;

    /// A colour's blue, green, red and alpha (0 ... 255) in single precision.
#ifdef __SSE2__
    using Texel4 = __m128;
#else
    struct Texel4 {
        float v[4];
    };
#endif

private:
    /// The bilinear colour of level i at the fractions a (in [0, 1)) of a
    /// turn east of 180 W and b of a half turn south of the north pole; the
    /// texel centres of a smaller level lie where the texels they average lie.
    inline Texel4 sampleLevel(int i, double a, double b) const;

    /// Where a level's texels lie: u = a * width + offsetU, and so for v.
    struct Placement {
        double offsetU, offsetV;
    };
    std::vector<MapImage> levels;
    std::vector<Placement> placements;
    double columnsPerRadian = 0;
    double rowsPerRadian = 0;
};

#endif
