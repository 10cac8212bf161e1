// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef VANDRI_ASTRO_SUNPOS_H
#define VANDRI_ASTRO_SUNPOS_H

/// The sub-solar point from a low-precision solar theory: a Kepler orbit with fixed mean
/// elements at the epoch 1990 January 0.0 (1989-12-31 00:00 UTC) and a fixed
/// obliquity of the ecliptic; the mean sidereal time is a polynomial in
/// Julian centuries from J2000.
///
/// Times are whole seconds since 1970-01-01 00:00 UTC. The theory works in
/// radians with pi taken as 3.141592654; the sidereal time is in hours.
/// Latitudes and declinations are north positive, longitudes east positive.
/// The class has no state: every operation is static.
class SunPos
{
public:
    /// The point of the Earth under the sun.
    struct SubPoint {
        double latRad;   ///< the sun's declination, |latRad| <= 0.4091
        double lonRad;   ///< in [-pi, +pi]
    };

    /// A position in equatorial coordinates.
    struct Equatorial {
        double raRad;    ///< right ascension, -pi ... +pi
        double decRad;   ///< declination
    };

    /// The sub-solar point at time t.
    static SubPoint subSolarPoint(unsigned long t);

    /// The sun's geocentric ecliptic longitude at time t, in radians, not
    /// reduced to one turn (about 1.79 ... 8.08); its ecliptic latitude is 0.
    static double eclipticLongitudeRad(unsigned long t);

    /// The equatorial position of the ecliptic longitude lonRad and latitude
    /// latRad, with the fixed obliquity of the ecliptic.
    static Equatorial eclipticToEquatorial(double lonRad, double latRad);

    /// Greenwich mean sidereal time at time t, in hours, 0 <= value < 24.
    static double greenwichSiderealHours(unsigned long t);

    /// The eccentric anomaly E (radians) for the mean anomaly meanAnomalyRad,
    /// by Newton's method on E - e sin E = M.
    static double eccentricAnomalyRad(double meanAnomalyRad);
};

#endif
