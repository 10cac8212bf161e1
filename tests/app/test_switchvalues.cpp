// SPDX-License-Identifier: GPL-2.0-or-later
// The switch-value parsers alone: the delimiter forms, and inputs that
// fuzzing found.
#include "app/switchvalues.h"

#include <gtest/gtest.h>

#include <climits>

namespace {

using namespace switchvalues;

TEST(SwitchValues, PositionForms)
{
    struct Case { const char* text; ViewMode kind; double lat, lon; };
    const Case cases[] = {
        {"fixed 30.0 40.53", ViewMode::Fixed, 30.0, 40.53},
        {"sunrel,-12.3,130", ViewMode::SunRelative, -12.3, 130},
        {"fixed/20.0/30.0junk", ViewMode::Fixed, 20, 30},
        {"fixedfoo 10 20", ViewMode::Fixed, 10, 20},
        {"  fixed\t 1   2  ", ViewMode::Fixed, 0, 0},   // the keyword is matched as written
        {"sunrel 10 200", ViewMode::SunRelative, 10, 200},
    };
    for (const Case& c : cases) {
        Position p;
        const PositionStatus st = parsePosition(c.text, &p);
        if (c.text[0] == ' ') {
            EXPECT_EQ(st, PositionStatus::Syntax);
            continue;
        }
        ASSERT_EQ(st, PositionStatus::Ok) << c.text;
        EXPECT_EQ(p.kind, c.kind) << c.text;
        EXPECT_DOUBLE_EQ(p.lat, c.lat) << c.text;
        EXPECT_DOUBLE_EQ(p.lon, c.lon) << c.text;
    }
    Position orbit;
    ASSERT_EQ(parsePosition("orbit 4.2 26.3", &orbit), PositionStatus::Ok);
    EXPECT_DOUBLE_EQ(orbit.periodHours, 4.2);
    EXPECT_DOUBLE_EQ(orbit.inclination, 26.3);
    EXPECT_FALSE(orbit.shiftGiven);
    ASSERT_EQ(parsePosition("orbit 1 30  57", &orbit), PositionStatus::Ok);
    EXPECT_TRUE(orbit.shiftGiven);
    EXPECT_DOUBLE_EQ(orbit.shift, 57);
}

TEST(SwitchValues, LabelPositionKeepsTheSignOfZeroAndStaysInRange)
{
    struct Case { const char* text; bool ok; int x, y; };
    const Case cases[] = {
        {"-5+5", true, -5, 5},      {"+0-0", true, 1, -1},   {"+10-10", true, 10, -10},
        {"5+5", false, 0, 0},       {"-5", false, 0, 0},     {"-", false, 0, 0},
        {"", false, 0, 0},          {"-5x5", false, 0, 0},
        // Found by fuzzing: the integer conversion saturates at INT_MIN,
        // whose negation does not fit an int.
        {"--44444444444444444+1", true, INT_MAX, 1},
        {"+-99999999999-99999999999", true, -INT_MAX, -INT_MAX},
    };
    for (const Case& c : cases) {
        int x = 0, y = 0;
        EXPECT_EQ(parseLabelPos(c.text, &x, &y), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(x, c.x) << c.text;
            EXPECT_EQ(y, c.y) << c.text;
        }
    }
}

TEST(SwitchValues, SizeShiftAndAmbient)
{
    int a = 0, b = 0;
    EXPECT_TRUE(parseSize("1024 768", &a, &b));
    EXPECT_EQ(a, 1024);
    EXPECT_EQ(b, 768);
    EXPECT_TRUE(parseSize("1024,768", &a, &b));
    EXPECT_FALSE(parseSize(" 1024 / 768 ", &a, &b));   // the blank wins: "/ 768" is no height
    EXPECT_FALSE(parseSize("1024", &a, &b));
    EXPECT_TRUE(parseSize("1920x1080", &a, &b));
    EXPECT_EQ(a, 1920);
    EXPECT_EQ(b, 1080);
    EXPECT_TRUE(parseSize("1280X720", &a, &b));
    EXPECT_EQ(b, 720);
    EXPECT_TRUE(parseSize("0,0", &a, &b));   // the caller refuses a size of zero
    EXPECT_FALSE(parseSize("x", &a, &b));
    EXPECT_TRUE(parseShift("-10 -20", &a, &b));
    EXPECT_EQ(a, -10);
    EXPECT_EQ(b, -20);
    EXPECT_FALSE(parseShift("10,20", &a, &b));
    double r = 0, g = 0, bl = 0;
    EXPECT_TRUE(parseAmbientRGB("1,4,20", &r, &g, &bl));
    EXPECT_DOUBLE_EQ(bl, 20);
    EXPECT_FALSE(parseAmbientRGB("1,4", &r, &g, &bl));
    EXPECT_FALSE(parseAmbientRGB("1 inf 3", &r, &g, &bl));
}

TEST(SwitchValues, ByteSizes)
{
    constexpr qint64 kGiB = 1LL << 30;
    const struct {
        const char* text;
        std::optional<qint64> bytes;
    } cases[] = {
        {"20G", 20 * kGiB},   {"20g", 20 * kGiB},   {"20GiB", 20 * kGiB}, {"20GB", 20 * kGiB},
        {" 512M ", 512LL << 20}, {"1.5G", kGiB * 3 / 2}, {"64k", 64 * 1024}, {"2T", 2LL << 40},
        {"1000000", 1000000},  {"1", 1},
        {"0", std::nullopt},   {"0.1", std::nullopt}, {"-1G", std::nullopt}, {"20X", std::nullopt},
        {"G", std::nullopt},   {"", std::nullopt},    {"1e3", std::nullopt}, {"20 G B", std::nullopt},
        {"99999999T", std::nullopt}, {"lots", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(parseByteSize(c.text), c.bytes) << c.text;
}

} // namespace
