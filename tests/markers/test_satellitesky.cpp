// SPDX-License-Identifier: GPL-2.0-or-later
#include "markers/satellitesky.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Checks the satellites' positions at a given moment, the messages that come with them and the
// text that describes a position. A test makes satellites from element lines, hands them to a
// SatelliteSky with setSatellites and calls update with a time in Unix seconds and a number of
// threads. update returns the new messages, and entries() then holds the fix and track of each
// satellite. Times are counted from an element set's epoch, because the age of the elements
// decides whether a message is due.
const char* const kIss1 = "1 25544U 98067A   26350.52083333  .00016717  00000-0  30270-3 0  9990";
const char* const kIss2 = "2 25544  51.6393 204.5127 0004537 102.3419 257.8312 15.49845311 45232";
// Decays 55 minutes after its epoch (error 6), in the paper's verification set.
const char* const kDecaying1 = "1 28872U 05037B   05333.02012661  .25992681  00000-0  24476-3 0  1534";
const char* const kDecaying2 = "2 28872  96.4736 157.9986 0303955 244.0492 110.6523 16.46015938 10708";
constexpr double kSecondsPerDay = 86400.0;
// The Julian date of the Unix epoch; it ends in .5 because Julian days begin at noon.
constexpr double kUnixEpochJd = 2440587.5;

// Sets only the name and the orbit model. Element lines that cannot be parsed are recorded as a
// test failure here.
Satellite satellite(const char* name, const char* line1, const char* line2)
{
    std::optional<Sgp4> model = Sgp4::fromTle(line1, line2);
    EXPECT_TRUE(model);
    return Satellite{name, *model};
}

double epochS(const Satellite& s) { return (s.model.epochJulianDate() - kUnixEpochJd) * kSecondsPerDay; }

std::vector<std::string> strings(const std::vector<QString>& messages)
{
    std::vector<std::string> result;
    for (const QString& m : messages)
        result.push_back(m.toStdString());
    return result;
}

struct MessageCase {
    const char* what;
    std::vector<Satellite> satellites;
    // Counted from the ISS epoch in every case, also where the ISS is not among the satellites.
    double daysAfterIssEpoch;
    std::vector<std::string> first;   ///< the messages of the first update; the second has none
    std::vector<bool> shown;          ///< which satellites have a fix
};

TEST(SatelliteSky, SaysEachFailureAndOldElementsOnceAndLeavesOutWhatFails)
{
    const Satellite iss = satellite("ISS (ZARYA)", kIss1, kIss2);
    const Satellite decaying = satellite("DECAYING", kDecaying1, kDecaying2);
    // The step from the ISS epoch to the decaying satellite's own, which is negative as that epoch
    // is earlier, plus 60 minutes (60 / 1440 of a day). The moment is thus 5 minutes past the
    // decay, with elements only an hour old, so no message about their age joins in.
    const double decayDays = (epochS(decaying) - epochS(iss)) / kSecondsPerDay + 60.0 / 1440;
    // Ages are cut to whole days: 31.5 reads as 31. Several satellites with old elements share one
    // message instead of getting one each, and of two equally old ones the first is named.
    const MessageCase cases[] = {
        {"fresh elements", {iss}, 0.1, {}, {true}},
        {"a satellite that has decayed",
         {decaying},
         decayDays,
         {"satellite \"DECAYING\": it has decayed (error 6 of the orbit model); left out"},
         {false}},
        {"elements 20 days old",
         {iss},
         20.3,
         {"satellite \"ISS (ZARYA)\": its elements are 20 days old; drawn, but its position may be off by many "
          "kilometres"},
         {true}},
        {"two satellites with old elements",
         {iss, satellite("ISS again", kIss1, kIss2)},
         31.5,
         {"the elements of 2 satellites are more than 14 days old (the oldest, of \"ISS (ZARYA)\", 31 days old); "
          "drawn, but their positions may be off by many kilometres"},
         {true, true}},
    };
    for (const MessageCase& c : cases) {
        SCOPED_TRACE(c.what);
        // A new sky for each case, since it remembers what it has already said.
        SatelliteSky sky;
        sky.setSatellites(c.satellites);
        const double t = epochS(iss) + c.daysAfterIssEpoch * kSecondsPerDay;
        EXPECT_EQ(strings(sky.update(t, 1)), c.first);
        // Five minutes later the cause still holds, but it has been reported, so nothing is
        // returned.
        EXPECT_EQ(strings(sky.update(t + 300, 1)), std::vector<std::string>{});
        // A satellite that failed keeps its entry and merely has no fix, so entries and satellites
        // share their indexes.
        ASSERT_EQ(sky.entries().size(), c.shown.size());
        for (std::size_t i = 0; i < c.shown.size(); ++i)
            EXPECT_EQ(sky.entries()[i].fix.has_value(), c.shown[i]) << i;
    }
}

TEST(SatelliteSky, ThreadsGiveTheSameSkyAsOne)
{
    std::vector<Satellite> many(100, satellite("ISS (ZARYA)", kIss1, kIss2));
    SatelliteSky one, several;
    one.setSatellites(many);
    several.setSatellites(many);
    const double t = epochS(many.front()) + 7200;
    one.update(t, 1);
    several.update(t, 8);
    for (std::size_t i = 0; i < many.size(); ++i) {
        // Compared exactly, without a tolerance: dividing the work among threads must not change a
        // single bit of the result.
        EXPECT_EQ(one.entries()[i].fix->point.lonDeg, several.entries()[i].fix->point.lonDeg);
        EXPECT_EQ(one.entries()[i].track.samples().back().point.latDeg,
                  several.entries()[i].track.samples().back().point.latDeg);
    }
}

TEST(SatelliteSky, PositionTextHasTenthsOfDegreesWithTheirHemispheresAndWholeKilometres)
{
    // The hemisphere follows the rounded value, so -0.04 becomes "0.0 N" and not "0.0 S", while
    // -179.96 becomes "180.0 W". Halves go away from zero: 70.05 to 70.1 and 35786.5 to 35787.
    const struct {
        double latDeg, lonDeg, heightKm;
        const char* text;
    } cases[] = {
        {51.64, 12.34, 417.4, "ISS (ZARYA) 51.6 N 12.3 E 417 km"},
        {-33.96, -70.05, 35786.5, "ISS (ZARYA) 34.0 S 70.1 W 35787 km"},
        {-0.04, -179.96, 6.6, "ISS (ZARYA) 0.0 N 180.0 W 7 km"},
        {0.0, 0.0, 0.4, "ISS (ZARYA) 0.0 N 0.0 E 0 km"},
    };
    // Made once with no fix; each case then replaces only the fix, so no orbit has to be computed
    // to reach these positions.
    SatelliteSky::Entry entry{satellite("ISS (ZARYA)", kIss1, kIss2), SatelliteTrack(Sgp4::fromTle(kIss1, kIss2).value()),
                              std::nullopt};
    for (const auto& c : cases) {
        entry.fix = SatelliteTrack::Fix{{c.latDeg, c.lonDeg, c.heightKm}, false, 0.0};
        EXPECT_EQ(SatelliteSky::positionText(entry).toStdString(), c.text);
    }
}

} // namespace
