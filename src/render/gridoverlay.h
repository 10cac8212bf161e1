// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef VANDRI_RENDER_GRIDOVERLAY_H
#define VANDRI_RENDER_GRIDOVERLAY_H

#include "render/projection.h"

#include <QImage>
#include <QRgb>

#include <functional>

/// The grid overlay: dotted parallels and meridians, one pixel per dot.
class GridOverlay
{
public:
    /// The dots one drawing computed, shown or not.
    struct DotCounts {
        long long parallels = 0;   ///< along the parallels
        long long meridians = 0;   ///< along the meridians
    };
    /// The colour of the dot at latRad, lonRad (radians, north and east
    /// positive), which the projection puts at p.
    using DotColour = std::function<QRgb(double latRad, double lonRad, const SurfacePixel& p)>;

    /// n grid lines per quarter circle (n > 0).
    void setLinesPerQuarter(int n);
    int linesPerQuarter() const;
    /// n grid dots per full circle (n > 0).
    void setDotsPerCircle(int n);
    int dotsPerCircle() const;

    /// Draws the dots that `projection` shows into `frame` (32 bits per
    /// pixel), in `colour`. On an Earth of discRadius pixels
    /// (Projection::radiusPx) the lines come no closer than a pixel and the
    /// dots than half a pixel at its centre. Where the whole grid has too
    /// many dots to compute, only those in the projection's shown box are
    /// computed, and of too many there only every so many lines and dots.
    DotCounts draw(QImage& frame, const Projection& projection, int discRadius, const DotColour& colour) const;

private:
    /// The dots of the lines `lines` and dots `dots` apart (radians) that
    /// lie in the projection's shown box.
    static DotCounts drawInBox(QImage& frame, const Projection& projection, double lines, double dots,
                               const DotColour& colour);

    double lineSpacing = 0;   // rad
    double dotSpacing = 0;    // rad
};

#endif
