// SPDX-License-Identifier: GPL-2.0-or-later
// The moon's obliquity is taken at the first call and kept for the process;
// this test owns its process so that it makes the first call.
#include "astro/moonpos.h"

#include <gtest/gtest.h>

namespace {

constexpr double kRadToDeg = 57.29577951308232;

TEST(MoonPosCache, ObliquityOfTheFirstCallServesTheWholeRun)
{
    const unsigned long first = 100000000;    // 1973
    const unsigned long later = 4200000000;   // 2103
    MoonPos::subLunarPoint(first);
    const MoonPos::SubPoint moon = MoonPos::subLunarPoint(later);

    const double T = MoonPos::julianCenturies(later);
    const MoonPos::Ecliptic ecliptic = MoonPos::eclipticPosition(T);
    const MoonPos::Equatorial eq = MoonPos::eclipticToEquatorial(
        ecliptic.lonRad, ecliptic.latRad, MoonPos::obliquityRad(MoonPos::julianCenturies(first)));
    EXPECT_DOUBLE_EQ(moon.latDeg, eq.decRad * kRadToDeg);

    const MoonPos::Equatorial own =
        MoonPos::eclipticToEquatorial(ecliptic.lonRad, ecliptic.latRad, MoonPos::obliquityRad(T));
    EXPECT_NE(moon.latDeg, own.decRad * kRadToDeg);
}

} // namespace
