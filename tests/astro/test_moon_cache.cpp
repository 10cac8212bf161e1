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
    double lat = 0, lon = 0;
    MoonPos::getMoonPos(first, &lat, &lon);
    MoonPos::getMoonPos(later, &lat, &lon);

    const double T = MoonPos::jcentury(later);
    double lambda = 0, beta = 0, distance = 0;
    MoonPos::moonpos(lambda, beta, distance, T);
    double ra = 0, dec = 0;
    MoonPos::compute_ra_dec(lambda, beta, ra, dec, MoonPos::compute_obliquity(MoonPos::jcentury(first)));
    EXPECT_DOUBLE_EQ(lat, dec * kRadToDeg);

    double ownRa = 0, ownDec = 0;
    MoonPos::compute_ra_dec(lambda, beta, ownRa, ownDec, MoonPos::compute_obliquity(T));
    EXPECT_NE(lat, ownDec * kRadToDeg);
}

} // namespace
