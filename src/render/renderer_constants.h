// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef VANDRI_RENDER_RENDERER_CONSTANTS_H
#define VANDRI_RENDER_RENDERER_CONSTANTS_H

#include "maps/mapconstants.h"

#include <QRgb>

namespace render {
// The renderer's approximations of pi, those that place the maps on the
// globe. Frames are compared bit for bit with other builds of this renderer,
// so these exact values are part of its output.
using maps::kPi;
using maps::kHalfPi;
using maps::kTwoPi;

constexpr double kDegreesPerHalfTurn = 180.0;   // deg

/// Degrees to radians with the renderer's pi.
constexpr double toRadians(double degrees) { return degrees * kPi / kDegreesPerHalfTurn; }
/// Radians to degrees with the renderer's pi.
constexpr double toDegrees(double radians) { return radians * kDegreesPerHalfTurn / kPi; }

/// Alpha 255 and no colour: or-ed onto 0x00RRGGBB it makes the pixel opaque.
using maps::kOpaqueBlack;

} // namespace render

#endif
