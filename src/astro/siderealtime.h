// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef VANDRI_ASTRO_SIDEREALTIME_H
#define VANDRI_ASTRO_SIDEREALTIME_H

/// Greenwich mean sidereal time by the IAU 1982 expression, the one the
/// orbit model of the element sets is defined with (the sun's position uses
/// a polynomial of its own: see SunPos). No state: every operation is static.
class SiderealTime
{
public:
    /// The Greenwich mean sidereal angle at the Julian date julianDateUt1
    /// (UT1; UTC is close enough for the element sets), radians, 0 ... 2 pi,
    /// positive eastward from the vernal equinox.
    static double greenwichMeanRad(double julianDateUt1);
};

#endif
