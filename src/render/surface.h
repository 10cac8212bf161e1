// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef VANDRI_RENDER_SURFACE_H
#define VANDRI_RENDER_SURFACE_H

#include "astro/sunpos.h"
#include "maps/mapimage.h"
#include "maps/mappyramid.h"
#include "render/lanekernel.h"
#include "render/renderoptions.h"

#include <QRgb>

#include <optional>

/// The lit surface of the Earth: the day, night and cloud maps and the rule
/// that gives a surface point its colour from them and from the sun. Every
/// projection shades its pixels through it, so that a point of the Earth
/// has the same colour in every projection.
///
/// Positions are lon in radians (east positive) and row = minus the latitude
/// in radians (-pi/2 at the north pole), as MapImage reads them; points in
/// the world frame of GlobeView, in globe units (radius kGlobeRadius). The
/// shading functions are inline for the frame loops and defined in
/// render/surface_inline.h.
class Surface
{
public:
    static constexpr double kGlobeRadius = 1000.0;   // model units
    /// A frame samples a map from its smaller levels when a pixel at the
    /// centre of the frame covers more than this many of the map's texels.
    /// Up to 1.5 the map's full texels are read bilinearly: then every texel
    /// still reaches some pixel, and at the default maps' 2048 x 1024 frames
    /// down to 1280 x 720, or 333 x 177 magnified 2.5 times, read level 0
    /// alone.
    static constexpr double kFilterAboveTexels = 1.5;

    /// Per map of a frame, the texels of its full level a radian of longitude
    /// (X) and of latitude (Y) spans; 0 for a map drawn from its full level
    /// alone, as every map is in a frame that shrinks none.
    struct MapScales {
        double dayX, dayY, nightX, nightY, cloudsX, cloudsY;
        /// Whether some map is drawn from its smaller levels.
        bool filtered() const { return dayX > 0 || nightX > 0 || cloudsX > 0; }
    };
    /// Each map's lod at one pixel (MapPyramid::sampleFiltered): log2 of the
    /// full level's texels the pixel covers, minus infinity where it is not
    /// filtered.
    struct MapLods {
        double day, night, clouds;
    };

    /// Takes the ambient light, shaded area, terminator and cloud filter of
    /// `options` (usable values).
    void configure(const RenderOptions& options);
    /// Lights the surface from the sub-solar point `sun` (radians).
    void lightFrom(const SunPos::SubPoint& sun);

    // The maps. A null pyramid is no map of its kind.
    void setDayMap(MapPyramid levels);
    void setNightMap(MapPyramid levels);
    /// Clouds that are `loaded` (false while their map is still built) are drawn.
    void setCloudMap(MapPyramid levels, bool loaded);
    const MapPyramid& dayLevels() const { return dayPyramid; }
    const MapPyramid& nightLevels() const { return nightPyramid; }
    const MapPyramid& cloudLevels() const { return cloudPyramid; }
    bool hasNightMap() const { return nightMapLoaded; }
    bool hasClouds() const { return cloudMapLoaded; }

    /// The maps' scales for a frame that shows `pixelsPerRadian` pixels a
    /// radian of the surface at its centre.
    MapScales mapScales(double pixelsPerRadian) const;
    /// The smaller levels of each map `scales` filters that has none yet.
    void makeLevels(const MapScales& scales);

    /// The cosine of the sun's angle over the world point X, Y, Z.
    inline double sunCosine(double X, double Y, double Z) const;
    /// The light value of the point: pow(sunCosine, 1 - transition).
    inline double lightValue(double X, double Y, double Z) const;
    /// Sets the row half of `cell` to the day map's row `row`: rows of a frame
    /// that share it locate it once.
    inline void locateDayRow(double row, MapImage::Cell* cell) const;
    /// The colour 0xFFRRGGBB of a point at a light value, bilinearly sampled.
    inline QRgb shade(double lon, double row, double light) const;
    /// As shade(), with the day map's row located already.
    inline QRgb shade(double lon, double row, const MapImage::Cell& dayRow, double light) const;
    /// As shade(), each map sampled from the levels of its lod.
    inline QRgb shadeFiltered(double lon, double row, double light, const MapLods& lods) const;

    /// The shading rule for the lane kernels (LaneKernel::ShadeTerms), which
    /// give shade()'s bits; nothing where they cannot read a map (an 8-bit
    /// map, or one too large for 32-bit indices), which shade() then draws.
    /// Kept up to date by every change of the surface, for the frame loops.
    const std::optional<LaneKernel::ShadeTerms>& laneTerms() const { return shadeTerms; }
    /// The maps' levels for the lane kernels' filtered shading (with
    /// laneTerms()); nothing where they cannot read one of them.
    const std::optional<LaneKernel::LevelTerms>& laneLevels() const { return levelTerms; }

private:
    /// Makes laneTerms() and laneLevels() anew from the surface's state.
    void refreshLanes();
    std::optional<LaneKernel::ShadeTerms> makeLaneTerms() const;
    std::optional<LaneKernel::LevelTerms> makeLaneLevels() const;
    /// Texels per radian of `map` where it is drawn from its smaller levels, else 0.
    static double filterScale(const MapPyramid& map, double texelsPerRadian, double pixelsPerRadian);
    void mixClouds(double lon, double row, double light, int day[3], int night[3]) const;
    void coverWithClouds(const int cloud[3], double light, int day[3], int night[3]) const;
    inline QRgb mix(const int day[3], const int night[3], double light) const;

    bool nightMapLoaded = false;
    bool cloudMapLoaded = false;
    double ambientRed = 0.15, ambientGreen = 0.15, ambientBlue = 0.15;
    double shadeArea = 1.0;
    double exponent = 1.0;   // 1 - transition
    int cloudFilter = 110;
    double lightX = 0, lightY = 0, lightZ = 1;

    // Last, each with its colour table: the fields the frame loop reads above
    // stay at short offsets.
    MapImage dayMap;             // the full levels of the pyramids below
    MapImage nightMap;
    MapImage cloudMap;
    MapPyramid dayPyramid;
    MapPyramid nightPyramid;
    MapPyramid cloudPyramid;
    std::optional<LaneKernel::ShadeTerms> shadeTerms;   // laneTerms()
    std::optional<LaneKernel::LevelTerms> levelTerms;   // laneLevels()
};

#endif
