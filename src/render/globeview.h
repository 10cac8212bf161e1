// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef VANDRI_RENDER_GLOBEVIEW_H
#define VANDRI_RENDER_GLOBEVIEW_H

#include "render/surfacepixel.h"

#include <QPoint>
#include <QSize>

#include <optional>

/// The camera of one frame: where a point of the globe's surface lands in the
/// image. Lengths are model units (the renderer's globe radius is 1000) unless
/// named pixels.
///
/// The world frame is fixed to the globe, centred on it: x towards 0 N 90 E,
/// y towards the north pole, z towards 0 N 0 E. The view frame has x to the
/// right of the image, y up and z towards the viewer, who sits on its z axis
/// at the view distance from the globe's centre.
class GlobeView
{
public:
    /// A rotation matrix, row by row.
    struct Rotation {
        double m[3][3];
    };

    /// A surface point and its image pixel (facing: view-frame z / globe
    /// radius, 1 at the view centre, R / D on the horizon).
    using Projection = SurfacePixel;

    /// The rotation that takes a view-frame vector to the world frame (world =
    /// m * view) for the view centre at latRad, lonRad (radians, north and east
    /// positive) and the image turned clockwise by rotationRad (radians).
    static Rotation worldFromView(double latRad, double lonRad, double rotationRad);

    /// A view of the globe of radius `globeRadius` from `viewDistance` (both
    /// model units) with `focalLength` pixels into an image of `imageSize`
    /// pixels, the globe's centre moved by `shift` pixels (right, down).
    GlobeView(QSize imageSize, double focalLength, double viewDistance, double globeRadius,
              const Rotation& worldFromView, QPoint shift);

    /// The surface point at latRad, lonRad (radians, north and east positive)
    /// with its pixel, or nothing when it lies behind the horizon (facing < R / D)
    /// or its pixel outside the image.
    std::optional<Projection> project(double latRad, double lonRad) const;
    /// As project(), and nothing also where facing or the view-frame x or y
    /// is not a finite number: for angles from outside, which may be anything.
    std::optional<Projection> projectFinite(double latRad, double lonRad) const;

private:
    /// A surface point in the world frame (X, Y, Z) and the view frame (vx, vy, vz).
    struct SurfacePoint {
        double X, Y, Z;
        double vx, vy, vz;
    };

    SurfacePoint surfacePoint(double latRad, double lonRad) const;
    std::optional<Projection> onImage(const SurfacePoint& p) const;

    int width, height;      // pixels
    double focalLength;     // pixels
    double distance;        // model units, globe centre to viewer
    double radius;          // model units
    Rotation worldFromViewRotation;
    int shiftX, shiftY;     // pixels
};

#endif
