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
// Fixed-point steps on the latitude: each gains about three digits at any
// height a satellite has, so five are past double precision.
constexpr int kLatitudeIterations = 6;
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
    const double p = std::hypot(r[0], r[1]);
    const double lon = p > 0 ? std::atan2(r[1], r[0]) : 0.0;
    double lat = std::atan2(r[2], p * (1.0 - kWgs84EccentricitySq));
    double n = kWgs84EquatorialRadiusKm;
    for (int i = 0; i < kLatitudeIterations; ++i) {
        const double sinLat = std::sin(lat);
        n = kWgs84EquatorialRadiusKm / std::sqrt(1.0 - kWgs84EccentricitySq * sinLat * sinLat);
        lat = std::atan2(r[2] + kWgs84EccentricitySq * n * sinLat, p);
    }
    const double sinLat = std::sin(lat);
    n = kWgs84EquatorialRadiusKm / std::sqrt(1.0 - kWgs84EccentricitySq * sinLat * sinLat);
    // Well defined at every latitude, unlike p / cos(lat) - n.
    const double height = p * std::cos(lat) + r[2] * sinLat - n * (1.0 - kWgs84EccentricitySq * sinLat * sinLat);
    return {lat * kDegPerRad, lon * kDegPerRad, height};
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
