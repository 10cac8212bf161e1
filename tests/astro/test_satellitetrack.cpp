// SPDX-License-Identifier: GPL-2.0-or-later
#include "astro/satellitetrack.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

const char* const kIss1 = "1 25544U 98067A   26350.52083333  .00016717  00000-0  30270-3 0  9990";
const char* const kIss2 = "2 25544  51.6393 204.5127 0004537 102.3419 257.8312 15.49845311 45232";
// Decays 55 minutes after its epoch (error 6), in the paper's verification set.
const char* const kDecaying1 = "1 28872U 05037B   05333.02012661  .25992681  00000-0  24476-3 0  1534";
const char* const kDecaying2 = "2 28872  96.4736 157.9986 0303955 244.0492 110.6523 16.46015938 10708";
constexpr double kSecondsPerDay = 86400.0;
constexpr double kUnixEpochJd = 2440587.5;
const SatelliteGeometry::Vector kSun{1.0, 0.0, 0.0};

Sgp4 model(const char* line1, const char* line2)
{
    std::optional<Sgp4> m = Sgp4::fromTle(line1, line2);
    EXPECT_TRUE(m);
    return *m;
}

double epochS(const Sgp4& m) { return (m.epochJulianDate() - kUnixEpochJd) * kSecondsPerDay; }

TEST(SatelliteTrack, SpansTheWindowOnTheAbsoluteGridWithExactEndsAndFix)
{
    const Sgp4 iss = model(kIss1, kIss2);
    const double t = std::floor(epochS(iss)) + 3 * 3600 + 7;   // off the grid
    SatelliteTrack track(iss);
    const SatelliteTrack::Update u = track.update(t, kSun);
    ASSERT_TRUE(u.fix);
    const std::vector<SatelliteTrack::Sample>& s = track.samples();
    EXPECT_EQ(s.front().timeS, t - SatelliteTrack::kBeforeS);
    EXPECT_EQ(s.back().timeS, t + SatelliteTrack::kAfterS);
    EXPECT_EQ(s[track.nowIndex()].timeS, t);
    for (std::size_t i = 1; i < s.size(); ++i) {
        EXPECT_GT(s[i].timeS, s[i - 1].timeS);
        EXPECT_LE(s[i].timeS - s[i - 1].timeS, SatelliteTrack::kStepS);
        EXPECT_TRUE(s[i].valid());
        if (i + 1 < s.size() && i != track.nowIndex()) {
            EXPECT_NEAR(std::remainder(s[i].timeS - epochS(iss), SatelliteTrack::kStepS), 0.0, 1e-6) << i;
        }
    }
    // The fix as the model and the transformation give it directly.
    const double minutes = (t - epochS(iss)) / 60.0;
    const Sgp4::State state = iss.propagate(minutes);
    const SubSatellitePoint p = SatelliteGeometry::subSatellitePoint(SatelliteGeometry::earthFixedFromTeme(
        {state.positionKm[0], state.positionKm[1], state.positionKm[2]}, iss.epochJulianDate() + minutes / 1440.0));
    EXPECT_NEAR(u.fix->point.latDeg, p.latDeg, 1e-6);
    EXPECT_NEAR(u.fix->point.lonDeg, p.lonDeg, 1e-6);
    EXPECT_NEAR(u.fix->point.heightKm, p.heightKm, 1e-3);
    const double r = SatelliteTrack::kEarthRadiusKm;
    EXPECT_DOUBLE_EQ(u.fix->footprintHalfAngleRad, std::acos(r / (r + u.fix->point.heightKm)));
}

TEST(SatelliteTrack, TheNextFrameComputesOnlyTheSamplesItAddsAndMatchesAFreshTrack)
{
    const Sgp4 iss = model(kIss1, kIss2);
    const double t = std::floor(epochS(iss)) + 5000.5;
    SatelliteTrack moving(iss);
    moving.update(t, kSun);
    const long first = moving.computedSamples();
    moving.update(t + 300, kSun);
    EXPECT_EQ(moving.computedSamples() - first, 10);
    SatelliteTrack fresh(iss);
    fresh.update(t + 300, kSun);
    ASSERT_EQ(moving.samples().size(), fresh.samples().size());
    for (std::size_t i = 0; i < fresh.samples().size(); ++i) {
        EXPECT_EQ(moving.samples()[i].timeS, fresh.samples()[i].timeS);
        EXPECT_EQ(moving.samples()[i].point.latDeg, fresh.samples()[i].point.latDeg);
        EXPECT_EQ(moving.samples()[i].point.lonDeg, fresh.samples()[i].point.lonDeg);
    }
    // Back in time and far away: the grid is made again, still the same.
    moving.update(t - 86400, kSun);
    fresh = SatelliteTrack(iss);
    fresh.update(t - 86400, kSun);
    EXPECT_EQ(moving.samples().back().point.lonDeg, fresh.samples().back().point.lonDeg);
}

TEST(SatelliteTrack, ADecayedSatelliteHasNoFixAndItsTrackEndsWhereItDecays)
{
    const Sgp4 decaying = model(kDecaying1, kDecaying2);
    SatelliteTrack track(decaying);
    const double decayS = epochS(decaying) + 55 * 60;
    const SatelliteTrack::Update u = track.update(decayS + 600, kSun);
    EXPECT_FALSE(u.fix);
    EXPECT_EQ(u.error, 6);
    for (const SatelliteTrack::Sample& s : track.samples()) {
        if (s.timeS >= decayS) {
            EXPECT_FALSE(s.valid()) << s.timeS - decayS;
        }
    }
    EXPECT_TRUE(track.samples().front().valid());
    // Where the model gives a state again, long after, it stays decayed.
    EXPECT_FALSE(track.update(decayS + 83 * 60, kSun).fix);
}

} // namespace
