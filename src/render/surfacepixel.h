// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef VANDRI_RENDER_SURFACEPIXEL_H
#define VANDRI_RENDER_SURFACEPIXEL_H

/// A point of the Earth's surface and the image pixel that shows it.
struct SurfacePixel {
    double X, Y, Z;   ///< the point in the world frame (GlobeView), globe units
    /// How squarely the point faces the viewer: 1 at the view centre, less
    /// farther out (the globe: view-frame z / globe radius, R / D on the
    /// horizon). Overlays draw the points that face the viewer most last.
    double facing;
    int x, y;         ///< image column and row, pixels, shift included
};

#endif
