// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef VANDRI_RENDER_BACKGROUNDLAYER_H
#define VANDRI_RENDER_BACKGROUNDLAYER_H

#include "render/layer.h"

class MapImage;
class QImage;
class TracePool;

/// What lies around the Earth: black, the background picture and the stars
/// (where the projection has a sky to show them in).
class BackgroundLayer final : public Layer
{
public:
    void draw(Frame& frame) override;

private:
    /// Sets every byte of `image` to 0: memory new to the renderer in bands
    /// on `pool`'s threads, other memory on this thread.
    static void clear(QImage& image, TracePool& pool, bool newPixels);
    /// Fills the whole image from `back`, tiled from the top-left corner (a
    /// stretched background already has the image's size).
    static void copyBackImage(QImage& image, const MapImage& back);
    /// Sets W * H * frequency (truncated) grey star pixels, three draws of
    /// the runtime's random generator per star: column, row, brightness.
    static void drawStars(QImage& image, double frequency);
};

#endif
