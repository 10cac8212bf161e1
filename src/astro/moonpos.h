// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef VANDRI_ASTRO_MOONPOS_H
#define VANDRI_ASTRO_MOONPOS_H

/// The sub-lunar point from a trigonometric lunar series (five mean
/// arguments and the node as cubic polynomials, 50 longitude, 45 latitude
/// and 30 parallax terms), with the obliquity of
/// the ecliptic and the mean sidereal time as polynomials in the same time:
/// Julian centuries T from 1900 January 0.5.
///
/// Times are whole seconds since 1970-01-01 00:00 UTC. The series work in
/// degrees (sines and cosines of degree values, full-precision pi); the
/// ecliptic and equatorial angles are radians, right ascension and sidereal
/// time hours. Latitudes and declinations are north positive, longitudes
/// east positive. The class has no object state: every operation is static.
class MoonPos
{
public:
    /// The point of the Earth under the moon.
    struct SubPoint {
        double latDeg;   ///< the moon's declination
        double lonDeg;   ///< not reduced: strictly between -360 and +360
    };

    /// The moon's geocentric position in ecliptic coordinates.
    struct Ecliptic {
        double lonRad;               ///< not reduced to one turn
        double latRad;
        double distanceEarthRadii;
    };

    /// A position in equatorial coordinates.
    struct Equatorial {
        double raHours;   ///< right ascension, 0 <= raHours < 24
        double decRad;    ///< declination
    };

    /// The sub-lunar point at time t. The obliquity of the ecliptic is taken
    /// once, at the first call, for the whole run.
    static SubPoint subLunarPoint(unsigned long t);

    /// The moon's ecliptic position for T (Julian centuries since 1900
    /// January 0.5).
    static Ecliptic eclipticPosition(double T);

    /// The equatorial position of the ecliptic longitude lonRad and latitude
    /// latRad, with epsRad the obliquity of the ecliptic.
    static Equatorial eclipticToEquatorial(double lonRad, double latRad, double epsRad);

    /// Greenwich mean sidereal time at time t, in hours, 0 <= value < 24.
    static double greenwichSiderealHours(unsigned long t);

    /// Obliquity of the ecliptic in radians for T.
    static double obliquityRad(double T);

    /// Julian centuries of 36525 days from Julian date 2415020.0 to time t.
    static double julianCenturies(unsigned long t);

    /// a0 + a1 t + a2 t^2 + a3 t^3, evaluated as a0 + t (a1 + t (a2 + t a3)).
    static double poly(double a0, double a1, double a2, double a3, double t);

    /// Sine of an angle in degrees.
    static double sinDeg(double degrees);
    /// Cosine of an angle in degrees.
    static double cosDeg(double degrees);

private:
    struct Arguments;
    static Arguments meanArguments(double T);
    static double longitudeSeries(const Arguments& a);
    static double latitudeSeries(const Arguments& a);
    static double parallaxSeries(const Arguments& a);
};

#endif
