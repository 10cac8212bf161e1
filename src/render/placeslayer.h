// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef VANDRI_RENDER_PLACESLAYER_H
#define VANDRI_RENDER_PLACESLAYER_H

#include "render/layer.h"
#include "render/markeroverlay.h"

/// The frame's places, when the options show them: rings with their names.
class PlacesLayer final : public Layer
{
public:
    void draw(Frame& frame) override;

private:
    MarkerOverlay overlay;   // keeps the drawings of the names
};

#endif
