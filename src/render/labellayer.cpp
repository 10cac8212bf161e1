// SPDX-License-Identifier: GPL-2.0-or-later
#include "render/labellayer.h"

#include "render/frame.h"
#include "render/label.h"
#include "render/renderer_constants.h"

using render::toDegrees;

// The angles go through the renderer's radians, as every angle of the frame.
void LabelLayer::draw(Frame& frame)
{
    if (!frame.options.labelVisible)
        return;
    const QString text = render::labelText(frame.sky.time, toDegrees(frame.view.latRad), toDegrees(frame.view.lonRad),
                                           toDegrees(frame.sky.sun.latRad), toDegrees(frame.sky.sun.lonRad));
    render::drawLabel(frame.image, text, frame.options.labelXPx, frame.options.labelYPx, frame.options.textScale);
}
