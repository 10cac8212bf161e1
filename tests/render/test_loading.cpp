// SPDX-License-Identifier: GPL-2.0-or-later
#include "renderfixture.h"
#include "maps/mapsearch.h"

#include "common/mapdirectories.h"

#include "maps/mapimage.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImageReader>

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

namespace {

const QSize kSize(32, 24);

/// Writes `bytes` to the file at `path`.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    f.write(bytes);
}

/// The file at `path` as the loader decodes it (null if it cannot).
QImage decoded(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QImage();
    return MapImage::decode(&file);
}

/// The day-map colour at 0 N 0 E, unshaded.
QRgb centreColour(Renderer& r)
{
    reconfigure(r, [&](RenderOptions& o) { o.ambientRed = o.ambientGreen = o.ambientBlue = 1; });
    return r.getPixelColor(0, 0, 1.0) & RGB_MASK;
}

class MapLoading : public ::testing::Test {
protected:
    void SetUp() override
    {
        saved = QDir::currentPath();
        dir = testsupport::makeTempDir();
        QDir(dir).mkdir("maps");
        QDir::setCurrent(dir);
    }
    void TearDown() override { QDir::setCurrent(saved); }
    QString saved, dir;
};

TEST_F(MapLoading, DayMapFailuresLeaveNoRendererAndSayWhy)
{
    writeFile(dir + "/maps/junk.bmp", "this is not an image");
    const QSize huge(2000000000, 2000000000);   // more pixels than a QImage can hold
    // A missing map is looked for everywhere, and the message says where.
    const std::string places = MapDirectories::listed().toStdString();
    const std::string notFound = "File \"world.bmp\" not found, neither as given nor in " + places + ".";
    struct Case { const char* map; QSize size; std::string error; };
    const Case cases[] = {
        {nullptr, kSize, "Cannot find map \"map.bmp\" in " + places + "."},
        {"world.bmp", kSize, notFound},
        {"junk.bmp", kSize, "Error while opening map \"./maps/junk.bmp\"!"},
        // The frame's failure comes before the map's.
        {"world.bmp", huge, "Not enough memory for offscreen image buffer!"},
        {"junk.bmp", huge, "Not enough memory for offscreen image buffer!"},
    };
    for (const Case& c : cases) {
        const Renderer::Created created =
            Renderer::create(c.size, MapSet::dayOnly(MapSearch::load(c.map, MapSearch::Map::Day)));
        EXPECT_FALSE(created.renderer) << c.error;
        EXPECT_EQ(created.error.toStdString(), c.error);
    }
    uniformMap(dir, "day.bmp", qRgb(1, 2, 3));
    const Renderer::Created created =
        Renderer::create(kSize, MapSet::dayOnly(MapSearch::load("day.bmp", MapSearch::Map::Day)));
    EXPECT_TRUE(created.renderer);
    EXPECT_EQ(created.error.toStdString(), "");
}

TEST_F(MapLoading, OptionalMapFailuresSayWhyAndLeaveTheRendererAsItWas)
{
    uniformMap(dir, "day.bmp", qRgb(200, 200, 200));
    auto r = makeRenderer(kSize, "day.bmp");
    const std::string places = MapDirectories::listed().toStdString();
    EXPECT_EQ(errorOf(r->addNightMap(MapSearch::load(nullptr, MapSearch::Map::Night))), "Cannot find map \"mapnight.bmp\" in " + places + ".");
    EXPECT_EQ(errorOf(r->addCloudMap(MapSearch::load("clouds.bmp", MapSearch::Map::Clouds))),
              "File \"clouds.bmp\" not found, neither as given nor in " + places + ".");
    EXPECT_EQ(errorOf(r->addBackImage(MapSearch::load(nullptr, MapSearch::Map::Background), false)), "Cannot find map \"back.bmp\" in " + places + ".");
    // No night map: the night side is the day map in ambient light. The
    // failure did not count as the one load, so the next call loads.
    EXPECT_EQ(r->getPixelColor(0, 0, -1.0) & RGB_MASK, qRgb(30, 30, 30) & RGB_MASK);
    uniformMap(dir + "/maps", "mapnight.bmp", qRgb(40, 40, 40));
    EXPECT_EQ(errorOf(r->addNightMap(MapSearch::load(nullptr, MapSearch::Map::Night))), "");
    EXPECT_EQ(r->getPixelColor(0, 0, -1.0) & RGB_MASK, qRgb(40, 40, 40) & RGB_MASK);
}

TEST_F(MapLoading, AllMapsAtOnceReportTheFirstFailureInTheLoadersOrder)
{
    writeFile(dir + "/maps/junk.bmp", "this is not an image");
    uniformMap(dir, "day.bmp", qRgb(200, 200, 200));
    const QSize huge(2000000000, 2000000000);
    const std::string places = MapDirectories::listed().toStdString();
    const std::string noNight = "Cannot find map \"mapnight.bmp\" in " + places + ".";
    const std::string junk = "Error while opening map \"./maps/junk.bmp\"!";
    using Files = MapSearch::Files;
    struct Case { Files files; QSize size; std::string error; };
    const Case cases[] = {
        {Files{"junk.bmp", nullptr, nullptr, nullptr, false}, kSize, junk},           // the day map first
        {Files{"day.bmp", nullptr, "junk.bmp", std::nullopt, false}, huge, "Not enough memory for offscreen image buffer!"},
        {Files{"day.bmp", nullptr, "junk.bmp", nullptr, false}, kSize, noNight},     // then night, clouds, back
        {Files{"day.bmp", std::nullopt, "junk.bmp", nullptr, false}, kSize, junk},
        {Files{"day.bmp", std::nullopt, std::nullopt, nullptr, false}, kSize,
         "Cannot find map \"back.bmp\" in " + places + "."},
        {Files{"day.bmp", std::nullopt, nullptr, std::nullopt, false}, kSize, ""},   // no cloud file: no clouds
    };
    for (const Case& c : cases) {
        const Renderer::Created created = Renderer::create(c.size, MapSearch::loadAll(c.files), RenderOptions());
        EXPECT_EQ(created.error.toStdString(), c.error);
        EXPECT_EQ(bool(created.renderer), c.error.empty()) << c.error;
    }
}

TEST_F(MapLoading, AllMapsAtOnceDrawAsMapsLoadedOneAfterTheOther)
{
    // Every map with its own content, so that a map taken for another shows.
    testsupport::writeBmp(testsupport::positionMap(64, 32), dir, "day.bmp");
    testsupport::writeBmp(testsupport::positionMap(64, 32).mirrored(true, false), dir + "/maps", "mapnight.bmp");
    testsupport::writeBmp(testsupport::positionMap(32, 16).mirrored(false, true), dir, "clouds.bmp");
    testsupport::writeBmp(testsupport::positionMap(40, 30), dir, "back.bmp");
    RenderOptions options = testOptions();
    options.cloudFilter = 10;
    options.starsVisible = false;
    const QSize size(96, 64);
    for (bool tiled : {false, true}) {
        auto oneByOne = makeRenderer(size, "day.bmp", options);
        EXPECT_EQ(errorOf(oneByOne->addNightMap(MapSearch::load(nullptr, MapSearch::Map::Night))), "");
        EXPECT_EQ(errorOf(oneByOne->addCloudMap(MapSearch::load("clouds.bmp", MapSearch::Map::Clouds))), "");
        EXPECT_EQ(errorOf(oneByOne->addBackImage(MapSearch::load("back.bmp", MapSearch::Map::Background), tiled)), "");
        Renderer::Created atOnce = Renderer::create(size, MapSearch::loadAll({"day.bmp", nullptr, "clouds.bmp", "back.bmp", tiled}), options);
        ASSERT_TRUE(atOnce.renderer) << atOnce.error.toStdString();
        for (Renderer* r : {oneByOne.get(), atOnce.renderer.get()}) {
            FrameAt at;
            at.sky = Sky::at(1766372400);
            at.view = {at.sunLatDeg(), at.sunLonDeg() + 90};   // day, night and clouds in view
            r->renderFrame(at.sky, at.view);
        }
        EXPECT_EQ(testsupport::differingPixels(atOnce.renderer->getImage(), oneByOne->getImage()), 0) << tiled;
    }
}

/// An uncompressed 24-bit BMP of random pixels (and random row padding), as
/// other programs write them: `infoBytes` of info header, `gapBytes` between
/// the headers and the pixels, rows from the top when `topDown`.
QByteArray randomBmp(int w, int h, bool topDown, int infoBytes = 40, int gapBytes = 0)
{
    const int stride = (w * 3 + 3) / 4 * 4;
    const int offset = 14 + infoBytes + gapBytes;
    QByteArray bytes(offset + stride * h, '\0');
    auto put32 = [&bytes](int at, qint32 v) {
        for (int i = 0; i < 4; ++i)
            bytes[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
    };
    bytes[0] = 'B';
    bytes[1] = 'M';
    put32(2, bytes.size());
    put32(10, offset);
    put32(14, infoBytes);
    put32(18, w);
    put32(22, topDown ? -h : h);
    put32(26, 1 | 24 << 16);   // one plane, 24 bits
    std::srand(static_cast<unsigned>(w * 7919 + h));
    for (int i = offset; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>(std::rand());
    return bytes;
}

/// What Qt's own BMP reader makes of `bytes`.
QImage qtBmp(const QByteArray& bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "bmp");
    return reader.read();
}

TEST_F(MapLoading, BmpMapsReadAsQtsReaderReadsThem)
{
    struct Case { const char* what; QByteArray bytes; };
    std::vector<Case> cases = {
        {"1 x 1", randomBmp(1, 1, false)},
        {"odd width, bottom-up", randomBmp(333, 97, false)},
        {"odd width, top-down", randomBmp(333, 97, true)},
        {"many rows", randomBmp(2, 1500, false)},
        {"V5 header with a gap", randomBmp(64, 32, false, 124, 20)},
        {"V4 header", randomBmp(7, 5, true, 108)},
        {"offset inside the header", [] {
             QByteArray b = randomBmp(8, 8, false);
             b[10] = 20;
             return b;
         }()},
    };
    QFile defaultMap(testsupport::sourceDir() + "/maps/map.bmp");
    if (defaultMap.open(QIODevice::ReadOnly))
        cases.push_back({"the default day map", defaultMap.readAll()});
    for (const Case& c : cases) {
        const QString path = dir + "/case.bmp";
        writeFile(path, c.bytes);
        const QImage qt = qtBmp(c.bytes);
        const QImage ours = decoded(path);
        EXPECT_EQ(ours.isNull(), qt.isNull()) << c.what;
        if (qt.isNull())
            continue;
        EXPECT_EQ(ours.format(), QImage::Format_RGB32) << c.what;
        EXPECT_EQ(ours, qt.convertToFormat(QImage::Format_RGB32)) << c.what;
    }
}

TEST_F(MapLoading, RowsABmpFileLacksAreBlack)
{
    // 40 rows of 152 bytes, bottom row first; the cut leaves 19 whole rows
    // and part of the 20th. Qt reads those 19 and leaves the others undefined.
    const QByteArray whole = randomBmp(50, 40, false);
    const QByteArray cut = whole.left(54 + 19 * 152 + 100);
    writeFile(dir + "/cut.bmp", cut);
    const QImage ours = decoded(dir + "/cut.bmp");
    const QImage qt = qtBmp(cut);
    ASSERT_EQ(ours.size(), QSize(50, 40));
    for (int y = 0; y < 40; ++y) {
        if (y >= 40 - 19) {
            EXPECT_EQ(ours.copy(0, y, 50, 1), qt.copy(0, y, 50, 1)) << y;
        } else {
            for (int x = 0; x < 50; ++x)
                ASSERT_EQ(ours.pixel(x, y), 0xFF000000) << x << "," << y;
        }
    }
}

TEST_F(MapLoading, OwnNameBeforeTheMapsDirectory)
{
    uniformMap(dir, "world.bmp", qRgb(10, 20, 30));
    uniformMap(dir + "/maps", "world.bmp", qRgb(200, 100, 0));
    auto r = makeRenderer(kSize, "world.bmp");
    EXPECT_EQ(centreColour(*r), qRgb(10, 20, 30) & RGB_MASK);

    QFile::remove(dir + "/world.bmp");
    auto fromMaps = makeRenderer(kSize, "world.bmp");
    EXPECT_EQ(centreColour(*fromMaps), qRgb(200, 100, 0) & RGB_MASK);
}

TEST_F(MapLoading, DefaultDayMapComesFromTheMapsDirectory)
{
    uniformMap(dir + "/maps", "map.bmp", qRgb(7, 8, 9));
    auto r = makeRenderer(kSize, nullptr);
    EXPECT_EQ(centreColour(*r), qRgb(7, 8, 9) & RGB_MASK);
}

TEST_F(MapLoading, MonochromeMapBecomesEightBitWithTwoColours)
{
    QImage mono(16, 8, QImage::Format_Mono);
    mono.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
    mono.fill(1);
    mono.save(dir + "/mono.bmp", "BMP");
    auto r = makeRenderer(kSize, "mono.bmp");
    const QImage loaded = decoded(dir + "/mono.bmp");
    EXPECT_EQ(loaded.format(), QImage::Format_Indexed8);
    EXPECT_EQ(loaded.colorCount(), 2);
    EXPECT_EQ(centreColour(*r), qRgb(255, 255, 255) & RGB_MASK);
}

TEST_F(MapLoading, GreyscaleMapShowsGrey)
{
    writeFile(dir + "/grey.pgm", "P5\n4 2\n255\n" + QByteArray(8, char(90)));
    auto r = makeRenderer(kSize, "grey.pgm");
    EXPECT_EQ(decoded("grey.pgm").depth(), 32);
    EXPECT_EQ(centreColour(*r), qRgb(90, 90, 90) & RGB_MASK);
}

TEST_F(MapLoading, FormatsAreDetectedFromContent)
{
    QImage img(8, 4, QImage::Format_RGB32);
    img.fill(qRgb(33, 66, 99));
    for (const char* fmt : {"BMP", "PNG", "PPM", "XPM"}) {
        const QString path = dir + "/map-" + fmt;   // no suffix to go by
        ASSERT_TRUE(img.save(path, fmt)) << fmt;
        auto r = makeRenderer(kSize, path.toLocal8Bit().constData());
        EXPECT_EQ(centreColour(*r), qRgb(33, 66, 99) & RGB_MASK) << fmt;
    }
}

TEST_F(MapLoading, GifMapsAreRead)
{
    // A 1 x 1 GIF whose only pixel is palette entry 0, (33, 66, 99); Qt
    // reads GIF through a plugin but cannot write it.
    const unsigned char gif[] = {
        'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0x80, 0, 0,
        33, 66, 99, 255, 255, 255,
        0x2C, 0, 0, 0, 0, 1, 0, 1, 0, 0,
        2, 2, 0x44, 0x01, 0, 0x3B};
    writeFile(dir + "/map.gif", QByteArray(reinterpret_cast<const char*>(gif), sizeof gif));
    auto r = makeRenderer(kSize, "map.gif");
    EXPECT_EQ(centreColour(*r), qRgb(33, 66, 99) & RGB_MASK);
}

TEST_F(MapLoading, OptionalMapsLoadOnce)
{
    uniformMap(dir, "day.bmp", qRgb(200, 200, 200));
    uniformMap(dir, "night1.bmp", qRgb(40, 40, 40));
    uniformMap(dir, "night2.bmp", qRgb(90, 90, 90));
    auto r = makeRenderer(kSize, "day.bmp");
    EXPECT_EQ(errorOf(r->addNightMap(MapSearch::load("night1.bmp", MapSearch::Map::Night))), "");
    EXPECT_EQ(errorOf(r->addNightMap(MapSearch::load("night2.bmp", MapSearch::Map::Night))), "");
    EXPECT_EQ(errorOf(r->addNightMap(MapSearch::load("no-such-map.bmp", MapSearch::Map::Night))), "");   // the first is kept
    EXPECT_EQ(r->getPixelColor(0, 0, -1.0) & RGB_MASK, qRgb(40, 40, 40) & RGB_MASK);
}

TEST_F(MapLoading, CloudLoaderWithoutNameLoadsNothingAndTheFilterIsAnOption)
{
    uniformMap(dir, "day.bmp", qRgb(20, 60, 120));
    uniformMap(dir, "cloud.bmp", qRgb(200, 200, 200));
    RenderOptions options;
    options.cloudFilter = 200;   // holds the cloud (200) back
    auto r = makeRenderer(kSize, "day.bmp", options);
    EXPECT_EQ(errorOf(r->addCloudMap(MapSearch::load(nullptr, MapSearch::Map::Clouds))), "");
    EXPECT_EQ(r->getPixelColor(0, 0, 1.0) & RGB_MASK, qRgb(20, 60, 120) & RGB_MASK);
    // Not yet loaded, so a later call still loads.
    EXPECT_EQ(errorOf(r->addCloudMap(MapSearch::load("cloud.bmp", MapSearch::Map::Clouds))), "");
    EXPECT_EQ(r->getPixelColor(0, 0, 1.0) & RGB_MASK, qRgb(20, 60, 120) & RGB_MASK);
    options.cloudFilter = 190;   // lets it through
    r->configure(options);
    EXPECT_EQ(r->getPixelColor(0, 0, 1.0) & RGB_MASK, qRgb(140, 176, 173) & RGB_MASK);
}

} // namespace
