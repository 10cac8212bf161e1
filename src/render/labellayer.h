// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef VANDRI_RENDER_LABELLAYER_H
#define VANDRI_RENDER_LABELLAYER_H

#include "render/layer.h"

/// The label, when the options show it: the local time, the view centre and
/// the sub-solar point.
class LabelLayer final : public Layer
{
public:
    void draw(Frame& frame) override;
};

#endif
