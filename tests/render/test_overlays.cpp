// SPDX-License-Identifier: GPL-2.0-or-later
// Background, stars, grid and label.
#include "renderfixture.h"
#include "maps/mapsearch.h"

#include "render/gridoverlay.h"
#include "render/label.h"

#include <QFile>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <set>

namespace {

/// The moment and view of the frames of these tests.
FrameAt at;

/// A renderer whose globe is moved off the image, so only what lies around
/// it and the label remain.
std::unique_ptr<Renderer> emptySky(const QString& dir, QSize size)
{
    auto r = makeRenderer(uniformMap(dir, "day.bmp", qRgb(0, 0, 0)), size);
    at = FrameAt();
    at.sky = Sky::at(1000000000);
    reconfigure(*r, [&](RenderOptions& o) {
        o.shiftXPx = 0;
        o.shiftYPx = size.height();
        o.labelVisible = false;
        o.starsVisible = false;
    });
    return r;
}

QImage frameOf(Renderer& r)
{
    r.renderFrame(at.sky, at.view);
    return r.getImage();
}

QRgb rawPixel(const QImage& img, int x, int y) { return reinterpret_cast<const QRgb*>(img.constScanLine(y))[x]; }

// --- stars --------------------------------------------------------------------

TEST(Stars, CountPositionAndBrightnessFollowTheThreeDraws)
{
    struct Case { int w, h; double frequency; int stars; };
    const Case cases[] = {{500, 400, 0.002, 400}, {250, 250, 0.002, 125}, {100, 99, 0.002, 19},
                          {1, 1, 0.5, 0}, {64, 48, 0.0, 0}};
    for (const Case& c : cases) {
        auto r = emptySky(testsupport::makeTempDir(), QSize(c.w, c.h));
        reconfigure(*r, [&](RenderOptions& o) {
            o.starsVisible = true;
            o.starFrequency = c.frequency;
        });
        std::srand(77);
        const QImage img = frameOf(*r);
        const int next = std::rand();

        // The same draws, made here: column, row, brightness per star.
        std::srand(77);
        QImage want(c.w, c.h, QImage::Format_ARGB32);
        want.fill(0);
        for (int k = 0; k < c.stars; ++k) {
            const int x = std::rand() % c.w, y = std::rand() % c.h, v = 150 + std::rand() % 106;
            want.setPixel(x, y, qRgb(v, v, v));
        }
        EXPECT_EQ(std::rand(), next) << c.w << "x" << c.h << ": " << c.stars << " stars, 3 draws each";
        EXPECT_EQ(img, want) << c.w << "x" << c.h;
    }
}

// --- background -------------------------------------------------------------------

TEST(Background, TiledFromTheTopLeftCorner)
{
    const QString dir = testsupport::makeTempDir();
    QImage tile(100, 50, QImage::Format_RGB32);
    for (int y = 0; y < 50; ++y)
        for (int x = 0; x < 100; ++x)
            tile.setPixel(x, y, qRgb(x, y, 7));
    const QString path = testsupport::writeBmp(tile, dir, "tile.bmp");
    auto r = emptySky(dir, QSize(250, 120));
    EXPECT_EQ(errorOf(r->addBackImage(MapSearch::load(path.toLocal8Bit().constData(), MapSearch::Map::Background), true)), "");
    const QImage img = frameOf(*r);
    EXPECT_EQ(img.pixel(230, 110), qRgb(30, 10, 7));
    EXPECT_EQ(img.pixel(0, 0), qRgb(0, 0, 7));
    EXPECT_EQ(img.pixel(249, 119), qRgb(49, 19, 7));
    EXPECT_EQ(img.pixel(100, 50), qRgb(0, 0, 7));
}

TEST(Background, StretchedToTheImageWithStarsOnTop)
{
    const QString dir = testsupport::makeTempDir();
    const QString path = uniformMap(dir, "back.bmp", qRgb(30, 60, 90), 100, 50);
    auto r = emptySky(dir, QSize(300, 200));
    EXPECT_EQ(errorOf(r->addBackImage(MapSearch::load(path.toLocal8Bit().constData(), MapSearch::Map::Background), false)), "");
    reconfigure(*r, [&](RenderOptions& o) {
        o.starsVisible = true;
        o.starFrequency = 0.01;
    });
    const QImage img = frameOf(*r);
    int back = 0, stars = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            const QRgb p = rawPixel(img, x, y);
            back += p == qRgb(30, 60, 90);
            stars += qRed(p) >= 150 && qRed(p) == qGreen(p) && qGreen(p) == qBlue(p);
        }
    EXPECT_EQ(back + stars, 300 * 200);
    EXPECT_GT(stars, 500);
}

TEST(Background, GreyscalePictureShowsGrey)
{
    const QString dir = testsupport::makeTempDir();
    QFile f(dir + "/grey.pgm");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("P5\n2 2\n255\n");
    f.write(QByteArray(4, char(120)));
    f.close();
    auto r = emptySky(dir, QSize(40, 30));
    EXPECT_EQ(errorOf(r->addBackImage(MapSearch::load((dir + "/grey.pgm").toLocal8Bit().constData(), MapSearch::Map::Background), true)), "");
    EXPECT_EQ(rawPixel(frameOf(*r), 13, 17), qRgb(120, 120, 120));
}

// --- label ------------------------------------------------------------------------------

class Label : public ::testing::Test {
protected:
    void SetUp() override { savedTz = qgetenv("TZ"); }
    void TearDown() override
    {
        qputenv("TZ", savedTz);
        tzset();
    }
    static void setZone(const char* tz)
    {
        qputenv("TZ", tz);
        tzset();
    }
    QByteArray savedTz;
};

/// The label text of what `r` would draw now.
QString labelOf(const Renderer& r)
{
    const FrameView view = FrameView::of(r.getImage().size(), r.options(), at.view);
    return render::labelText(at.sky.time, render::toDegrees(view.latRad), render::toDegrees(view.lonRad),
                             at.sunLatDeg(), at.sunLonDeg());
}

TEST_F(Label, LocalTimeAndZoneInTwoTimeZones)
{
    auto r = makeRenderer(uniformMap(testsupport::makeTempDir(), "day.bmp", qRgb(1, 1, 1)));
    at.sky = Sky::at(1751785500);   // 2025-07-06 07:05:00 UTC
    at.view = {5.5, -0.12};
    setZone("Europe/Berlin");
    QStringList lines = labelOf(*r).split('\n');
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(lines[0], "Sun, Jul 6. 2025, 9:05 CEST");
    EXPECT_EQ(lines[1], "View pos 5.50  N 0.12  W");
    const QString sun = QString::asprintf("Sun pos %2.2f  %c %2.2f  %c", std::fabs(at.sunLatDeg()),
                                          at.sunLatDeg() >= 0 ? 'N' : 'S', std::fabs(at.sunLonDeg()),
                                          at.sunLonDeg() >= 0 ? 'E' : 'W');
    EXPECT_EQ(lines[2], sun);

    setZone("America/New_York");
    lines = labelOf(*r).split('\n');
    EXPECT_EQ(lines[0], "Sun, Jul 6. 2025, 3:05 EDT");
    EXPECT_EQ(lines[1], "View pos 5.50  N 0.12  W");

    setZone("Europe/Berlin");
    at.sky = Sky::at(1736150700);   // 2025-01-06 08:05:00 UTC: standard time
    EXPECT_EQ(labelOf(*r).split('\n')[0], "Mon, Jan 6. 2025, 9:05 CET");
}

TEST_F(Label, ZeroIsNorthAndEastAndTinyNegativesKeepTheirLetter)
{
    auto r = makeRenderer(uniformMap(testsupport::makeTempDir(), "day.bmp", qRgb(1, 1, 1)));
    at.sky = Sky::at(1751785500);
    at.view = {0, 0};
    EXPECT_EQ(labelOf(*r).split('\n')[1], "View pos 0.00  N 0.00  E");
    at.view = {-0.004, -0.004};
    EXPECT_EQ(labelOf(*r).split('\n')[1], "View pos 0.00  S 0.00  W");
}

/// The label's box on a uniform background: the rectangle of changed pixels.
QRect labelBox(const QImage& img, QRgb background)
{
    QRect box;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (rawPixel(img, x, y) != background)
                box |= QRect(x, y, 1, 1);
    return box;
}

TEST_F(Label, PlacementByTheSignOfEachOffsetAndTheDarkenedBox)
{
    const QString dir = testsupport::makeTempDir();
    const QRgb back = qRgb(200, 101, 51);
    const QString path = uniformMap(dir, "back.bmp", back, 10, 10);
    const QSize size(400, 300);
    auto r = emptySky(dir, size);
    EXPECT_EQ(errorOf(r->addBackImage(MapSearch::load(path.toLocal8Bit().constData(), MapSearch::Map::Background), false)), "");
    reconfigure(*r, [&](RenderOptions& o) { o.labelVisible = true; });

    reconfigure(*r, [&](RenderOptions& o) {
        o.labelXPx = -5;
        o.labelYPx = 5;
    });
    QImage img = frameOf(*r);
    const QRect box = labelBox(img, back);
    ASSERT_FALSE(box.isEmpty());
    EXPECT_EQ(box.right(), size.width() - 1 - 5);
    EXPECT_EQ(box.top(), 5);
    std::set<QRgb> colours;
    for (int y = box.top(); y <= box.bottom(); ++y)
        for (int x = box.left(); x <= box.right(); ++x)
            colours.insert(rawPixel(img, x, y));
    EXPECT_EQ(colours, (std::set<QRgb>{qRgb(100, 50, 25), qRgb(255, 255, 255)}));
    // The composite has a 5-pixel margin of darkened background all round.
    EXPECT_EQ(rawPixel(img, box.left() + 4, box.top() + 4), qRgb(100, 50, 25));

    const int cw = box.width(), ch = box.height();
    struct Case { int x, y; QRect want; };
    const Case cases[] = {
        {0, 0, QRect(size.width() - cw, size.height() - ch, cw, ch)},
        {1, 1, QRect(1, 1, cw, ch)},
        {10, -10, QRect(10, size.height() - ch - 10, cw, ch)},
    };
    for (const Case& c : cases) {
        reconfigure(*r, [&](RenderOptions& o) {
            o.labelXPx = c.x;
            o.labelYPx = c.y;
        });
        EXPECT_EQ(labelBox(frameOf(*r), back), c.want) << c.x << "," << c.y;
    }

    reconfigure(*r, [&](RenderOptions& o) { o.labelXPx = size.width() - 20; o.labelYPx = 5; });   // mostly outside: only the part inside
    EXPECT_EQ(labelBox(frameOf(*r), back), QRect(size.width() - 20, 5, 20, ch));
}

// The text must read over the black sky and over a bright day side alike:
// white over the darkened box (which halves the picture), at least 3 : 1 in
// contrast of relative luminance on any picture (black text had 1 : 1 on the
// sky); white text over a white picture's grey box is the hardest case.
TEST_F(Label, TextReadsOnBlackAndOnBrightPictures)
{
    const auto luminance = [](QRgb c) {
        const auto linear = [](int v) {
            const double s = v / 255.0;
            return s <= 0.03928 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * linear(qRed(c)) + 0.7152 * linear(qGreen(c)) + 0.0722 * linear(qBlue(c));
    };
    for (const QRgb back : {qRgb(0, 0, 0), qRgb(255, 255, 255), qRgb(250, 230, 120)}) {
        const QString dir = testsupport::makeTempDir();
        auto r = emptySky(dir, QSize(400, 300));
        ASSERT_EQ(errorOf(r->addBackImage(MapSearch::load(uniformMap(dir, "back.bmp", back, 10, 10).toLocal8Bit().constData(), MapSearch::Map::Background), false)),
                  "");
        reconfigure(*r, [&](RenderOptions& o) { o.labelVisible = true; });
        const QImage img = frameOf(*r);
        std::set<QRgb> colours;
        const QRect box(img.width() - 150, 5, 145, 40);   // inside the label at the top right
        for (int y = box.top(); y <= box.bottom(); ++y)
            for (int x = box.left(); x <= box.right(); ++x)
                colours.insert(rawPixel(img, x, y));
        ASSERT_EQ(colours.size(), 2u) << qRed(back);
        const double a = luminance(*colours.begin()), b = luminance(*colours.rbegin());
        EXPECT_GE((std::max(a, b) + 0.05) / (std::min(a, b) + 0.05), 3.0) << qRed(back) << "," << qGreen(back);
    }
}

// A HiDPI screen's renderer draws the label's 12 points at twice the pixels.
TEST_F(Label, TextScaleEnlargesTheLabel)
{
    const QString dir = testsupport::makeTempDir();
    const QRgb back = qRgb(200, 101, 51);
    const QString path = uniformMap(dir, "back.bmp", back, 10, 10);
    QSize boxes[2];
    const double scales[2] = {1.0, 2.0};
    for (int k = 0; k < 2; ++k) {
        auto r = emptySky(dir, QSize(600, 300));
        ASSERT_EQ(errorOf(r->addBackImage(MapSearch::load(path.toLocal8Bit().constData(), MapSearch::Map::Background), false)), "");
        RenderOptions options = testOptions();
        options.labelVisible = true;
        options.starsVisible = false;
        options.shiftYPx = 300;   // the globe out of the picture
        options.textScale = scales[k];
        r->configure(options);
        boxes[k] = labelBox(frameOf(*r), back).size();
        ASSERT_FALSE(boxes[k].isEmpty());
    }
    constexpr int kMarginPx = 5;   // on each side, not scaled
    const double wide = (boxes[1].width() - 2 * kMarginPx) / double(boxes[0].width() - 2 * kMarginPx);
    const double high = (boxes[1].height() - 2 * kMarginPx) / double(boxes[0].height() - 2 * kMarginPx);
    EXPECT_NEAR(wide, 2.0, 0.2) << boxes[0].width() << " -> " << boxes[1].width();
    EXPECT_NEAR(high, 2.0, 0.2) << boxes[0].height() << " -> " << boxes[1].height();
}

// --- grid ---------------------------------------------------------------------------------

class Grid : public ::testing::Test {
protected:
    std::unique_ptr<Renderer> globe(QRgb colour, double ambient)
    {
        auto r = makeRenderer(uniformMap(testsupport::makeTempDir(), "day.bmp", colour), QSize(400, 300));
        reconfigure(*r, [&](RenderOptions& o) {
            o.ambientRed = o.ambientGreen = o.ambientBlue = ambient;
            o.shadeArea = 1.0;
        });
        at.sky = Sky::at(1000000000);
        reconfigure(*r, [&](RenderOptions& o) {
            o.labelVisible = false;
            o.starsVisible = false;
        });
        at.view = {0, 0};
        return r;
    }
};

TEST_F(Grid, DefaultLinesEvery15DegreesWithDotsEveryDegree)
{
    auto r = globe(qRgb(0, 0, 0), 0.0);
    reconfigure(*r, [&](RenderOptions& o) {
        o.gridType = 1;
        o.gridLinesPerQuarter = 6;
        o.gridDotsPerCircle = 360;
    });
    const QImage img = frameOf(*r);
    const int cx = 200, cy = 150;
    const double radius = r->getScreenRadius();
    // Parallels at 0, 15, ..., 75 cross the central meridian; none nearer
    // the pole than 75 deg: the meridian dots stop below 76 deg.
    for (int deg = -75; deg <= 75; deg += 15) {
        const int y = cy - static_cast<int>(std::lround(radius * std::sin(deg * M_PI / 180)));
        bool white = false;
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = 15; dx <= 25; ++dx)   // dots are up to 2.4 pixels apart
                white = white || rawPixel(img, cx + dx, y + dy) == 0xFFFFFFFF;
        EXPECT_TRUE(white) << "parallel " << deg;
    }
    const int y80 = cy - static_cast<int>(radius * std::sin(80 * M_PI / 180));
    for (int y = 0; y < y80; ++y)
        for (int x = 0; x < 400; ++x)
            EXPECT_NE(rawPixel(img, x, y), 0xFFFFFFFF) << x << "," << y;
    // The equator has a dot every degree: about r * sin(1 deg) apart.
    int equatorDots = 0;
    for (int x = 0; x < 400; ++x)
        equatorDots += rawPixel(img, x, cy) == 0xFFFFFFFF;
    EXPECT_GE(equatorDots, 150);
}

TEST_F(Grid, DotCountsFollowTheLoopArithmetic)
{
    // Defaults: 11 parallels of 360 dots; 25 meridian positions (the last
    // at +180 up to rounding) of 150 dots, -75 up to 74 deg: the sum that
    // should reach 75 lands just past it.
    struct Case { int lines, dotsPerCircle; long long parallels, meridians; };
    const Case cases[] = {{6, 360, 11 * 360, 25 * 150}, {1, 60, 60, 4}, {2, 360, 3 * 360, 8 * 91}};
    auto r = globe(qRgb(0, 0, 0), 0.0);
    QImage frame = frameOf(*r);
    const auto white = [](double, double, const GlobeView::Projection&) { return QRgb(0xFFFFFFFF); };
    for (const Case& c : cases) {
        GridOverlay grid;
        grid.setLinesPerQuarter(c.lines);
        grid.setDotsPerCircle(c.dotsPerCircle);
        const GridOverlay::DotCounts counts = grid.draw(frame, r->projection(), r->getScreenRadius(), white);
        EXPECT_EQ(counts.parallels, c.parallels) << c.lines;
        EXPECT_EQ(counts.meridians, c.meridians) << c.lines;
    }
}

TEST_F(Grid, OneLinePerQuarterIsTheEquatorAlone)
{
    auto r = globe(qRgb(0, 0, 0), 0.0);
    reconfigure(*r, [&](RenderOptions& o) {
        o.gridType = 1;
        o.gridLinesPerQuarter = 1;
        o.gridDotsPerCircle = 4 * 1 * 15;
    });
    const QImage img = frameOf(*r);
    int dots = 0;
    for (int y = 0; y < 300; ++y)
        for (int x = 0; x < 400; ++x)
            if (rawPixel(img, x, y) == 0xFFFFFFFF) {
                ++dots;
                EXPECT_EQ(y, 150) << x;
            }
    EXPECT_GT(dots, 5);
}

TEST_F(Grid, ShadedGridTriplesTheGlobeColour)
{
    struct Case { QRgb globe; QRgb dot; };
    const Case cases[] = {{qRgb(20, 40, 80), qRgb(60, 120, 240)}, {qRgb(100, 50, 90), qRgb(255, 150, 255)}};
    for (const Case& c : cases) {
        auto r = globe(c.globe, 1.0);   // full ambient light: the globe colour everywhere
        reconfigure(*r, [&](RenderOptions& o) { o.gridType = 2; });
        const QImage img = frameOf(*r);
        int dots = 0;
        for (int y = 0; y < 300; ++y)
            for (int x = 0; x < 400; ++x) {
                const QRgb p = rawPixel(img, x, y);
                if (p != c.globe && p != 0) {
                    EXPECT_EQ(p, c.dot) << x << "," << y;
                }
                dots += p == c.dot;
            }
        EXPECT_GT(dots, 1000);
    }
}

TEST_F(Grid, PlainGridIsWhiteOnTheNightSideAndMovesWithTheShift)
{
    auto r = globe(qRgb(90, 90, 90), 0.0);
    reconfigure(*r, [&](RenderOptions& o) { o.gridType = 1; });
    at.sky = Sky::at(1751785500);
    at.view = {-at.sunLatDeg(), at.sunLonDeg() + 180};   // the night side faces the viewer
    const QImage plain = frameOf(*r);
    int white = 0;
    for (int y = 0; y < 300; ++y)
        for (int x = 0; x < 400; ++x)
            white += rawPixel(plain, x, y) == 0xFFFFFFFF;
    EXPECT_GT(white, 1000);

    reconfigure(*r, [&](RenderOptions& o) {
        o.shiftXPx = -150;
        o.shiftYPx = 40;
    });
    const QImage shifted = frameOf(*r);
    for (int y = 0; y < 300 - 40; ++y)
        for (int x = 150; x < 400; ++x)
            ASSERT_EQ(rawPixel(plain, x, y) == 0xFFFFFFFF, rawPixel(shifted, x - 150, y + 40) == 0xFFFFFFFF)
                << x << "," << y;
}

} // namespace
