// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef VANDRI_RENDER_PROJECTION_H
#define VANDRI_RENDER_PROJECTION_H

#include "render/frameview.h"
#include "render/renderoptions.h"
#include "render/surface.h"
#include "render/surfacepixel.h"

#include <QRgb>

#include <memory>
#include <optional>

/// How a frame lays the Earth's surface into its image: from a pixel to the
/// surface point it shows, and from a surface point to the pixel that shows
/// it. The surface's tracing and every overlay go through the frame's
/// projection. Angles in radians (the renderer's pi), north and east
/// positive.
///
/// The tracing functions shade a whole row: the frame loop makes one virtual
/// call a row, and the pixels of the row are traced inline.
class Projection
{
public:
    /// A surface point.
    struct SurfacePoint {
        double latRad, lonRad;
    };
    /// The first and last raster rows that the tracing visits.
    struct RowRange {
        int first, last;
    };
    /// A part of the surface: latitudes latMinRad to latMaxRad and the
    /// longitudes within lonHalfWidthRad of lonCentreRad (all of them where
    /// the half width reaches pi). Radians, north and east positive.
    struct SurfaceBox {
        double latMinRad, latMaxRad;
        double lonCentreRad, lonHalfWidthRad;
    };
    /// The frame's pixels: rows `stride` words apart.
    struct Pixels {
        QRgb* bits;
        qsizetype stride;
    };

    /// The projection `kind` of `view`.
    static std::unique_ptr<Projection> create(RenderOptions::Projection kind, const FrameView& view);
    virtual ~Projection() = default;

    /// The surface point at the centre of image pixel x, y, or nothing where
    /// the pixel shows no part of the Earth.
    virtual std::optional<SurfacePoint> surfaceAt(int x, int y) const = 0;
    /// The pixel that shows latRad, lonRad + turn full turns, or nothing where
    /// the point is hidden or its pixel lies outside the image. For angles
    /// from outside too: what is no number is hidden.
    virtual std::optional<SurfacePixel> pixelOf(double latRad, double lonRad, int turn = 0) const = 0;
    /// The turns each side of a point (pixelOf's `turn`) at which the image
    /// may show it again; 0 where it shows each point once at most.
    virtual int repeatTurns() const { return 0; }
    /// Runs fn(SurfacePixel) for every pixel that shows latRad, lonRad.
    template <typename Fn>
    void forEachPixel(double latRad, double lonRad, Fn&& fn) const
    {
        const int turns = repeatTurns();
        for (int turn = -turns; turn <= turns; ++turn)
            if (const std::optional<SurfacePixel> p = pixelOf(latRad, lonRad, turn))
                fn(*p);
    }

    /// A box that holds every point pixelOf() shows, with room to spare:
    /// what the grid confines its dots to where it has too many to compute
    /// them all.
    virtual SurfaceBox shownBox() const = 0;

    /// Whether the stars are drawn around the Earth.
    virtual bool showsStars() const = 0;
    /// The pixels a radian of the surface spans at the frame's centre, along
    /// the equator: what the choice of the maps' levels goes by.
    virtual double pixelsPerRadian() const = 0;
    /// The radius of the Earth's drawing in pixels: the globe's disc; for a
    /// world map the pixels a radian of the equator spans. The grid's finest
    /// spacing goes by it.
    virtual int radiusPx() const = 0;

    /// The raster rows the tracing visits.
    virtual RowRange tracedRows() const = 0;
    /// Shades the pixels of raster row j that show the Earth, from the full
    /// levels of `surface`'s maps.
    virtual void traceRow(int j, const Surface& surface, const Pixels& out) const = 0;
    /// As traceRow(), each pixel from the levels of `scales` that match the
    /// part of the map it covers.
    virtual void traceRowFiltered(int j, const Surface& surface, const Surface::MapScales& scales,
                                  const Pixels& out) const = 0;
};

#endif
