// SPDX-License-Identifier: GPL-2.0-or-later
#include "astro/sunpos.h"

#include "astro/juliandate.h"

#include "reference.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

constexpr double kPi = 3.141592654;          // the sun theory's pi
constexpr double kDegPerRad = 180.0 / M_PI;

// Against an independent ephemeris the low-precision theory holds the
// sub-solar point to a few hundredths of a degree over the whole time type.
constexpr double kReferenceToleranceDeg = 0.1;

const Reference kReference[] = {
#include "sun_reference.inc"
};

TEST(SunPos, MatchesIndependentEphemerisFrom1970To2106)
{
    double worstLat = 0, worstLon = 0;
    for (const Reference& ref : kReference) {
        const SunPos::SubPoint sun = SunPos::subSolarPoint(ref.time);
        const double dLat = std::fabs(sun.latRad * kDegPerRad - ref.latDeg);
        const double dLon = std::fabs(angleDiffDeg(sun.lonRad * kDegPerRad, ref.lonDeg));
        EXPECT_LT(dLat, kReferenceToleranceDeg) << "time " << ref.time;
        EXPECT_LT(dLon, kReferenceToleranceDeg) << "time " << ref.time;
        worstLat = std::max(worstLat, dLat);
        worstLon = std::max(worstLon, dLon);
    }
    RecordProperty("worst_lat_deg", std::to_string(worstLat));
    RecordProperty("worst_lon_deg", std::to_string(worstLon));
}

TEST(SunPos, J2000Noon)
{
    const unsigned long t = 946728000;   // 2000-01-01 12:00:00 UTC
    EXPECT_NEAR(SunPos::greenwichSiderealHours(t), 18.697, 0.001);
    const SunPos::SubPoint sun = SunPos::subSolarPoint(t);
    EXPECT_NEAR(sun.latRad * kDegPerRad, -23.0, 0.05);
    EXPECT_NEAR(sun.lonRad * kDegPerRad, 0.84, 0.05);
}

TEST(SunPos, LongitudeStaysWithinHalfTurnAndLatitudeWithinObliquity)
{
    for (unsigned long t = 0; t < 4294967295UL - 7919UL * 86400UL; t += 7919UL * 3607UL) {
        const SunPos::SubPoint sun = SunPos::subSolarPoint(t);
        ASSERT_GE(sun.lonRad, -kPi);
        ASSERT_LE(sun.lonRad, kPi);
        ASSERT_LE(std::fabs(sun.latRad), 0.40912);
    }
}

TEST(SunPos, SiderealTimeAtMidnightIsT0Alone)
{
    // 2024-03-20 00:00:00 UTC: only the 0h term, no time of day.
    const unsigned long t = 1710892800;
    const double T = (JulianDate::ofDate({2024, 3, 20, 0, 0, 0}) - 2451545.0) / 36525;
    const double t0 = std::fmod((0.000025862 * T + 2400.051336) * T + 6.697374558, 24.0);
    EXPECT_DOUBLE_EQ(SunPos::greenwichSiderealHours(t), t0 < 0 ? t0 + 24 : t0);
    // An hour later the sidereal clock has run 1.002737909 hours.
    EXPECT_NEAR(SunPos::greenwichSiderealHours(t + 3600) - SunPos::greenwichSiderealHours(t), 1.002737909,
                1e-9);
}

TEST(SunPos, EpochAndEarlierTimesGiveMeanAnomalyInOneTurn)
{
    // At the epoch N = 0 and M = 2pi + eps_g - varpi_g before Kepler.
    const double M = 6.283185308 + 4.87650757893409 - 4.935239985213178;
    const double E = SunPos::eccentricAnomalyRad(M);
    const double v = 2 * std::atan(std::sqrt(1.033994144130859) * std::tan(E / 2));
    EXPECT_DOUBLE_EQ(SunPos::eclipticLongitudeRad(631065600), v + 4.935239985213178);
    // Before the epoch: still a longitude in the documented range.
    const double before = SunPos::eclipticLongitudeRad(0);
    EXPECT_GT(before, 1.79);
    EXPECT_LT(before, 8.08);
}

TEST(SunPos, KeplerSolutionSatisfiesEquation)
{
    for (double M : {0.0, 0.001, 1.0, 3.14159, 5.0, 6.28}) {
        const double E = SunPos::eccentricAnomalyRad(M);
        EXPECT_LE(std::fabs(E - 0.016713 * std::sin(E) - M), 1e-10) << M;
    }
}

TEST(SunPos, EclipticToEquatorialAtEquinoxAndSolstice)
{
    const SunPos::Equatorial equinox = SunPos::eclipticToEquatorial(0, 0);
    EXPECT_DOUBLE_EQ(equinox.raRad, 0);
    EXPECT_DOUBLE_EQ(equinox.decRad, 0);
    const SunPos::Equatorial solstice = SunPos::eclipticToEquatorial(kPi / 2, 0);
    EXPECT_NEAR(solstice.raRad, kPi / 2, 1e-9);
    EXPECT_NEAR(solstice.decRad, 0.40911550907006206, 1e-12);
}

} // namespace
