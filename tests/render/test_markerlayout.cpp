#include "markers/markerlist.h"
#include "render/markerlayout.h"
#include "render/renderer.h"
#include "render/renderer_constants.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

const QSize kFrame(1920, 1080);   // the default places are chosen for this size

struct Place {
    double lat, lon;
    const char* name;
};

std::vector<MarkerLayout::Clash> clashesOf(const std::vector<Place>& places)
{
    MarkerList list;
    for (const Place& p : places)
        list.append(new Location(p.lon, p.lat, p.name, MarkerColor()));
    return MarkerLayout(kFrame, RenderOptions()).clashes(list);
}

TEST(MarkerLayout, NeighboursClashInTheViewsTheSunGives)
{
    // Drawn as "AlgiersTunis" whenever both are on the globe.
    const auto neighbours = clashesOf({{36.78, 3.05, "Algiers"}, {36.80, 10.18, "Tunis"}});
    ASSERT_EQ(neighbours.size(), 1u);
    EXPECT_EQ(neighbours[0].first, 0);
    EXPECT_EQ(neighbours[0].second, 1);

    // Three degrees apart on one meridian: clear in the views of the
    // equinoxes and of June, squeezed together in those of December.
    const auto meridian = clashesOf({{43, 20, "Upper"}, {46, 20, "Lower"}});
    ASSERT_EQ(meridian.size(), 1u);
    EXPECT_LT(meridian[0].viewLatDeg, -10);
    EXPECT_GE(meridian[0].viewLatDeg, -MarkerLayout::kMaxSunLatDeg);

    EXPECT_TRUE(clashesOf({{0, 0, "Null Island"}, {10, 60, "Arabian Sea"}, {-40, -20, "South Atlantic"}}).empty());
}

// Near the limb the globe squeezes any two places together; such a meeting
// of two places that never meet nearer the view centre does not count.
TEST(MarkerLayout, MeetingsBeyondTheReadableAngleDoNotCount)
{
    const Place west{0, 0, "West"}, east{0, 15, "East"};
    EXPECT_TRUE(clashesOf({west, east}).empty());

    // Seen from 74 degrees west of them they stand at 74 and 89 degrees from
    // the view centre, and their names overlap.
    const GlobeView limb = Renderer::cameraFor(kFrame, RenderOptions(), 0, -74);
    const auto w = limb.projectFinite(0, 0);
    const auto e = limb.projectFinite(0, render::toRadians(east.lon));
    ASSERT_TRUE(w && e);
    EXPECT_LT(w->facing, std::cos(render::toRadians(MarkerLayout::kReadableDeg)));
    MarkerOverlay overlay;
    EXPECT_TRUE(overlay.area(west.name, QPoint(w->x, w->y)).intersects(overlay.area(east.name, QPoint(e->x, e->y))));
}

TEST(MarkerLayout, SelectionKeepsEachCandidateThatClashesWithNoneKeptBefore)
{
    struct Case { int count; std::vector<MarkerLayout::Clash> clashes; std::vector<int> kept; };
    const Case cases[] = {
        {3, {}, {0, 1, 2}},
        {4, {{0, 1, 0, 0}, {1, 2, 0, 0}, {2, 3, 0, 0}}, {0, 2}},   // a chain: every other one
        {4, {{2, 3, 0, 0}, {0, 2, 0, 0}, {1, 3, 0, 0}}, {0, 1}},   // any order of the clashes
        {3, {{0, 1, 0, 0}, {0, 2, 0, 0}}, {0}},
        {0, {}, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MarkerLayout::select(c.count, c.clashes), c.kept) << c.count << " candidates";
}

} // namespace
