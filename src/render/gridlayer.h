// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef VANDRI_RENDER_GRIDLAYER_H
#define VANDRI_RENDER_GRIDLAYER_H

#include "render/gridoverlay.h"
#include "render/layer.h"

/// The grid of the options' type over the Earth: white dots, or (shaded)
/// the surface's colour below each dot, brightened.
class GridLayer final : public Layer
{
public:
    void draw(Frame& frame) override;

private:
    GridOverlay grid;
};

#endif
