// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef VANDRI_RENDER_FLATPROJECTION_H
#define VANDRI_RENDER_FLATPROJECTION_H

#include "render/projection.h"

#include <vector>

/// The whole Earth as an equirectangular world map over the frame. For an
/// image W x H pixels, magnification mag, view longitude lonC (degrees) and
/// shift DX, DY: image column x shows longitude
///   lonC + (x - DX + 0.5 - W/2) * 360 / (mag * W)  degrees,
/// row y latitude
///   (H/2 - (y - DY) - 0.5) * 360 / (mag * W)  degrees,
/// W/2 and H/2 exact halves, the longitude wrapped into [-180, 180); rows
/// beyond 90 degrees north or south show no Earth. A surface point lies in
/// the pixel that the floor of the inverse mapping gives. The view latitude,
/// field of view and rotation do not apply; no stars are drawn.
class FlatProjection final : public Projection
{
public:
    explicit FlatProjection(const FrameView& view);

    std::optional<SurfacePoint> surfaceAt(int x, int y) const override;
    std::optional<SurfacePixel> pixelOf(double latRad, double lonRad, int turn = 0) const override;
    int repeatTurns() const override { return turns; }
    SurfaceBox shownBox() const override;
    bool showsStars() const override { return false; }
    double pixelsPerRadian() const override;
    int radiusPx() const override;
    RowRange tracedRows() const override;
    void traceRow(int j, const Surface& surface, const Pixels& out) const override;
    void traceRowFiltered(int j, const Surface& surface, const Surface::MapScales& scales,
                          const Pixels& out) const override;

    /// The longitude of column x and the latitude of row y, degrees, by the
    /// formulas above (the longitude not yet wrapped).
    double columnLonDeg(int x) const;
    double rowLatDeg(int y) const;

private:
    /// A row's latitude (radians) with its sine and cosine, or nothing for a
    /// row beyond the poles.
    struct Row {
        double latRad, sinLat, cosLat;
    };
    std::optional<Row> row(int j) const;
    /// The longitude of column x, wrapped, in radians.
    double columnLonRad(int x) const;
    /// What every row shares of column x: its longitude (radians, wrapped)
    /// and the longitude's sine and cosine.
    struct Column {
        double lonRad, sinLon, cosLon;
    };

    int width, height;       // pixels
    double halfW, halfH;     // pixels, exact halves
    double magW;             // mag * W, pixels a full turn
    double lonCentreDeg;     // lonC
    int shiftX, shiftY;      // pixels
    int turns;               // repeatTurns()
    std::vector<Column> columns;   // one a column of the image
};

#endif
