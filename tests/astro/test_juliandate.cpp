// SPDX-License-Identifier: GPL-2.0-or-later
#include "astro/juliandate.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(JulianDate, CountsDaysAndTimeOfDayAndShiftsJanuaryAndFebruary)
{
    struct Case { UtcTime moment; double jd; };
    const Case cases[] = {
        {{2000, 1, 1, 0, 0, 0}, 2451544.5},   // January: counted as month 13 of 1999
        {{1970, 1, 1, 0, 0, 0}, 2440587.5},
        {{1989, 12, 31, 0, 0, 0}, 2447891.5},
        {{2024, 2, 29, 0, 0, 0}, 2460369.5},
        {{2106, 2, 7, 0, 0, 0}, 2490297.5},
        {{1583, 3, 1, 0, 0, 0}, 2299297.5},
        {{1900, 1, 0, 12, 0, 0}, 2415020.0},
        {{1992, 4, 12, 0, 0, 0}, 2448724.5},
        {{2000, 2, 29, 0, 0, 0}, 2451603.5},
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(JulianDate::ofMoment(c.moment), c.jd) << c.moment.year << "-" << c.moment.month;
    EXPECT_NEAR(JulianDate::ofMoment({1992, 4, 12, 0, 1, 0}) - JulianDate::ofMoment({1992, 4, 12, 0, 0, 0}),
                1.0 / 1440, 1e-9);
    EXPECT_DOUBLE_EQ(JulianDate::ofDate({1900, 1, 0, 12, 0, 0}), 2415019.5);   // the time of day dropped
}

TEST(JulianDate, BeforeGregorianCalendarWarnsAndGoesOn)
{
    testing::internal::CaptureStderr();
    const double jd = JulianDate::ofDate({1500, 3, 1, 0, 0, 0});
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err.rfind("ASSERT: \"moment.year >= 1583\" in juliandate (", 0), 0u) << err;
    EXPECT_DOUBLE_EQ(jd, 2268982.5);   // the same formula, proleptic Gregorian
}

} // namespace
