// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef VANDRI_MAPS_MAPPYRAMID_H
#define VANDRI_MAPS_MAPPYRAMID_H

#include "maps/mapimage.h"

#include <vector>

/// A map with its smaller levels (LevelChain): level 0 is the map itself,
/// sampled exactly as MapImage samples; the others serve the frames that
/// show the map smaller than it is, each pixel from the levels that match
/// the part of the map it covers.
///
/// The filtered sampling is inline for the frame loop and defined in
/// maps/mappyramid_inline.h.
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

    /// Where a level's texels lie: u = a * width + offsetU, and so for v
    /// (a, b the fractions of tapsOf, u, v in texels of that level).
    struct Placement {
        double offsetU, offsetV;
    };
    const Placement& placement(int i) const { return placements[static_cast<std::size_t>(i)]; }

    /// The texels of level 0 per radian of longitude and of latitude.
    double texelsPerRadianX() const { return columnsPerRadian; }
    double texelsPerRadianY() const { return rowsPerRadian; }

    /// The colour (0 ... 255 a channel) at lon, row (radians, as MapImage)
    /// for a pixel that covers 2^lod texels of level 0: level 0 exactly as
    /// MapImage::sampleLinear where lod <= 0, else interpolated between the
    /// two levels around lod, each bilinearly.
    inline void sampleFiltered(double lon, double row, double lod, int* r, int* g, int* b) const;

private:
    /// The four texels of a level around a position (columns c0, c1, rows
    /// r0, r1) and the weights towards c1 and r1 (0 ... 128).
    struct Taps {
        int c0, c1, r0, r1, wx, wy;
    };
    /// The taps of level i at the fractions a (in [0, 1)) of a turn east of
    /// 180 W and b of a half turn south of the north pole; the texel centres
    /// of a smaller level lie where the texels they average lie.
    inline Taps tapsOf(int i, double a, double b) const;
    /// Levels `fine` and `coarse` each sampled bilinearly at a, b and mixed
    /// with `weight` (0 ... 128) of the coarse one: 0xAARRGGBB.
    inline QRgb sampleLevels(int fine, int coarse, double a, double b, int weight) const;

    std::vector<MapImage> levels;
    std::vector<Placement> placements;
    double columnsPerRadian = 0;
    double rowsPerRadian = 0;
};

#endif
