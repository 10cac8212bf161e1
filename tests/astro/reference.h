// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef VANDRI_TESTS_ASTRO_REFERENCE_H
#define VANDRI_TESTS_ASTRO_REFERENCE_H

#include <cmath>

/// One position from an independent ephemeris: a time and the point of the
/// Earth under the body, degrees, north and east positive.
struct Reference {
    unsigned long time;
    double latDeg;
    double lonDeg;
};

/// a - b in degrees, brought into [-180, 180].
inline double angleDiffDeg(double a, double b)
{
    double d = std::fmod(a - b, 360.0);
    if (d > 180)
        d -= 360;
    if (d < -180)
        d += 360;
    return d;
}

#endif
