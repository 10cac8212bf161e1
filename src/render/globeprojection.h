// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef VANDRI_RENDER_GLOBEPROJECTION_H
#define VANDRI_RENDER_GLOBEPROJECTION_H

#include "render/globeview.h"
#include "render/lanekernel.h"
#include "render/projection.h"

#include <optional>
#include <vector>

/// The globe: a perspective view of the sphere of radius Surface::kGlobeRadius
/// from the view distance that shows a disc of zoom times the shorter side of
/// the globe area with the view's field of view. A pixel shows where its ray first
/// meets the sphere. With rotation exactly 0 the view is left-right
/// symmetric: the tracing traces the left half of each row and shades the
/// mirror pixel of each point with the point's mirror image.
class GlobeProjection final : public Projection
{
public:
    explicit GlobeProjection(const FrameView& view);

    /// The camera of this view.
    const GlobeView& camera() const { return globe; }
    double focalLength() const { return setup.F; }    ///< pixels
    double viewDistance() const { return setup.D; }   ///< model units

    std::optional<SurfacePoint> surfaceAt(int x, int y) const override;
    /// The surface point of every column of raster row j (image column
    /// minus the shift) as the frame loops find it on the active TracePath;
    /// nothing where the ray misses. Every path gives surfaceAt's bits.
    std::vector<std::optional<SurfacePoint>> tracedPoints(int j) const;
    std::optional<SurfacePixel> pixelOf(double latRad, double lonRad, int turn = 0) const override;
    SurfaceBox shownBox() const override;
    bool showsStars() const override { return true; }
    double pixelsPerRadian() const override;
    int radiusPx() const override { return screenRadius; }
    RowRange tracedRows() const override;
    void traceRow(int j, const Surface& surface, const Pixels& out) const override;
    void traceRowFiltered(int j, const Surface& surface, const Surface::MapScales& scales,
                          const Pixels& out) const override;

private:
    /// The focal length (pixels) and view distance (model units) of a camera.
    struct Lens {
        double focalLength;
        double viewDistance;
    };
    /// What every traced row of one frame shares.
    struct Setup {
        GlobeView::Rotation worldFromView;
        double F, D, R;
        double b, bb, K4;     // ray-sphere terms: b, b^2 and 4 K
        int W, H;
        bool mirror;
        int mirrorSum;        // raster columns x and mirrorSum - x are each other's mirror image
    };
    /// The part of raster row j that the disc covers: columns startX to
    /// endX (the left half only where the frame is mirrored), dy = H/2 - j
    /// (pixels, up) with dy^2 and F^2, and the image row it lands on.
    struct RowSpan {
        int startX, endX, dy;
        double dy2, F2;
        int imageRow;
    };
    /// Where a pixel's ray meets the globe: the pixel's offset dx, dy from
    /// the centre (pixels, y up), the ray's parameter t, the hit point in the
    /// view frame (px, py, pz) and in the world frame (X, Y, Z), X^2 + Z^2
    /// and its root (globe units), and its longitude and row (radians, as
    /// MapImage reads them).
    struct Hit {
        int dx, dy;
        double t, px, py, pz, X, Y, Z, rho2, rho, lon, row;
    };

    /// The lens that shows a disc of `zoom` times the shorter side of `size`
    /// with the field of view `fovRad`.
    static Lens lensFor(const QSize& size, double fovRad, double zoom);
    /// The span of row j; nothing for a row shifted off the image.
    std::optional<RowSpan> rowSpan(int j) const;
    /// The span of the whole row j, unmirrored and unclipped by the disc.
    RowSpan fullSpan(int j) const;
    /// The hit of the pixel in column dx (from the centre) of `span`;
    /// nothing where its ray misses the globe.
    static inline std::optional<Hit> hitAt(int dx, const RowSpan& span, const Setup& f);
    /// Calls each(x, hit) for every column x of `span` whose ray meets the
    /// globe, in column order, with the hit of hitAt(x - W/2): on the lane
    /// kernels the arithmetic of several columns is done at once.
    template <typename Each>
    static void forEachHit(const RowSpan& span, const Setup& f, Each&& each);
    /// The kernels' terms of this view's mirror images.
    LaneKernel::MirrorTerms mirrorTerms() const;
    /// The kernels' terms of the row `span`.
    static LaneKernel::HitTerms hitTerms(const RowSpan& span, const Setup& f);
    /// The longitude and row of the chunk's first `count` lanes from their
    /// q and s, as hitAt has them; 0 where the ray misses and in the lanes
    /// from `count` to `lanes`, which lie past the span (their pixels are
    /// not stored, and so read no more of the maps than the point 0, 0).
    static void setAngles(LaneKernel::HitChunk& chunk, int count, int lanes);
    /// The chunks of `span` on `kernel`'s lanes: their hits and angles, then
    /// shade(chunk, x0, n, lanes) for the n columns from x0 (in `lanes`, a
    /// whole number of registers), then their pixels stored into `out`.
    template <typename Shade>
    void traceChunks(const RowSpan& span, const LaneKernel& kernel, QRgb* out, Shade&& shade) const;
    /// traceRow's pixels of `span`, traced and shaded on `kernel`'s lanes,
    /// into the image row `out`.
    void traceRowOnLanes(const RowSpan& span, const LaneKernel& kernel, const LaneKernel::ShadeTerms& shading,
                         QRgb* out) const;
    /// traceRowFiltered's pixels of `span` on `kernel`'s lanes, into the
    /// image row `out`.
    void traceRowFilteredOnLanes(const RowSpan& span, const LaneKernel& kernel, const LaneKernel::ShadeTerms& shading,
                                 const LaneKernel::LevelTerms& levels, const Surface::MapScales& scales,
                                 QRgb* out) const;
    /// Stores the colours of the chunk's first n columns (from x0) and of
    /// their mirror images into the image row `out`.
    void storeChunk(const LaneKernel::HitChunk& chunk, int x0, int n, QRgb* out) const;
    /// The hit of lane i of `chunk`, whose pixel lies dx, dy from the centre.
    static Hit hitOf(const LaneKernel::HitChunk& chunk, int i, int dx, int dy);
    /// The world point of the hit's mirror image in the view's vertical
    /// plane (px negated), as X, Y, Z.
    static inline void mirrorPoint(const Hit& h, const Setup& f, double mirrored[3]);
    /// Each map's lod at the pixel of `h`, from how far its surface point
    /// moves when the pixel moves a column or a row.
    static Surface::MapLods lodsAt(const Hit& h, const Setup& f, const Surface::MapScales& scales);

    Setup setup;
    int screenRadius;   // pixels
    int shiftX, shiftY; // pixels
    double viewLong;    // rad
    GlobeView globe;
};

#endif
