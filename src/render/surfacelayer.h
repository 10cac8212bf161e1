// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef VANDRI_RENDER_SURFACELAYER_H
#define VANDRI_RENDER_SURFACELAYER_H

#include "render/layer.h"

/// The lit surface of the Earth, traced row by row through the frame's
/// projection on the frame's threads.
class SurfaceLayer final : public Layer
{
public:
    void draw(Frame& frame) override;
};

#endif
