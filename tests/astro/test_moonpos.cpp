// SPDX-License-Identifier: GPL-2.0-or-later
#include "astro/moonpos.h"

#include "astro/juliandate.h"

#include "reference.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

constexpr double kRadToDeg = 57.29577951308232;
// The lunar series against an independent ephemeris, 1970 to 2106: a few
// hundredths of a degree.
constexpr double kReferenceToleranceDeg = 0.1;

const Reference kReference[] = {
#include "moon_reference.inc"
};

TEST(MoonPos, MatchesIndependentEphemerisFrom1970To2106)
{
    for (const Reference& ref : kReference) {
        const MoonPos::SubPoint moon = MoonPos::subLunarPoint(ref.time);
        EXPECT_NEAR(moon.latDeg, ref.latDeg, kReferenceToleranceDeg) << "time " << ref.time;
        EXPECT_LT(std::fabs(angleDiffDeg(moon.lonDeg, ref.lonDeg)), kReferenceToleranceDeg)
            << "time " << ref.time;
        EXPECT_GT(moon.lonDeg, -360.0);
        EXPECT_LT(moon.lonDeg, 360.0);
    }
}

TEST(MoonPos, Example1992April12)
{
    const unsigned long t = 703036800;   // 1992-04-12 00:00:00 UTC
    const double T = MoonPos::julianCenturies(t);
    EXPECT_NEAR(T, 0.922779, 1e-6);
    const MoonPos::Ecliptic ecliptic = MoonPos::eclipticPosition(T);
    EXPECT_NEAR(std::fmod(ecliptic.lonRad * kRadToDeg, 360.0), 133.16, 0.01);
    EXPECT_GT(ecliptic.lonRad * kRadToDeg, 360.0);   // the series longitude is not reduced
    EXPECT_NEAR(ecliptic.latRad * kRadToDeg, -3.229, 0.001);
    EXPECT_NEAR(ecliptic.distanceEarthRadii, 57.76, 0.01);
    const MoonPos::Equatorial eq =
        MoonPos::eclipticToEquatorial(ecliptic.lonRad, ecliptic.latRad, MoonPos::obliquityRad(T));
    EXPECT_NEAR(eq.raHours, 8.979, 0.001);
    EXPECT_NEAR(eq.decRad * kRadToDeg, 13.77, 0.01);
    EXPECT_NEAR(MoonPos::obliquityRad(T) * kRadToDeg, 23.44, 0.01);
    EXPECT_NEAR(MoonPos::greenwichSiderealHours(t), 13.36, 0.01);
}

TEST(MoonPos, SiderealTimeAtMidnightIsTheta0Alone)
{
    const unsigned long midnight = 703036800;
    const double T0 = (JulianDate::ofDate({1992, 4, 12, 0, 0, 0}) - 2415020.0) / 36525;
    const double theta0 = std::fmod(MoonPos::poly(6.6460656, 2400.051262, 0.00002581, 0, T0), 24.0);
    EXPECT_DOUBLE_EQ(MoonPos::greenwichSiderealHours(midnight), theta0 < 0 ? theta0 + 24 : theta0);
}

TEST(MoonPos, PolyIsHorner)
{
    EXPECT_DOUBLE_EQ(MoonPos::poly(1, 2, 3, 4, 2), 1 + 2 * (2 + 2 * (3 + 2 * 4)));
    EXPECT_NEAR(MoonPos::sinDeg(30), 0.5, 1e-15);
    EXPECT_NEAR(MoonPos::cosDeg(60), 0.5, 1e-15);
}

} // namespace
