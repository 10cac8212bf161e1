// SPDX-License-Identifier: GPL-2.0-or-later
#include "markers/markerlist.h"
#include "render/markeroverlay.h"
#include "render/renderer_constants.h"
#include "render/globeprojection.h"
#include "renderfixture.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

constexpr QRgb kGlobe = 0xFF646464;   // the uniform day map, unshaded
constexpr QRgb kGreen = 0xFF00FF00;
constexpr QRgb kMagenta = 0xFFFF00FF;
constexpr int kW = 400, kH = 300;
// The ring of the built-in marker: '+' pixels of the 7 x 7 image, relative
// to its centre.
const std::vector<QPoint> kRing = {
    {-1, -2}, {0, -2}, {1, -2}, {-2, -1}, {2, -1}, {-2, 0},
    {2, 0}, {-2, 1}, {2, 1}, {-1, 2}, {0, 2}, {1, 2}};

class Markers : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = testsupport::makeTempDir();
        r = makeRenderer(uniformMap(dir, "day.bmp", kGlobe), QSize(kW, kH));
        reconfigure(*r, [&](RenderOptions& o) {
            o.ambientRed = o.ambientGreen = o.ambientBlue = 1;
            o.shadeArea = 1.0;
        });
        at.sky = Sky::at(1000000000);
        at.view = {0, 0};
        r->setMarkerList(&list);
        reconfigure(*r, [&](RenderOptions& o) { o.markersVisible = true; });
    }

    void add(double lat, double lon, const char* name, QRgb colour)
    {
        list.append(new Location(lon, lat, name, MarkerColor::fromArgb(colour)));
    }

    QImage frame()
    {
        r->renderFrame(at.sky, at.view);
        return r->getImage();
    }

    QString dir;
    MarkerList list;
    std::unique_ptr<Renderer> r;
    FrameAt at;
};

std::vector<QPoint> pixelsOf(const QImage& img, QRgb value)
{
    std::vector<QPoint> found;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (reinterpret_cast<const QRgb*>(img.constScanLine(y))[x] == value)
                found.emplace_back(x, y);
    return found;
}

/// The centre of the ring drawn in `colour` around (x, y): the marker is
/// centred vertically on the composite, so its centre row is y or y - 1.
bool ringAt(const QImage& img, int x, int y, QRgb colour)
{
    for (int yc : {y, y - 1}) {
        bool all = true;
        for (const QPoint& p : kRing)
            all = all && img.rect().contains(x + p.x(), yc + p.y())
                  && reinterpret_cast<const QRgb*>(img.constScanLine(yc + p.y()))[x + p.x()] == colour;
        if (all)
            return true;
    }
    return false;
}

QPoint centroid(const std::vector<QPoint>& pts)
{
    long sx = 0, sy = 0;
    for (const QPoint& p : pts)
        sx += p.x(), sy += p.y();
    return pts.empty() ? QPoint(-1, -1) : QPoint(int(sx / long(pts.size())), int(sy / long(pts.size())));
}

TEST_F(Markers, PlaceAtViewCentreIsDrawnAtImageCentreWithItsNameToTheRight)
{
    add(0, 0, "Origin", kGreen);
    const QImage img = frame();
    EXPECT_TRUE(ringAt(img, kW / 2, kH / 2, kGreen));
    int rightOfRing = 0, leftOfRing = 0;
    for (const QPoint& p : pixelsOf(img, kGreen)) {
        rightOfRing += p.x() > kW / 2 + 4;
        leftOfRing += p.x() < kW / 2 - 3;
        EXPECT_LT(std::abs(p.y() - kH / 2), 12);
    }
    EXPECT_GT(rightOfRing, 20);   // the name
    EXPECT_EQ(leftOfRing, 0);
}

TEST_F(Markers, ColourRuleLeavesOnlyThePlacesColourAndBlackOutlines)
{
    add(0, 0, "Green Place", kGreen);
    const QImage img = frame();
    auto at = [&](int x, int y) { return reinterpret_cast<const QRgb*>(img.constScanLine(y))[x]; };
    int green = 0;
    for (int y = 1; y < kH - 1; ++y)
        for (int x = 1; x < kW - 1; ++x) {
            const QRgb p = at(x, y);
            EXPECT_NE(p & RGB_MASK, 0x0000FFu) << "blue at " << x << "," << y;
            const bool onGlobe = (x - kW / 2) * (x - kW / 2) + (y - kH / 2) * (y - kH / 2) < 130 * 130;
            if (onGlobe) {
                EXPECT_TRUE(p == kGlobe || p == kGreen || p == 0) << x << "," << y << " " << std::hex << p;
            }
            if (p != kGreen)
                continue;
            ++green;
            // Ring and name are outlined: no green pixel touches the globe.
            for (const QPoint d : {QPoint(1, 0), QPoint(-1, 0), QPoint(0, 1), QPoint(0, -1)}) {
                const QRgb n = at(x + d.x(), y + d.y());
                EXPECT_TRUE(n == kGreen || n == 0) << x << "," << y;
            }
        }
    EXPECT_GT(green, 40);
}

TEST_F(Markers, NorthIsUpEastIsRightAndRotationTurnsThem)
{
    add(10, 0, "", kGreen);
    add(0, 10, "", kMagenta);
    QImage img = frame();
    const QPoint north = centroid(pixelsOf(img, kGreen));
    const QPoint east = centroid(pixelsOf(img, kMagenta));
    EXPECT_LT(north.y(), kH / 2 - 10);
    EXPECT_NEAR(north.x(), kW / 2, 1);
    EXPECT_GT(east.x(), kW / 2 + 10);
    EXPECT_NEAR(east.y(), kH / 2, 1);
    EXPECT_EQ(pixelsOf(img, kGreen).size(), kRing.size());   // an empty name: the ring only

    reconfigure(*r, [&](RenderOptions& o) { o.rotationDeg = 90; });
    img = frame();
    const QPoint turned = centroid(pixelsOf(img, kGreen));
    EXPECT_GT(turned.x(), kW / 2 + 10);
    EXPECT_NEAR(turned.y(), kH / 2, 1);
}

TEST_F(Markers, HorizonCutsOffJustShortOfTheRim)
{
    reconfigure(*r, [&](RenderOptions& o) { o.zoom = 1.0; });
    add(0, 89.8, "", kGreen);     // viewZ 0.00349 < R/D 0.00436
    add(0, 89.7, "", kMagenta);   // viewZ 0.00524
    add(0, 180, "", 0xFF00FFFF);  // the far side
    const QImage img = frame();
    EXPECT_TRUE(pixelsOf(img, kGreen).empty());
    EXPECT_FALSE(pixelsOf(img, kMagenta).empty());
    EXPECT_TRUE(pixelsOf(img, 0xFF00FFFF).empty());
}

TEST_F(Markers, PlaceNearestTheViewCentreIsPaintedLast)
{
    // Listed first, so painting in list order would put the other on top.
    add(0, 0, "", kGreen);
    add(0, 1.3, "", kMagenta);   // about three pixels to the right
    const QImage img = frame();
    EXPECT_TRUE(ringAt(img, kW / 2, kH / 2, kGreen));
    EXPECT_FALSE(pixelsOf(img, kMagenta).empty());
}

TEST_F(Markers, PlacesOfEqualDepthArePaintedInListOrder)
{
    // Enough places that a sort which does not keep the order of equal keys
    // would reorder them; all on one spot, so only the last one shows.
    constexpr int kPlaces = 40;
    auto colourOf = [](int i) { return qRgb(0x40 + 4 * i, 0x20, 0x80); };
    for (int i = 0; i < kPlaces; ++i)
        add(0, 0, "", colourOf(i));
    const QImage img = frame();
    EXPECT_TRUE(ringAt(img, kW / 2, kH / 2, colourOf(kPlaces - 1)));
    for (int i = 0; i < kPlaces - 1; ++i)
        EXPECT_TRUE(pixelsOf(img, colourOf(i)).empty()) << "place " << i;

    // Symmetric about the view centre: equal depths too, and the ring of the
    // later one covers the name of the earlier one.
    list.clear();
    add(0, -1.3, "WWWW", kGreen);
    add(0, 1.3, "", kMagenta);
    EXPECT_TRUE(ringAt(frame(), kW / 2 + 3, kH / 2, kMagenta));
    list.clear();
    add(0, 1.3, "", kMagenta);
    add(0, -1.3, "WWWW", kGreen);
    EXPECT_FALSE(ringAt(frame(), kW / 2 + 3, kH / 2, kMagenta));
}

TEST_F(Markers, BordersCutTheMarkerAndTheShiftDecidesVisibility)
{
    add(0, 0, "Name", kGreen);
    reconfigure(*r, [&](RenderOptions& o) { o.shiftXPx = kW / 2 - 2; o.shiftYPx = 0; });   // two pixels from the right border
    QImage img = frame();
    auto pts = pixelsOf(img, kGreen);
    ASSERT_FALSE(pts.empty());
    for (const QPoint& p : pts)
        EXPECT_GE(p.x(), kW - 4);   // the left of the ring only; the name is cut off

    reconfigure(*r, [&](RenderOptions& o) { o.shiftXPx = -kW / 2 + 2; o.shiftYPx = 0; });   // two pixels from the left border
    img = frame();
    pts = pixelsOf(img, kGreen);
    ASSERT_FALSE(pts.empty());
    EXPECT_FALSE(std::any_of(pts.begin(), pts.end(), [](const QPoint& p) { return p.x() > kW / 2; }));

    reconfigure(*r, [&](RenderOptions& o) { o.shiftXPx = kW / 2; o.shiftYPx = 0; });        // screenX = W: outside, skipped
    EXPECT_TRUE(pixelsOf(frame(), kGreen).empty());
}

TEST_F(Markers, ShiftBringsAPlaceOutsideTheImageIn)
{
    reconfigure(*r, [&](RenderOptions& o) { o.zoom = 3.0; });   // disc radius 450 pixels: 40 deg E lies right of the image
    add(0, 40, "", kGreen);
    EXPECT_TRUE(pixelsOf(frame(), kGreen).empty());
    reconfigure(*r, [&](RenderOptions& o) {
        o.shiftXPx = -150;
        o.shiftYPx = 0;
    });
    EXPECT_EQ(pixelsOf(frame(), kGreen).size(), kRing.size());
}

// The layout of the default places relies on it: nothing is drawn outside
// the area, and the area is no larger than what is drawn.
TEST(MarkerArea, IsTheSmallestRectangleHoldingWhatIsDrawn)
{
    struct Case { const char* name; double scale, lat, lon; };
    const Case cases[] = {
        {"Origin", 1.0, 0, 0},
        {"Bogota, Tokyo", 1.0, 10, -10},   // descenders below the baseline
        {"Jy", 2.0, -10, 5},
        {"", 1.0, 0, 0},                   // the ring alone
        {"CUT OFF AT THE RIGHT BORDER", 1.0, 0, 19},   // capitals: every column as tall
    };
    for (const Case& c : cases) {
        MarkerOverlay overlay;
        overlay.setTextScale(c.scale);
        MarkerList list;
        list.append(new Location(c.lon, c.lat, c.name, MarkerColor::fromArgb(kGreen)));
        QImage img(kW, kH, QImage::Format_ARGB32);
        img.fill(kGlobe);
        RenderOptions options;
        options.zoom = 3.0;   // 19 degrees east lies 50 pixels from the right border
        const GlobeProjection globe(FrameView::of(img.size(), options, {0, 0}));
        const GlobeView& view = globe.camera();
        overlay.draw(img, globe, list);

        QRect drawn;
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x)
                if (reinterpret_cast<const QRgb*>(img.constScanLine(y))[x] != kGlobe)
                    drawn |= QRect(x, y, 1, 1);
        const auto p = view.projectFinite(render::toRadians(c.lat), render::toRadians(c.lon));
        ASSERT_TRUE(p) << c.name;
        EXPECT_EQ(overlay.area(QString::fromLatin1(c.name), QPoint(p->x, p->y)).intersected(img.rect()), drawn)
            << c.name;
    }
}

TEST_F(Markers, EmptyListOrHiddenMarkersDrawNothing)
{
    const QImage plain = frame();
    add(0, 0, "X", kGreen);
    reconfigure(*r, [&](RenderOptions& o) { o.markersVisible = false; });
    EXPECT_EQ(frame(), plain);
    list.clear();
    reconfigure(*r, [&](RenderOptions& o) { o.markersVisible = true; });
    EXPECT_EQ(frame(), plain);
}

} // namespace
