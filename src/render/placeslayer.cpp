// SPDX-License-Identifier: GPL-2.0-or-later
#include "render/placeslayer.h"

#include "render/frame.h"

void PlacesLayer::draw(Frame& frame)
{
    if (!frame.options.markersVisible || !frame.places)
        return;
    // Set for each frame, as options may change; an unchanged scale keeps the names already drawn.
    overlay.setTextScale(frame.options.textScale);
    overlay.draw(frame.image, frame.projection, *frame.places);
}
