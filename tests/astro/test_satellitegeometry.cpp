// SPDX-License-Identifier: GPL-2.0-or-later
#include "astro/satellitegeometry.h"
#include "astro/sgp4.h"

#include "reference.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

struct PointReference {
    const char* line1;
    const char* line2;
    double minutesSinceEpoch;
    double latDeg, lonDeg, heightKm;
};
const PointReference kPoints[] = {
#include "satellite_reference.inc"
};

constexpr double kAngleToleranceDeg = 0.001;
constexpr double kHeightToleranceKm = 0.01;
constexpr double kMinutesPerDay = 1440.0;

TEST(SatelliteGeometry, SubSatellitePointsMatchTheIndependentModelAndTransformation)
{
    double worstDeg = 0;
    for (const PointReference& ref : kPoints) {
        SCOPED_TRACE(std::string(ref.line1).substr(2, 5) + " at " + std::to_string(ref.minutesSinceEpoch) + " min");
        const std::optional<Sgp4> model = Sgp4::fromTle(ref.line1, ref.line2);
        ASSERT_TRUE(model);
        const Sgp4::State state = model->propagate(ref.minutesSinceEpoch);
        ASSERT_EQ(state.error, 0);
        const double jd = model->epochJulianDate() + ref.minutesSinceEpoch / kMinutesPerDay;
        const SatelliteGeometry::Vector teme {state.positionKm[0], state.positionKm[1], state.positionKm[2]};
        const SubSatellitePoint p = SatelliteGeometry::subSatellitePoint(SatelliteGeometry::earthFixedFromTeme(teme, jd));
        EXPECT_NEAR(p.latDeg, ref.latDeg, kAngleToleranceDeg);
        EXPECT_NEAR(angleDiffDeg(p.lonDeg, ref.lonDeg), 0.0, kAngleToleranceDeg);
        EXPECT_NEAR(p.heightKm, ref.heightKm, kHeightToleranceKm);
        worstDeg = std::max({worstDeg, std::fabs(p.latDeg - ref.latDeg), std::fabs(angleDiffDeg(p.lonDeg, ref.lonDeg))});
    }
    RecordProperty("worst_deg", std::to_string(worstDeg));
}

TEST(SatelliteGeometry, GeodeticPointsOfKnownPositions)
{
    constexpr double a = 6378.137, b = 6356.752314245;   // WGS-84 semi-axes, km
    const struct {
        SatelliteGeometry::Vector r;
        double latDeg, lonDeg, heightKm;
    } cases[] = {
        {{a + 400, 0, 0}, 0, 0, 400},
        {{0, a, 0}, 0, 90, 0},
        {{-(a + 35786), 0, 0}, 0, 180, 35786},
        {{0, 0, b + 800}, 90, 0, 800},     // over the pole: longitude 0 by convention
        {{0, 0, -b}, -90, 0, 0},
        {{0, -(a + 1), 0}, 0, -90, 1},
    };
    for (const auto& c : cases) {
        const SubSatellitePoint p = SatelliteGeometry::subSatellitePoint(c.r);
        EXPECT_NEAR(p.latDeg, c.latDeg, 1e-9);
        EXPECT_NEAR(std::fabs(angleDiffDeg(p.lonDeg, c.lonDeg)), 0, 1e-9);
        EXPECT_NEAR(p.heightKm, c.heightKm, 1e-6);
    }
    // Points along the normal of the ellipsoid, from the surface to beyond
    // the geostationary height, at every latitude.
    const double e2 = 1 - (b * b) / (a * a);
    for (double latDeg : {-89.99, -75.0, -30.0, 0.5, 45.0, 60.0, 89.9}) {
        for (double h : {0.0, 400.0, 1000.0, 20200.0, 35786.0, 400000.0}) {
            const double lat = latDeg * M_PI / 180;
            const double n = a / std::sqrt(1 - e2 * std::sin(lat) * std::sin(lat));
            const double lon = 1.0;   // rad
            const double p = (n + h) * std::cos(lat);
            const SubSatellitePoint g = SatelliteGeometry::subSatellitePoint(
                {p * std::cos(lon), p * std::sin(lon), (n * (1 - e2) + h) * std::sin(lat)});
            EXPECT_NEAR(g.latDeg, latDeg, 1e-9) << latDeg << " " << h;
            EXPECT_NEAR(g.lonDeg, lon * 180 / M_PI, 1e-9);
            EXPECT_NEAR(g.heightKm, h, 1e-6) << latDeg << " " << h;
        }
    }
}

TEST(SatelliteGeometry, EarthFixedFrameTurnsWithTheSiderealTime)
{
    // At J2000.0 the Greenwich mean sidereal time is 280.46062 degrees.
    const SatelliteGeometry::Vector r = SatelliteGeometry::earthFixedFromTeme({7000, 0, 100}, 2451545.0);
    EXPECT_NEAR(std::atan2(r[1], r[0]) * 180 / M_PI, -280.46062 + 360, 1e-4);
    EXPECT_DOUBLE_EQ(r[2], 100);
    EXPECT_NEAR(std::hypot(r[0], r[1]), 7000, 1e-9);
    EXPECT_DOUBLE_EQ(SatelliteGeometry::julianDateOfUnixTime(946728000), 2451545.0);
}

TEST(SatelliteGeometry, CylindricalShadowBehindTheEarth)
{
    const SatelliteGeometry::Vector sun {1, 0, 0};
    const struct {
        SatelliteGeometry::Vector r;
        bool shadow;
    } cases[] = {
        {{-7000, 0, 0}, true},           // straight behind
        {{-42164, 6000, 0}, true},       // far behind, inside the cylinder
        {{-7000, 6400, 0}, false},       // behind, but beside the cylinder
        {{-100, 0, 6370}, true},         // just behind, over the pole
        {{7000, 0, 0}, false},           // towards the sun
        {{0, 7000, 0}, false},           // at the terminator
    };
    for (const auto& c : cases)
        EXPECT_EQ(SatelliteGeometry::inEarthShadow(c.r, sun), c.shadow) << c.r[0] << " " << c.r[1] << " " << c.r[2];
}

TEST(SatelliteGeometry, SunDirectionPointsAtTheSubSolarPoint)
{
    // 2026 June 21 12:00 UTC: the sun over the Tropic of Cancer near longitude 0.
    const SatelliteGeometry::Vector s = SatelliteGeometry::sunDirection(1782043200UL);
    EXPECT_NEAR(std::hypot(s[0], s[1], s[2]), 1.0, 1e-12);
    EXPECT_NEAR(std::asin(s[2]) * 180 / M_PI, 23.44, 0.05);
    EXPECT_NEAR(std::atan2(s[1], s[0]) * 180 / M_PI, 0.4, 1.0);
}

} // namespace
