// SPDX-License-Identifier: GPL-2.0-or-later
#include "astro/juliandate.h"

#include "common/softassert.h"

#include <ctime>

namespace {

constexpr double kJulianDateBase = 1720994.5;   // days
constexpr double kHoursPerDay = 24.0;
constexpr double kMinutesPerDay = 1440.0;
constexpr double kSecondsPerDay = 86400.0;

} // namespace

UtcTime JulianDate::utcTime(unsigned long t)
{
    const std::time_t tt = static_cast<std::time_t>(t);
    std::tm utc {};
    gmtime_r(&tt, &utc);
    return {utc.tm_year + 1900, utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec};
}

double JulianDate::ofMoment(const UtcTime& moment)
{
    VANDRI_CHECK(moment.year >= 1583, "juliandate");
    int year = moment.year;
    int month = moment.month;
    if (month <= 2) {
        year -= 1;
        month += 12;
    }
    const int q = year / 100;
    const int g = 2 - q + q / 4;
    const int yearDays = static_cast<int>(365.25 * year);
    const int monthDays = static_cast<int>(30.6001 * (month + 1));
    // The day count stays an int up to here; the time of day is added to it
    // term by term, and zeros add nothing, so ofDate needs no formula of its own.
    const int days = g + yearDays + monthDays + moment.day;
    return days + moment.hour / kHoursPerDay + moment.minute / kMinutesPerDay
           + moment.second / kSecondsPerDay + kJulianDateBase;
}

double JulianDate::ofDate(const UtcTime& date)
{
    return ofMoment({date.year, date.month, date.day, 0, 0, 0});
}
