// SPDX-License-Identifier: GPL-2.0-or-later
#include "astro/sgp4.h"
#include "astro/twolineelements.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

// Tests the parser of two-line element sets, starting from one valid pair of 69-character lines.
// Most cases change a field through edited(), which recomputes the check digit so that the parser
// gets as far as judging the field itself. Accepted lines are compared by the values they give,
// refused ones by line number and exact wording, and Sgp4::fromTle must report the same wording.
const std::string kLine1 = "1 25544U 98067A   26350.52083333  .00016717  00000-0  30270-3 0  9990";
const std::string kLine2 = "2 25544  51.6393 204.5127 0004537 102.3419 257.8312 15.49845311 45232";

/// `line` with `text` put at the 1-based `column` and the check digit made right again.
std::string edited(std::string line, int column, const std::string& text)
{
    // Overwriting exactly text.size() characters keeps the length at 69, so `text` must end by
    // column 68.
    line.replace(static_cast<std::size_t>(column - 1), text.size(), text);
    // Column 69 still holds the old digit here, which is harmless because checkDigit() leaves that
    // column out of its sum.
    line[68] = static_cast<char>('0' + TwoLineElements::checkDigit(line));
    return line;
}

TEST(TwoLineElements, ReadsEveryField)
{
    const std::optional<TwoLineElements> e = TwoLineElements::parse(kLine1, kLine2);
    ASSERT_TRUE(e);
    EXPECT_EQ(e->catalogue, 25544);
    EXPECT_EQ(e->catalogueText, "25544");
    // Day 1 is 1 January, so day 350.52083333 is 349.52083333 days after Julian date 2461041.5.
    // Doubles of this size lie about 4.7e-10 apart, hence the tolerance.
    EXPECT_NEAR(e->epochJulianDate, 2461391.02083333, 1e-8);   // 2026 Dec 16 12:30 UTC
    EXPECT_DOUBLE_EQ(e->bstar, 0.30270e-3);
    EXPECT_DOUBLE_EQ(e->inclinationRad, 51.6393 * M_PI / 180);
    EXPECT_DOUBLE_EQ(e->ascendingNodeRad, 204.5127 * M_PI / 180);
    EXPECT_DOUBLE_EQ(e->eccentricity, 0.0004537);
    EXPECT_DOUBLE_EQ(e->argPerigeeRad, 102.3419 * M_PI / 180);
    EXPECT_DOUBLE_EQ(e->meanAnomalyRad, 257.8312 * M_PI / 180);
    EXPECT_DOUBLE_EQ(e->meanMotionRevPerDay, 15.49845311);
}

TEST(TwoLineElements, ReadsNegativeDragAndBlankOptionalFields)
{
    // Blanks the launch designator (columns 10-17) and the revolution number (columns 64-68).
    const std::optional<TwoLineElements> e =
        TwoLineElements::parse(edited(kLine1, 10, "        "), edited(kLine2, 64, "     "));
    ASSERT_TRUE(e);
    // The decimal point is implied before the first digit: -13525-3 means -0.13525 times ten to
    // the power -3.
    const std::optional<TwoLineElements> negative = TwoLineElements::parse(edited(kLine1, 54, "-13525-3"), kLine2);
    ASSERT_TRUE(negative);
    EXPECT_DOUBLE_EQ(negative->bstar, -0.13525e-3);
}

TEST(TwoLineElements, ReadsAlpha5CatalogueNumbers)
{
    const struct {
        const char* field;
        int number;
    } cases[] = {{"00005", 5}, {"99999", 99999}, {"A0000", 100000}, {"H9999", 179999},
                 {"J0000", 180000}, {"N1234", 221234}, {"P0000", 230000}, {"Z9999", 339999}};
    for (const auto& c : cases) {
        EXPECT_EQ(TwoLineElements::catalogueNumber(c.field), c.number) << c.field;
        // Both lines need the same number, or parse() would refuse them as a mismatch.
        const std::optional<TwoLineElements> e =
            TwoLineElements::parse(edited(kLine1, 3, c.field), edited(kLine2, 3, c.field));
        ASSERT_TRUE(e) << c.field;
        EXPECT_EQ(e->catalogue, c.number);
        EXPECT_EQ(e->catalogueText, c.field);
    }
    for (const char* bad : {"I0000", "O1234", "a0001", "1234A", "12 45", "AB123", ""})
        EXPECT_FALSE(TwoLineElements::catalogueNumber(bad)) << bad;
}

TEST(TwoLineElements, RefusesBadLinesWithTheReason)
{
    // Set by hand, since edited() would put the right digit, 2, back.
    std::string badCheck = kLine2;
    badCheck[68] = '7';
    // Range cases sit just outside the limits: day 0 and day 367, inclination 181, anomaly
    // 360.0001. The eccentricity 0.04537 is refused for its written point, as that field implies
    // one. I0001 goes into both lines so that they agree and only the number itself is at fault.
    const struct {
        std::string line1, line2;
        int line;
        const char* reason;
    } cases[] = {
        {kLine1.substr(0, 68), kLine2, 1, "line 1 has 68 characters instead of 69"},
        {kLine1, kLine2 + " ", 2, "line 2 has 70 characters instead of 69"},
        {kLine1, "", 2, "line 2 has 0 characters instead of 69"},
        {kLine1, badCheck, 2, "line 2 has check digit '7' instead of 2"},
        {kLine2, kLine1, 1, "line 1 does not start with \"1 \""},
        {kLine1, edited(kLine2, 1, "3"), 2, "line 2 does not start with \"2 \""},
        {kLine1, edited(kLine2, 3, "25545"), 2, "line 2 is of catalogue number \"25545\", line 1 of \"25544\""},
        {edited(kLine1, 3, "I0001"), edited(kLine2, 3, "I0001"), 1,
         "line 1: the catalogue number (columns 3-7) reads \"I0001\""},
        {edited(kLine1, 19, "2x"), kLine2, 1, "line 1: the epoch year (columns 19-20) reads \"2x\""},
        {edited(kLine1, 21, "000.52083333"), kLine2, 1,
         "line 1: the epoch day (columns 21-32) reads \"000.52083333\""},
        {edited(kLine1, 21, "367.00000000"), kLine2, 1,
         "line 1: the epoch day (columns 21-32) reads \"367.00000000\""},
        {edited(kLine1, 34, " .0001.717"), kLine2, 1,
         "line 1: the first derivative of the mean motion (columns 34-43) reads \" .0001.717\""},
        {edited(kLine1, 45, " 0000?-0"), kLine2, 1,
         "line 1: the second derivative of the mean motion (columns 45-52) reads \" 0000?-0\""},
        {edited(kLine1, 54, " 30270*3"), kLine2, 1, "line 1: the drag term (columns 54-61) reads \" 30270*3\""},
        {kLine1, edited(kLine2, 9, "181.0000"), 2, "line 2: the inclination (columns 9-16) reads \"181.0000\""},
        {kLine1, edited(kLine2, 9, " 5l.6393"), 2, "line 2: the inclination (columns 9-16) reads \" 5l.6393\""},
        {kLine1, edited(kLine2, 18, "-04.5127"), 2,
         "line 2: the ascending node (columns 18-25) reads \"-04.5127\""},
        {kLine1, edited(kLine2, 27, "0.04537"), 2, "line 2: the eccentricity (columns 27-33) reads \"0.04537\""},
        {kLine1, edited(kLine2, 35, "        "), 2,
         "line 2: the argument of perigee (columns 35-42) reads \"        \""},
        {kLine1, edited(kLine2, 44, "360.0001"), 2, "line 2: the mean anomaly (columns 44-51) reads \"360.0001\""},
        {kLine1, edited(kLine2, 53, " 0.00000000"), 2,
         "line 2: the mean motion (columns 53-63) reads \" 0.00000000\""},
    };
    for (const auto& c : cases) {
        // Fresh for each case, so a reason left from the previous one cannot satisfy the checks.
        TwoLineElements::Failure failure {};
        EXPECT_FALSE(TwoLineElements::parse(c.line1, c.line2, &failure)) << c.reason;
        EXPECT_EQ(failure.line, c.line);
        EXPECT_EQ(failure.reason, c.reason);
        std::string error;
        EXPECT_FALSE(Sgp4::fromTle(c.line1, c.line2, &error));
        EXPECT_EQ(error, c.reason);
    }
}

TEST(TwoLineElements, CheckDigitCountsDigitsAndMinusSigns)
{
    EXPECT_EQ(TwoLineElements::checkDigit(kLine1), 0);
    // The first 68 columns sum to 192, giving 2; counting the final 2 as well would give 4.
    EXPECT_EQ(TwoLineElements::checkDigit(kLine2), 2);
    // Digits count their value, a minus sign 1, and everything else 0: 1 + 1 + 1 + 9 = 12, whose
    // last digit is 2.
    EXPECT_EQ(TwoLineElements::checkDigit("1 -- +9A"), 2);
}

} // namespace
