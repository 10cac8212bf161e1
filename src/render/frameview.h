// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef VANDRI_RENDER_FRAMEVIEW_H
#define VANDRI_RENDER_FRAMEVIEW_H

#include "astro/groundpoint.h"
#include "render/renderoptions.h"

#include <QPoint>
#include <QSize>

/// What one frame looks at, as every projection and overlay of the frame
/// reads it: the image, the point of the Earth at its centre, the
/// magnification, field of view, rotation and shift. Angles in radians are
/// converted from degrees with the renderer's pi.
struct FrameView {
    QSize sizePx;
    QSize globeAreaPx;               ///< the part the globe is fitted into (RenderOptions::globeAreaFor)
    double latDeg = 0, lonDeg = 0;   ///< the view centre, degrees, in [-90, 90] x [-180, 180]
    double latRad = 0, lonRad = 0;   ///< the same in radians
    double rotationRad = 0;          ///< the globe image turned clockwise
    double zoom = 1;                 ///< as RenderOptions::zoom
    double fovRad = 0;               ///< field of view
    QPoint shiftPx;                  ///< picture moved right, down

    /// The view of an image of `size` pixels drawn with `options` (usable
    /// values, as RenderOptions::usableFor gives them) centred on `centre`,
    /// carried over the poles (see centreOf).
    static FrameView of(QSize size, const RenderOptions& options, const GroundPointDeg& centre);
    /// `centre` carried over the poles and into [-90, 90] x [-180, 180]
    /// degrees; a value that is no number becomes 0.
    static GroundPointDeg centreOf(const GroundPointDeg& centre);
};

#endif
