// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef VANDRI_ASTRO_SKY_H
#define VANDRI_ASTRO_SKY_H

#include "astro/moonpos.h"
#include "astro/sunpos.h"

/// The sky of one moment, worked out once a frame and shared by the frames
/// of every screen: the moment itself and the points of the Earth under the
/// sun and under the moon.
struct Sky {
    unsigned long time = 0;               ///< seconds since 1970-01-01 00:00 UTC
    SunPos::SubPoint sun{0.0, 0.0};       ///< radians, north and east positive
    MoonPos::SubPoint moon{0.0, 0.0};     ///< degrees, north and east positive

    /// The sky at time t (seconds since 1970-01-01 00:00 UTC).
    static Sky at(unsigned long t);
};

#endif
