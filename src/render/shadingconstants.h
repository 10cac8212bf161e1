// SPDX-License-Identifier: GPL-2.0-or-later
// The constants of the surface's shading rule, shared by the scalar shading
// and the vector kernels (free of Qt for the latter).
#ifndef VANDRI_RENDER_SHADINGCONSTANTS_H
#define VANDRI_RENDER_SHADINGCONSTANTS_H

namespace render::shading {

// Clouds cover the day colour by 1/k of the gap, per channel (red, green, blue).
constexpr double kDayCloudDivisor[3] = {1.5, 1.2, 1.5};
constexpr int kNightCloudDimming = 5;      // night clouds are cloud / 5
constexpr double kNightCloudDarkWeight = 0.5;    // night below the dimmed cloud
constexpr double kNightCloudBrightWeight = 0.25; // night above the dimmed cloud
constexpr double kMaxChannel = 255.0;
// Half-width, in light value, of the band where day fades into the night map.
constexpr double kTwilightBand = 0.1;
constexpr double kTwilightSlope = 5.0;     // w = 0.5 - 5 l across the band
constexpr double kTwilightMid = 0.5;

} // namespace render::shading

#endif
