// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef VANDRI_ASTRO_GROUNDPOINT_H
#define VANDRI_ASTRO_GROUNDPOINT_H

/// A point of the Earth's surface in degrees: latitude positive north,
/// longitude positive east.
struct GroundPointDeg {
    double latDeg = 0.0;
    double lonDeg = 0.0;
};

#endif
