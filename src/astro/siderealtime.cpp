// SPDX-License-Identifier: GPL-2.0-or-later
#include "astro/siderealtime.h"

#include <cmath>

namespace {
constexpr double kTwoPi = 2.0 * M_PI;
constexpr double kJ2000JulianDate = 2451545.0;
constexpr double kDaysPerCentury = 36525.0;
constexpr double kRadPerDeg = M_PI / 180.0;
constexpr double kSecondsPerDeg = 240.0;   // of sidereal time
// The IAU 1982 polynomial in Julian centuries of UT1 from J2000, seconds of time.
constexpr double kGmstAtJ2000S = 67310.54841;
constexpr double kGmstRateSPerCentury = 876600.0 * 3600.0 + 8640184.812866;
constexpr double kGmstSquareS = 0.093104;
constexpr double kGmstCubeS = -6.2e-6;
} // namespace

double SiderealTime::greenwichMeanRad(double julianDateUt1)
{
    const double t = (julianDateUt1 - kJ2000JulianDate) / kDaysPerCentury;
    const double seconds = kGmstCubeS * t * t * t + kGmstSquareS * t * t + kGmstRateSPerCentury * t + kGmstAtJ2000S;
    double rad = std::fmod(seconds * kRadPerDeg / kSecondsPerDeg, kTwoPi);
    if (rad < 0)
        rad += kTwoPi;
    return rad;
}
