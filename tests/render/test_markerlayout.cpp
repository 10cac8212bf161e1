// SPDX-License-Identifier: GPL-2.0-or-later
#include "markers/markerlist.h"
#include "render/markerlayout.h"
#include "render/renderer.h"
#include "render/renderer_constants.h"
#include "support/testsupport.h"

#include <QFontInfo>

#include <gtest/gtest.h>

#include <cmath>
#include <string>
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

std::string describe(const MarkerList& list, const std::vector<MarkerLayout::Clash>& clashes)
{
    const std::vector<const Location*> places(list.begin(), list.end());
    std::string text;
    for (const MarkerLayout::Clash& c : clashes)
        text += places[static_cast<std::size_t>(c.first)]->getName().toStdString() + " and "
                + places[static_cast<std::size_t>(c.second)]->getName().toStdString() + " in the view from "
                + std::to_string(c.viewLatDeg) + " " + std::to_string(c.viewLonDeg) + "\n";
    return text;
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

// Near the limb the globe squeezes any two places together. A meeting counts
// where one of the two can still be read (within kReadableDeg) and the other
// is still drawn (within kVisibleDeg): a readable name must not run into a
// place nearer the limb.
TEST(MarkerLayout, MeetingsNearTheLimbCountWhereANameIsRead)
{
    const Place west{0, 0, "West"}, east{0, 15, "East"};
    // Seen from 65 degrees west of them they stand at 65 and 80 degrees from
    // the view centre, and West's name runs into East's ring.
    const auto pairs = clashesOf({west, east});
    ASSERT_EQ(pairs.size(), 1u);
    const GlobeView view = Renderer::cameraFor(kFrame, RenderOptions(), pairs[0].viewLatDeg, pairs[0].viewLonDeg);
    const auto w = view.projectFinite(0, 0);
    const auto e = view.projectFinite(0, render::toRadians(east.lon));
    ASSERT_TRUE(w && e);
    EXPECT_GE(std::max(w->facing, e->facing), std::cos(render::toRadians(MarkerLayout::kReadableDeg)));
    EXPECT_GE(std::min(w->facing, e->facing), std::cos(render::toRadians(MarkerLayout::kVisibleDeg)));

    // Twice as far apart they meet only where both are beyond the readable
    // angle, or one is hidden: no clash.
    EXPECT_TRUE(clashesOf({west, {0, 30, "East"}}).empty());
    const GlobeView limb = Renderer::cameraFor(kFrame, RenderOptions(), 0, -82);
    const auto w2 = limb.projectFinite(0, 0);
    const auto e2 = limb.projectFinite(0, render::toRadians(30.0));
    ASSERT_TRUE(w2);
    EXPECT_LT(w2->facing, std::cos(render::toRadians(MarkerLayout::kReadableDeg)));
    EXPECT_TRUE(!e2 || e2->facing < std::cos(render::toRadians(MarkerLayout::kVisibleDeg)));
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

// The shipped file was chosen with the names measured in Nimbus Sans Bold,
// the "helvetica" that fontconfig picks from Debian's fonts-urw-base35
// (scripts/packages installs it); another font has other widths.
TEST(MarkerLayout, DefaultPlacesNeverClash)
{
    MarkerList list;
    ASSERT_TRUE(list.loadMarkerFile((testsupport::sourceDir() + "/maps/vandri-markers").toLocal8Bit().constData()));
    MarkerLayout layout(kFrame, RenderOptions());
    const QFontInfo font(layout.nameFont());
    RecordProperty("name_font", (font.family() + " " + font.styleName()).toStdString());
    if (!font.family().startsWith(QLatin1String("Nimbus Sans")) || font.family().contains(QLatin1String("Narrow")))
        GTEST_SKIP() << "names are drawn in " << font.family().toStdString()
                     << ", not Nimbus Sans Bold of fonts-urw-base35, which the default places were chosen with";
    EXPECT_TRUE(font.bold());
    const auto clashes = layout.clashes(list);
    EXPECT_TRUE(clashes.empty()) << describe(list, clashes) << "run maps/make_markers.py to choose the places again";
}

} // namespace
