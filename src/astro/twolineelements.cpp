// SPDX-License-Identifier: GPL-2.0-or-later
#include "astro/twolineelements.h"

#include <charconv>
#include <cmath>

namespace {

constexpr double kRadPerDeg = M_PI / 180.0;
constexpr int kFirstCenturyYear = 57;        // two-digit years 57 ... 99 are 1957 ... 1999
constexpr double kLastDayOfYear = 367.0;     // days (exclusive)
constexpr double kMaxInclinationDeg = 180.0;
constexpr double kMaxAngleDeg = 360.0;
constexpr int kAlpha5Base = 10000;           // the letter counts ten-thousands
constexpr int kAlpha5FirstValue = 10;        // 'A'

/// A field of a line by its 1-based first and last column.
struct Column {
    int first;
    int last;
    const char* what;
};

constexpr Column kCatalogue1 {3, 7, "catalogue number"};
constexpr Column kEpochYear {19, 20, "epoch year"};
constexpr Column kEpochDay {21, 32, "epoch day"};
constexpr Column kMeanMotionDot {34, 43, "first derivative of the mean motion"};
constexpr Column kMeanMotionDotDot {45, 52, "second derivative of the mean motion"};
constexpr Column kBstar {54, 61, "drag term"};
constexpr Column kCatalogue2 {3, 7, "catalogue number"};
constexpr Column kInclination {9, 16, "inclination"};
constexpr Column kAscendingNode {18, 25, "ascending node"};
constexpr Column kEccentricity {27, 33, "eccentricity"};
constexpr Column kArgPerigee {35, 42, "argument of perigee"};
constexpr Column kMeanAnomaly {44, 51, "mean anomaly"};
constexpr Column kMeanMotion {53, 63, "mean motion"};

std::string_view field(std::string_view line, Column c)
{
    return line.substr(static_cast<std::size_t>(c.first - 1), static_cast<std::size_t>(c.last - c.first + 1));
}

std::string_view trimmed(std::string_view s)
{
    while (!s.empty() && s.front() == ' ')
        s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ')
        s.remove_suffix(1);
    return s;
}

bool isDigits(std::string_view s)
{
    for (char c : s)
        if (c < '0' || c > '9')
            return false;
    return !s.empty();
}

/// A decimal number written with digits, at most one point and an optional
/// sign, blanks around it allowed.
std::optional<double> decimal(std::string_view text)
{
    std::string_view s = trimmed(text);
    bool negative = false;
    if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
        negative = s.front() == '-';
        s.remove_prefix(1);
    }
    int points = 0, digits = 0;
    for (char c : s) {
        if (c == '.')
            ++points;
        else if (c >= '0' && c <= '9')
            ++digits;
        else
            return std::nullopt;
    }
    if (digits == 0 || points > 1)
        return std::nullopt;
    double value = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    if (ec != std::errc() || end != s.data() + s.size())
        return std::nullopt;
    return negative ? -value : value;
}

/// A number with an assumed leading decimal point and a power of ten, as in
/// " 12345-4" (0.12345e-4) or "-11606-4"; a field of blanks reads as 0.
std::optional<double> impliedPointWithExponent(std::string_view text)
{
    if (trimmed(text).empty())
        return 0.0;
    // [sign] digits sign digit, right-aligned in the field
    std::string_view s = trimmed(text);
    if (s.size() < 3)
        return std::nullopt;
    const char expSign = s[s.size() - 2];
    const char expDigit = s[s.size() - 1];
    if ((expSign != '-' && expSign != '+' && expSign != ' ') || expDigit < '0' || expDigit > '9')
        return std::nullopt;
    std::string_view mantissa = s.substr(0, s.size() - 2);
    std::string number;
    if (!mantissa.empty() && (mantissa.front() == '-' || mantissa.front() == '+')) {
        if (mantissa.front() == '-')
            number += '-';
        mantissa.remove_prefix(1);
    }
    if (!isDigits(mantissa))
        return std::nullopt;
    number += "0.";
    number += mantissa;
    number += 'e';
    number += expSign == '-' ? '-' : '+';
    number += expDigit;
    double value = 0;
    const auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), value);
    if (ec != std::errc() || end != number.data() + number.size())
        return std::nullopt;
    return value;
}

/// Julian date of January 0.0 (December 31 0h) of the Gregorian `year`.
double julianDateOfJan0(int year)
{
    const int y = year - 1;
    const int days = 365 * y + y / 4 - y / 100 + y / 400;   // days before January 1 of `year` since 0001-01-01
    constexpr double kJdOfYear1Jan0 = 1721424.5;            // 0001-01-01 0h is JD 1721425.5
    return kJdOfYear1Jan0 + days;
}

} // namespace

int TwoLineElements::checkDigit(std::string_view line)
{
    int sum = 0;
    for (std::size_t i = 0; i < line.size() && i < kLineLength - 1; ++i) {
        if (line[i] >= '0' && line[i] <= '9')
            sum += line[i] - '0';
        else if (line[i] == '-')
            sum += 1;
    }
    return sum % 10;
}

std::optional<int> TwoLineElements::catalogueNumber(std::string_view text)
{
    std::string_view s = trimmed(text);
    if (s.empty() || s.size() > 5)
        return std::nullopt;
    int value = 0;
    if (s.size() == 5 && s[0] >= 'A' && s[0] <= 'Z') {
        const char letter = s[0];
        if (letter == 'I' || letter == 'O')
            return std::nullopt;
        // The letters skip I and O, which read too much like 1 and 0.
        const int index = letter - 'A' - (letter > 'I' ? 1 : 0) - (letter > 'O' ? 1 : 0);
        value = (kAlpha5FirstValue + index) * kAlpha5Base;
        s.remove_prefix(1);
    }
    if (!isDigits(s))
        return std::nullopt;
    int digits = 0;
    std::from_chars(s.data(), s.data() + s.size(), digits);
    return value + digits;
}

std::optional<TwoLineElements> TwoLineElements::parse(std::string_view line1, std::string_view line2,
                                                      Failure* failure)
{
    auto fail = [failure](int line, std::string reason) -> std::optional<TwoLineElements> {
        if (failure)
            *failure = {line, std::move(reason)};
        return std::nullopt;
    };
    const std::string_view lines[2] = {line1, line2};
    for (int i = 0; i < 2; ++i) {
        const std::string_view line = lines[i];
        const int number = i + 1;
        if (line.size() != kLineLength)
            return fail(number, "line " + std::to_string(number) + " has " + std::to_string(line.size()) +
                                    " characters instead of 69");
        if (line[0] != '0' + number || line[1] != ' ')
            return fail(number, "line " + std::to_string(number) + " does not start with \"" +
                                    std::to_string(number) + " \"");
        const char check = line[kLineLength - 1];
        if (check < '0' || check > '9' || check - '0' != checkDigit(line))
            return fail(number, "line " + std::to_string(number) + " has check digit '" + std::string(1, check) +
                                    "' instead of " + std::to_string(checkDigit(line)));
    }

    TwoLineElements e;
    auto badField = [&](int line, Column c) {
        return fail(line, "line " + std::to_string(line) + ": the " + c.what + " (columns " +
                              std::to_string(c.first) + "-" + std::to_string(c.last) + ") reads \"" +
                              std::string(field(lines[line - 1], c)) + "\"");
    };
    auto number = [&](int line, Column c) { return decimal(field(lines[line - 1], c)); };

    const std::optional<int> catalogue = catalogueNumber(field(line1, kCatalogue1));
    if (!catalogue)
        return badField(1, kCatalogue1);
    if (field(line2, kCatalogue2) != field(line1, kCatalogue1))
        return fail(2, "line 2 is of catalogue number \"" + std::string(trimmed(field(line2, kCatalogue2))) +
                           "\", line 1 of \"" + std::string(trimmed(field(line1, kCatalogue1))) + "\"");
    e.catalogue = *catalogue;
    e.catalogueText = std::string(trimmed(field(line1, kCatalogue1)));

    const std::string_view yearField = field(line1, kEpochYear);
    if (!isDigits(yearField))
        return badField(1, kEpochYear);
    const int twoDigitYear = (yearField[0] - '0') * 10 + (yearField[1] - '0');
    const int year = twoDigitYear < kFirstCenturyYear ? 2000 + twoDigitYear : 1900 + twoDigitYear;
    const std::optional<double> day = number(1, kEpochDay);
    if (!day || *day < 1.0 || *day >= kLastDayOfYear)
        return badField(1, kEpochDay);
    if (!number(1, kMeanMotionDot))
        return badField(1, kMeanMotionDot);
    if (!impliedPointWithExponent(field(line1, kMeanMotionDotDot)))
        return badField(1, kMeanMotionDotDot);
    const std::optional<double> bstar = impliedPointWithExponent(field(line1, kBstar));
    if (!bstar)
        return badField(1, kBstar);
    e.epochJulianDate = julianDateOfJan0(year) + *day;
    e.bstar = *bstar;

    auto angle = [&](Column c, double maxDeg, double& rad) {
        const std::optional<double> deg = number(2, c);
        if (!deg || *deg < 0 || *deg > maxDeg)
            return false;
        rad = *deg * kRadPerDeg;
        return true;
    };
    if (!angle(kInclination, kMaxInclinationDeg, e.inclinationRad))
        return badField(2, kInclination);
    if (!angle(kAscendingNode, kMaxAngleDeg, e.ascendingNodeRad))
        return badField(2, kAscendingNode);
    // Seven digits after an assumed "0."; leading blanks are zeros.
    std::string eccentricity(field(line2, kEccentricity));
    for (std::size_t i = 0; i < eccentricity.size() && eccentricity[i] == ' '; ++i)
        eccentricity[i] = '0';
    if (!isDigits(eccentricity))
        return badField(2, kEccentricity);
    e.eccentricity = *decimal("0." + eccentricity);
    if (!angle(kArgPerigee, kMaxAngleDeg, e.argPerigeeRad))
        return badField(2, kArgPerigee);
    if (!angle(kMeanAnomaly, kMaxAngleDeg, e.meanAnomalyRad))
        return badField(2, kMeanAnomaly);
    const std::optional<double> meanMotion = number(2, kMeanMotion);
    if (!meanMotion || *meanMotion <= 0)
        return badField(2, kMeanMotion);
    e.meanMotionRevPerDay = *meanMotion;
    return e;
}
