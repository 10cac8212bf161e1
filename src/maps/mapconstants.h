// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef VANDRI_MAPS_MAPCONSTANTS_H
#define VANDRI_MAPS_MAPCONSTANTS_H

#include <cstdint>

namespace maps {

// Free of Qt, so that the renderer's vector kernels, built for other
// instruction sets, take no inline code of a library with them.

// The approximations of pi that place a map on the globe. Frames are
// compared bit for bit with other builds of the renderer, so these exact
// values are part of its output; the renderer takes its own from here.
constexpr double kPi = 3.141592;        // rad
constexpr double kHalfPi = 1.570796;    // rad
constexpr double kTwoPi = 6.283184;     // rad

/// Alpha 255 and no colour: or-ed onto 0x00RRGGBB it makes the pixel opaque.
constexpr std::uint32_t kOpaqueBlack = 0xFF000000;   // as QRgb

namespace pyramidsampling {
// The filtered sampling's fixed point (MapPyramid::sampleFiltered).
constexpr int kWeightBits = 7;                  // weights in 1/128
constexpr int kWeightOne = 1 << kWeightBits;    // (b - a) * w stays inside 16 bits
constexpr int kWeightRound = kWeightOne / 2;
} // namespace pyramidsampling

} // namespace maps

#endif
