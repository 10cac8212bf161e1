// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef VANDRI_ASTRO_SATELLITEGEOMETRY_H
#define VANDRI_ASTRO_SATELLITEGEOMETRY_H

#include <array>

/// The point of the Earth under a satellite and its height, on the WGS-84
/// ellipsoid. Latitude north positive, -90 ... 90; longitude east
/// positive, -180 ... 180.
struct SubSatellitePoint {
    double latDeg;
    double lonDeg;
    double heightKm;   ///< above the ellipsoid
};

/// Where a satellite of the orbit model is over the Earth: from its TEME
/// position to the Earth-fixed frame through the IAU 1982 Greenwich mean
/// sidereal time (polar motion left out), then geodetic coordinates on
/// WGS-84; and whether it is in the Earth's shadow. Positions in km. No
/// state: every operation is static.
class SatelliteGeometry
{
public:
    using Vector = std::array<double, 3>;

    /// The Julian date (UTC) of `unixSeconds` seconds since 1970-01-01 00:00 UTC.
    static double julianDateOfUnixTime(double unixSeconds);

    /// The Earth-fixed position of the TEME position `temeKm` at julianDate.
    static Vector earthFixedFromTeme(const Vector& temeKm, double julianDate);

    /// The geodetic point under the Earth-fixed position `earthFixedKm`
    /// (at the poles the longitude is 0).
    static SubSatellitePoint subSatellitePoint(const Vector& earthFixedKm);

    /// The unit vector towards the sun in the Earth-fixed frame at time t
    /// (whole seconds since 1970-01-01 00:00 UTC), from the program's solar
    /// theory (SunPos).
    static Vector sunDirection(unsigned long t);

    /// Whether `earthFixedKm` lies in the Earth's shadow, taken as a cylinder
    /// of the Earth's equatorial radius behind it, away from the unit vector
    /// `sunDirection` (Earth-fixed).
    static bool inEarthShadow(const Vector& earthFixedKm, const Vector& sunDirection);
};

#endif
