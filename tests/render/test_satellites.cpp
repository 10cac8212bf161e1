// SPDX-License-Identifier: GPL-2.0-or-later
// The satellite layer: each satellite's dot where the projection puts the
// point under it, as an independent model and transformation give that
// point (python3-sgp4, tests/astro/make_satellite_references.py), on the
// globe and on the flat map; the -satlabel line in the label.
#include "markers/satellitesky.h"
#include "render/label.h"
#include "render/projection.h"
#include "renderfixture.h"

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
#include "astro/satellite_reference.inc"
};

constexpr QRgb kMagenta = 0xFFFF00FF;   // on a map of (1, 1, 1): only the satellite is drawn in it
constexpr QRgb kDimMagenta = 0xFF7F007F; // in the Earth's shadow: each channel halved
constexpr double kSecondsPerDay = 86400.0;
constexpr double kUnixEpochJd = 2440587.5;
constexpr double kMaxOffPx = 2.0;
constexpr int kSearchPx = 8;
const QSize kSize(320, 240);

/// The centre of the pixels of `frame` within kSearchPx of `near` whose
/// 3 x 3 block is all `colour`: the core of a dot of 5 px, which no 1 px
/// line and no name has. (A map may show the point twice, a turn apart.)
std::optional<QPointF> dotCentreIn(const QImage& frame, QRgb colour, QPoint near)
{
    double sx = 0, sy = 0;
    int n = 0;
    for (int y = std::max(1, near.y() - kSearchPx); y + 1 < frame.height() && y <= near.y() + kSearchPx; ++y)
        for (int x = std::max(1, near.x() - kSearchPx); x + 1 < frame.width() && x <= near.x() + kSearchPx; ++x) {
            bool solid = true;
            for (int dy = -1; dy <= 1 && solid; ++dy)
                for (int dx = -1; dx <= 1 && solid; ++dx)
                    solid = (frame.pixel(x + dx, y + dy) | 0xFF000000) == colour;
            if (solid) {
                sx += x;
                sy += y;
                ++n;
            }
        }
    if (n == 0)
        return std::nullopt;
    return QPointF(sx / n, sy / n);
}

/// The dot's centre in magenta, in full or in shadow.
std::optional<QPointF> dotCentre(const QImage& frame, QPoint near)
{
    const std::optional<QPointF> lit = dotCentreIn(frame, kMagenta, near);
    return lit ? lit : dotCentreIn(frame, kDimMagenta, near);
}

class SatelliteLayerTest : public ::testing::Test {
protected:
    QString map = uniformMap(testsupport::makeTempDir(), "day.bmp", qRgb(1, 1, 1));
};

TEST_F(SatelliteLayerTest, DotsLieWhereTheProjectionPutsTheIndependentSubSatellitePoint)
{
    for (RenderOptions::Projection kind : {RenderOptions::Projection::Globe, RenderOptions::Projection::Flat}) {
        RenderOptions options = testOptions();
        options.projection = kind;
        const std::unique_ptr<Renderer> r = makeRenderer(map, kSize, options);
        for (const PointReference& ref : kPoints) {
            SCOPED_TRACE(std::string(kind == RenderOptions::Projection::Globe ? "globe: " : "flat: ") +
                         std::string(ref.line1).substr(2, 5) + " at " + std::to_string(ref.minutesSinceEpoch) +
                         " min");
            const std::optional<Sgp4> model = Sgp4::fromTle(ref.line1, ref.line2);
            ASSERT_TRUE(model);
            Satellite satellite{"x", *model, MarkerColor::fromArgb(kMagenta)};
            satellite.track = satellite.footprint = false;
            SatelliteSky sky;
            sky.setSatellites({satellite});
            const double t = (model->epochJulianDate() - kUnixEpochJd) * kSecondsPerDay + ref.minutesSinceEpoch * 60;
            sky.update(t, 1);
            r->setSatellites(&sky);
            // The globe looks at a point 20 degrees off, the map at its middle.
            const GroundPointDeg view = kind == RenderOptions::Projection::Globe
                                            ? GroundPointDeg{std::clamp(ref.latDeg - 20, -70.0, 70.0), ref.lonDeg + 20}
                                            : GroundPointDeg{0, 0};
            r->renderFrame(Sky::at(static_cast<unsigned long>(t)), view);
            r->setSatellites(nullptr);
            const std::unique_ptr<Projection> projection =
                Projection::create(kind, FrameView::of(kSize, r->options(), view));
            const std::optional<SurfacePixel> wanted =
                projection->pixelOf(render::toRadians(ref.latDeg), render::toRadians(ref.lonDeg));
            ASSERT_TRUE(wanted);
            const std::optional<QPointF> found = dotCentre(r->getImage(), QPoint(wanted->x, wanted->y));
            ASSERT_TRUE(found);
            EXPECT_LE(std::hypot(found->x() - wanted->x, found->y() - wanted->y), kMaxOffPx)
                << "found at " << found->x() << ", " << found->y() << "; wanted " << wanted->x << ", " << wanted->y;
        }
    }
}

// The label with -satlabel is the label with the first satellite's line
// added, pixel for pixel.
TEST_F(SatelliteLayerTest, SatLabelAddsTheFirstSatellitesLineToTheLabel)
{
    const PointReference& ref = kPoints[2];
    const std::optional<Sgp4> model = Sgp4::fromTle(ref.line1, ref.line2);
    ASSERT_TRUE(model);
    Satellite satellite{"ISS (ZARYA)", *model, MarkerColor::fromArgb(kMagenta)};
    satellite.track = satellite.footprint = false;
    SatelliteSky sky;
    sky.setSatellites({satellite});
    const double t = (model->epochJulianDate() - kUnixEpochJd) * kSecondsPerDay;
    sky.update(t, 1);
    const Sky at = Sky::at(static_cast<unsigned long>(t));
    const GroundPointDeg view{10, -60};

    RenderOptions options = testOptions();
    options.labelVisible = true;
    options.satelliteLabel = true;
    const std::unique_ptr<Renderer> labelled = makeRenderer(map, kSize, options);
    labelled->setSatellites(&sky);
    labelled->renderFrame(at, view);

    options.labelVisible = false;
    const std::unique_ptr<Renderer> plain = makeRenderer(map, kSize, options);
    plain->setSatellites(&sky);
    plain->renderFrame(at, view);
    QImage wanted = plain->getImage();
    const FrameView frameView = FrameView::of(kSize, options, view);
    const QString text = render::labelText(at.time, render::toDegrees(frameView.latRad),
                                           render::toDegrees(frameView.lonRad), render::toDegrees(at.sun.latRad),
                                           render::toDegrees(at.sun.lonRad)) +
                         "\n" + SatelliteSky::positionText(*sky.first());
    render::drawLabel(wanted, text, options.labelXPx, options.labelYPx, options.textScale);
    EXPECT_EQ(SatelliteSky::positionText(*sky.first()).toStdString(), "ISS (ZARYA) 0.0 N 68.1 W 419 km");
    EXPECT_EQ(testsupport::describeDifferences(labelled->getImage(), "-satlabel", wanted, "label and line")
                  .toStdString(),
              "");
}

} // namespace
