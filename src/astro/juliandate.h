// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef VANDRI_ASTRO_JULIANDATE_H
#define VANDRI_ASTRO_JULIANDATE_H

/// A moment in UTC as calendar fields: the Gregorian year, month 1 ... 12,
/// day of the month, hour, minute and second.
struct UtcTime {
    int year;
    int month;
    int day;
    int hour;
    int minute;
    int second;
};

/// The calendar step shared by the solar and the lunar theory: Julian dates
/// of moments on the Gregorian calendar, counted as whole days from the year
/// and the month (January and February as months 13 and 14 of the year
/// before) plus the time of day as a fraction of a day. No object state:
/// every operation is static.
class JulianDate
{
public:
    /// The UTC calendar fields of time t (whole seconds since 1970-01-01
    /// 00:00 UTC); 1900, month 1, day 0, 00:00:00 if t is beyond the range
    /// of the C library's calendar.
    static UtcTime utcTime(unsigned long t);

    /// Julian date of the moment. Years before 1583 (before the Gregorian
    /// calendar) draw a non-fatal warning and count proleptically.
    static double ofMoment(const UtcTime& moment);

    /// Julian date of 0h UT of the date; its time of day is not used. The
    /// same value as ofMoment at 00:00:00, to the last bit.
    static double ofDate(const UtcTime& date);
};

#endif
