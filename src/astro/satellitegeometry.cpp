// SPDX-License-Identifier: GPL-2.0-or-later
#include "astro/satellitegeometry.h"

#include "astro/siderealtime.h"
#include "astro/sunpos.h"

#include <cmath>

namespace {
constexpr double kDegPerRad = 180.0 / M_PI;
constexpr double kSecondsPerDay = 86400.0;
constexpr double kUnixEpochJulianDate = 2440587.5;
constexpr double kWgs84EquatorialRadiusKm = 6378.137;
constexpr double kWgs84Flattening = 1.0 / 298.257223563;
constexpr double kWgs84EccentricitySq = kWgs84Flattening * (2.0 - kWgs84Flattening);
// Steps of Bowring's iteration: after three the latitude is within 1e-9
// degrees out to ten times the geostationary height (tests).
constexpr int kBowringIterations = 3;
} // namespace

double SatelliteGeometry::julianDateOfUnixTime(double unixSeconds)
{
    return kUnixEpochJulianDate + unixSeconds / kSecondsPerDay;
}

SatelliteGeometry::Vector SatelliteGeometry::earthFixedFromTeme(const Vector& temeKm, double julianDate)
{
    const double gmst = SiderealTime::greenwichMeanRad(julianDate);
    const double c = std::cos(gmst), s = std::sin(gmst);
    return {c * temeKm[0] + s * temeKm[1], -s * temeKm[0] + c * temeKm[1], temeKm[2]};
}

SubSatellitePoint SatelliteGeometry::subSatellitePoint(const Vector& r)
{
    constexpr double a = kWgs84EquatorialRadiusKm;
    constexpr double b = a * (1.0 - kWgs84Flattening);
    constexpr double e2 = kWgs84EccentricitySq;
    constexpr double ep2 = e2 / (1.0 - e2);
    const double p = std::hypot(r[0], r[1]);
    if (p == 0) {
        // On the axis: a pole, longitude 0 by convention.
        return {r[2] >= 0 ? 90.0 : -90.0, 0.0, std::fabs(r[2]) - b};
    }
    // Bowring's iteration on the reduced latitude beta, without angles:
    // tan(lat) = (z + e'^2 b sin^3 beta) / (p - e^2 a cos^3 beta) and
    // tan(beta) = (1 - f) tan(lat).
    double num = r[2], den = p * (1.0 - kWgs84Flattening);
    for (int i = 0; i < kBowringIterations; ++i) {
        const double tanBeta = (1.0 - kWgs84Flattening) * num / den;
        const double cosBeta = 1.0 / std::sqrt(1.0 + tanBeta * tanBeta);
        const double sinBeta = tanBeta * cosBeta;
        num = r[2] + ep2 * b * sinBeta * sinBeta * sinBeta;
        den = p - e2 * a * cosBeta * cosBeta * cosBeta;
    }
    const double norm = std::hypot(num, den);
    const double sinLat = num / norm, cosLat = den / norm;
    const double w = 1.0 - e2 * sinLat * sinLat;
    // Well defined at every latitude, unlike p / cos(lat) - N.
    const double height = p * cosLat + r[2] * sinLat - a * std::sqrt(w);
    return {std::atan2(num, den) * kDegPerRad, std::atan2(r[1], r[0]) * kDegPerRad, height};
}

SatelliteGeometry::Vector SatelliteGeometry::sunDirection(unsigned long t)
{
    const SunPos::SubPoint sun = SunPos::subSolarPoint(t);
    const double c = std::cos(sun.latRad);
    return {c * std::cos(sun.lonRad), c * std::sin(sun.lonRad), std::sin(sun.latRad)};
}

bool SatelliteGeometry::inEarthShadow(const Vector& r, const Vector& sun)
{
    const double along = r[0] * sun[0] + r[1] * sun[1] + r[2] * sun[2];
    if (along >= 0)
        return false;
    const double offAxisSq = r[0] * r[0] + r[1] * r[1] + r[2] * r[2] - along * along;
    return offAxisSq < kWgs84EquatorialRadiusKm * kWgs84EquatorialRadiusKm;
}
