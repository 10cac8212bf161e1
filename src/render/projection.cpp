// SPDX-License-Identifier: GPL-2.0-or-later
#include "render/projection.h"

#include "render/flatprojection.h"
#include "render/globeprojection.h"

std::unique_ptr<Projection> Projection::create(RenderOptions::Projection kind, const FrameView& view)
{
    switch (kind) {
    case RenderOptions::Projection::Flat:
        return std::make_unique<FlatProjection>(view);
    case RenderOptions::Projection::Globe:
        // Leaves the switch for the return below, which also catches a value outside the
        // enumeration, so that each path yields a projection.
        break;
    }
    return std::make_unique<GlobeProjection>(view);
}
