// SPDX-License-Identifier: GPL-2.0-or-later
#include "render/globeview.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

constexpr double kRadius = 1000.0;       // model units
constexpr double kDistance = 4000.0;     // model units: the horizon lies where facing = 0.25
constexpr double kFocalLength = 500.0;   // pixels
constexpr int kW = 400, kH = 300;
constexpr double kDegree = M_PI / 180;   // rad

GlobeView viewOf(double latDeg, double lonDeg, double rotDeg, QPoint shift = QPoint())
{
    return GlobeView(QSize(kW, kH), kFocalLength, kDistance, kRadius,
                     GlobeView::worldFromView(latDeg * kDegree, lonDeg * kDegree, rotDeg * kDegree), shift);
}

TEST(GlobeView, ViewCentreLandsOnTheImageCentrePlusTheShift)
{
    struct Case { double lat, lon, rot; QPoint shift; };
    const Case cases[] = {{0, 0, 0, {0, 0}}, {48, 11, 30, {0, 0}}, {-33, -70, -75, {60, -40}}};
    for (const Case& c : cases) {
        const auto p = viewOf(c.lat, c.lon, c.rot, c.shift).projectFinite(c.lat * kDegree, c.lon * kDegree);
        ASSERT_TRUE(p) << c.lat << "," << c.lon;
        EXPECT_EQ(QPoint(p->x, p->y), QPoint(kW / 2, kH / 2) + c.shift);
        EXPECT_NEAR(p->facing, 1.0, 1e-12);
    }
}

TEST(GlobeView, HorizonAndImageBordersHideAPoint)
{
    const GlobeView view = viewOf(0, 0, 0);
    struct Case { double lat, lon; bool shown; };
    const Case cases[] = {
        {0, 75, true},     // facing cos 75 = 0.259 > R / D
        {0, 76, false},    // 0.242 < R / D
        {-75, 0, true}, {76, 0, false}, {0, 180, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(view.project(c.lat * kDegree, c.lon * kDegree).has_value(), c.shown) << c.lat << "," << c.lon;
        EXPECT_EQ(view.projectFinite(c.lat * kDegree, c.lon * kDegree).has_value(), c.shown)
            << c.lat << "," << c.lon;
    }
    const auto east = view.project(0, 75 * kDegree);
    ASSERT_TRUE(east);
    EXPECT_GT(east->x, kW / 2 + 100);
    EXPECT_EQ(east->y, kH / 2);
    EXPECT_FALSE(viewOf(0, 0, 0, QPoint(kW / 2 - east->x + kW / 2, 0)).project(0, 75 * kDegree));
    EXPECT_TRUE(viewOf(0, 0, 0, QPoint(kW / 2 - east->x + kW / 2 - 1, 0)).project(0, 75 * kDegree));
}

TEST(GlobeView, TheTwoQueriesDifferOnlyWhereAnAngleIsNoNumber)
{
    const GlobeView view = viewOf(20, -40, 15, QPoint(10, -5));
    for (int lat = -90; lat <= 90; lat += 5)
        for (int lon = -180; lon <= 180; lon += 5) {
            const auto a = view.project(lat * kDegree, lon * kDegree);
            const auto b = view.projectFinite(lat * kDegree, lon * kDegree);
            ASSERT_EQ(a.has_value(), b.has_value()) << lat << "," << lon;
            if (a) {
                EXPECT_EQ(QPoint(a->x, a->y), QPoint(b->x, b->y));
            }
        }
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    EXPECT_FALSE(view.projectFinite(nan, 0));
    EXPECT_FALSE(view.projectFinite(0, inf));
}

} // namespace
