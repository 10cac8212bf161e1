// SPDX-License-Identifier: GPL-2.0-or-later
#include "render/globeview.h"

#include <cmath>

// Ry(lon) * Rx(-lat) * Rz(rotation), written out term by term.
GlobeView::Rotation GlobeView::worldFromView(double latRad, double lonRad, double rotationRad)
{
    const double sp = std::sin(latRad), cp = std::cos(latRad);
    const double sl = std::sin(lonRad), cl = std::cos(lonRad);
    const double sr = std::sin(rotationRad), cr = std::cos(rotationRad);
    Rotation r;
    r.m[0][0] = cl * cr - sr * sl * sp;
    r.m[0][1] = -cl * sr - cr * sl * sp;
    r.m[0][2] = sl * cp;
    r.m[1][0] = cp * sr;
    r.m[1][1] = cr * cp;
    r.m[1][2] = sp;
    r.m[2][0] = -sl * cr - sr * cl * sp;
    r.m[2][1] = sr * sl - cr * cl * sp;
    r.m[2][2] = cl * cp;
    return r;
}

GlobeView::GlobeView(QSize imageSize, double focalLength, double viewDistance, double globeRadius,
                     const Rotation& worldFromView, QPoint shift)
    : width(imageSize.width()), height(imageSize.height()), focalLength(focalLength),
      distance(viewDistance), radius(globeRadius), worldFromViewRotation(worldFromView),
      shiftX(shift.x()), shiftY(shift.y())
{
}

// Hides only what faces the viewer less than the horizon does: a facing value
// that is no number passes (the grid's own angles always give numbers).
std::optional<GlobeView::Projection> GlobeView::project(double latRad, double lonRad) const
{
    const SurfacePoint p = surfacePoint(latRad, lonRad);
    if (p.vz / radius < radius / distance)
        return std::nullopt;
    return onImage(p);
}

std::optional<GlobeView::Projection> GlobeView::projectFinite(double latRad, double lonRad) const
{
    const SurfacePoint p = surfacePoint(latRad, lonRad);
    if (!(p.vz / radius >= radius / distance) || !std::isfinite(p.vx) || !std::isfinite(p.vy))
        return std::nullopt;
    return onImage(p);
}

// The columns of worldFromView are the view's right, up and towards-the-viewer
// axes in the world frame, so the view coordinates are the point's products
// with them.
GlobeView::SurfacePoint GlobeView::surfacePoint(double latRad, double lonRad) const
{
    const double R = radius;
    SurfacePoint p;
    p.X = R * std::cos(latRad) * std::sin(lonRad);
    p.Y = R * std::sin(latRad);
    p.Z = R * std::cos(latRad) * std::cos(lonRad);
    const double (&m)[3][3] = worldFromViewRotation.m;
    p.vx = p.X * m[0][0] + p.Y * m[1][0] + p.Z * m[2][0];
    p.vy = p.X * m[0][1] + p.Y * m[1][1] + p.Z * m[2][1];
    p.vz = p.X * m[0][2] + p.Y * m[1][2] + p.Z * m[2][2];
    return p;
}

// A perspective projection onto the image plane focalLength pixels in front
// of the viewer, truncated towards zero. The pixel is summed in doubles (whole
// numbers, exact), so that no offset or shift, however far, overflows an int.
std::optional<GlobeView::Projection> GlobeView::onImage(const SurfacePoint& p) const
{
    const double F = focalLength, D = distance;
    const double x = std::trunc(F * p.vx / (D - p.vz)) + width / 2 + shiftX;
    const double y = std::trunc(-F * p.vy / (D - p.vz)) + height / 2 + shiftY;
    if (!(x >= 0 && x < width && y >= 0 && y < height))
        return std::nullopt;
    return Projection{p.X, p.Y, p.Z, p.vz / radius, static_cast<int>(x), static_cast<int>(y)};
}
