// SPDX-License-Identifier: GPL-2.0-or-later
#include "astro/sunpos.h"

#include "astro/juliandate.h"

#include <cmath>

namespace {

// This theory takes pi as 3.141592654; the radian constants below are the
// degree values of the elements converted with that value.
constexpr double kPi = 3.141592654;
constexpr double kTwoPi = 6.283185308;

constexpr long long kEpoch = 631065600;        // s, 1989-12-31 00:00:00 UTC
constexpr double kSecondsPerDay = 86400.0;     // s
constexpr double kMeanMotion = 0.017202791634770367;   // rad/day, 2pi/365.242191
constexpr double kEclipticLongitudeAtEpoch = 4.87650757893409;   // rad, 279.403303 deg
constexpr double kPerigeeLongitude = 4.935239985213178;          // rad, 282.768422 deg
constexpr double kEccentricity = 0.016713;
constexpr double kKeplerTolerance = 1e-10;     // rad
constexpr double kEccentricityRatio = 1.033994144130859;  // (1 + e) / (1 - e)
constexpr double kObliquity = 0.40911550907006206;        // rad, 23.440592 deg

constexpr double kJ2000 = 2451545.0;           // Julian date
constexpr double kDaysPerCentury = 36525.0;
constexpr double kHoursToRadians = 0.26179938783333334;   // 2pi / 24
constexpr double kHoursPerDay = 24.0;
constexpr double kSiderealPerSolar = 1.002737909;         // sidereal h per UT h

// Mean sidereal time at 0h UT, hours: 6.697374558 + 2400.051336 T + 0.000025862 T^2.
constexpr double kGst0 = 6.697374558;
constexpr double kGst1 = 2400.051336;
constexpr double kGst2 = 0.000025862;

/// Reduces x into [0, period) by fmod and one addition.
double wrapPositive(double x, double period)
{
    x = std::fmod(x, period);
    if (x < 0)
        x += period;
    return x;
}

} // namespace

double SunPos::greenwichSiderealHours(unsigned long t)
{
    const UtcTime utc = JulianDate::utcTime(t);
    const double T = (JulianDate::ofDate(utc) - kJ2000) / kDaysPerCentury;
    const double t0 = wrapPositive((kGst2 * T + kGst1) * T + kGst0, kHoursPerDay);
    const double ut = utc.hour + (utc.minute + utc.second / 60.0) / 60.0;
    return wrapPositive(t0 + kSiderealPerSolar * ut, kHoursPerDay);
}

double SunPos::eccentricAnomalyRad(double meanAnomalyRad)
{
    const double M = meanAnomalyRad;
    double E = M;
    for (;;) {
        const double delta = E - kEccentricity * std::sin(E) - M;
        if (std::fabs(delta) <= kKeplerTolerance)
            return E;
        E = E - delta / (1 - kEccentricity * std::cos(E));
    }
}

double SunPos::eclipticLongitudeRad(unsigned long t)
{
    const double n = static_cast<double>(static_cast<long long>(t) - kEpoch) / kSecondsPerDay;
    const double N = wrapPositive(n * kMeanMotion, kTwoPi);
    double M = N + kEclipticLongitudeAtEpoch - kPerigeeLongitude;
    if (M < 0)
        M += kTwoPi;
    const double E = eccentricAnomalyRad(M);
    const double v = 2 * std::atan(std::sqrt(kEccentricityRatio) * std::tan(E / 2));
    return v + kPerigeeLongitude;
}

SunPos::Equatorial SunPos::eclipticToEquatorial(double lonRad, double latRad)
{
    const double sinE = std::sin(kObliquity);
    const double cosE = std::cos(kObliquity);
    Equatorial eq;
    eq.raRad = std::atan2(std::sin(lonRad) * cosE - std::tan(latRad) * sinE, std::cos(lonRad));
    eq.decRad = std::asin(std::sin(latRad) * cosE + std::cos(latRad) * sinE * std::sin(lonRad));
    return eq;
}

SunPos::SubPoint SunPos::subSolarPoint(unsigned long t)
{
    const Equatorial eq = eclipticToEquatorial(eclipticLongitudeRad(t), 0.0);
    double lon = eq.raRad - greenwichSiderealHours(t) * kHoursToRadians;
    while (lon < -kPi)
        lon += kTwoPi;
    while (lon > kPi)
        lon -= kTwoPi;
    return {eq.decRad, lon};
}
