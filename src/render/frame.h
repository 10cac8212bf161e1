// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef VANDRI_RENDER_FRAME_H
#define VANDRI_RENDER_FRAME_H

#include "astro/sky.h"
#include "render/frameview.h"
#include "render/projection.h"
#include "render/renderoptions.h"
#include "render/surface.h"

#include <QImage>

#include <functional>

class MapImage;
class MarkerList;
class SatelliteSky;
class TracePool;

/// One frame being drawn, as its layers see it: the image, what it shows
/// and the projection every layer draws through.
struct Frame {
    QImage& image;                  ///< 32 bits a pixel, of the view's size
    const FrameView& view;
    const Projection& projection;
    const Sky& sky;
    const RenderOptions& options;   ///< usable values
    Surface& surface;               ///< the lit maps
    const MapImage* background;     ///< the background picture; null: none
    const MarkerList* places;       ///< null: none
    const SatelliteSky* satellites; ///< at the frame's time; null: none
    TracePool& pool;                ///< the threads that trace the surface
    /// What the calling thread runs between the rows it traces.
    const std::function<void()>& betweenRows;
    /// Whether the image's memory is new to the renderer (the first frame,
    /// or new pixels): its pages may be still untouched.
    bool newPixels;
};

#endif
