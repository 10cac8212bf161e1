// SPDX-License-Identifier: GPL-2.0-or-later
// Large maps: their pyramids (the streaming readers, the smaller levels, the
// cache files) and the frames drawn from them.
#include "renderfixture.h"
#include "maps/mapsearch.h"

#include "maps/crc32c.h"
#include "maps/levelchain.h"
#include "maps/mapcache.h"
#include "maps/mapimage_inline.h"
#include "maps/mappyramid_inline.h"
#include "maps/pyramidbuilder.h"
#include "support/synthmap.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <ctime>
#include <mutex>
#include <random>
#include <tuple>

#include <fcntl.h>
#include <sys/stat.h>

namespace {

/// The moment and view of the frames.
FrameAt at;

constexpr qint64 kAllInMemory = 1LL << 40;   // pixels: every map read whole
constexpr qint64 kNoneInMemory = 0;          // every map from its pyramid file

/// The map file as every map is decoded, in 32 bits.
QImage decodedRgb(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QImage();
    return MapImage::decode(&file).convertToFormat(QImage::Format_RGB32);
}

/// How a level of the pyramid differs from `want`: the largest difference
/// of a channel, or 256 when the sizes differ.
int largestDifference(const MapImage& level, const QImage& want)
{
    if (level.width() != want.width() || level.height() != want.height())
        return 256;
    int worst = 0;
    for (int y = 0; y < want.height(); ++y)
        for (int x = 0; x < want.width(); ++x) {
            const QRgb a = level.texel(x, y), b = want.pixel(x, y);
            worst = std::max({worst, std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                              std::abs(qBlue(a) - qBlue(b))});
        }
    return worst;
}

/// The next level of `above` worked out plainly: each texel the mean of the
/// texels of `above` under its rectangle, weighted by the area they share.
QImage boxFiltered(const QImage& above)
{
    const int w = (above.width() + 1) / 2, h = (above.height() + 1) / 2;
    const double sx = static_cast<double>(above.width()) / w, sy = static_cast<double>(above.height()) / h;
    QImage out(w, h, QImage::Format_RGB32);
    for (int i = 0; i < h; ++i)
        for (int j = 0; j < w; ++j) {
            double sum[3] = {0, 0, 0};
            for (int y = static_cast<int>(i * sy); y < std::min(above.height(), static_cast<int>(std::ceil((i + 1) * sy))); ++y)
                for (int x = static_cast<int>(j * sx); x < std::min(above.width(), static_cast<int>(std::ceil((j + 1) * sx))); ++x) {
                    const double wx = std::min(x + 1.0, (j + 1) * sx) - std::max<double>(x, j * sx);
                    const double wy = std::min(y + 1.0, (i + 1) * sy) - std::max<double>(y, i * sy);
                    const QRgb p = above.pixel(x, y);
                    sum[0] += wx * wy * qRed(p);
                    sum[1] += wx * wy * qGreen(p);
                    sum[2] += wx * wy * qBlue(p);
                }
            const double area = sx * sy;
            out.setPixel(j, i, qRgb(static_cast<int>(std::floor(sum[0] / area + 0.5)),
                                    static_cast<int>(std::floor(sum[1] / area + 0.5)),
                                    static_cast<int>(std::floor(sum[2] / area + 0.5))));
        }
    return out;
}

QImage patternImage(int w, int h, const synthmap::Pattern& pattern)
{
    QImage image(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixel(x, y, pattern(x, y));
    return image;
}

class Pyramid : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = testsupport::makeTempDir();
        cacheDir = dir + "/cache";
    }

    /// The pyramid the cache builds for the map file at `path`.
    std::optional<MapPyramid> built(const QString& path, bool clouds = false)
    {
        QByteArray error;
        const MapCache cache(cacheDir);
        const std::optional<MapCache::Entry> entry = cache.entryFor(path, clouds, &error);
        if (!entry) {
            ADD_FAILURE() << error.toStdString();
            return std::nullopt;
        }
        if (std::optional<PyramidBuilder::Failure> failed = cache.build(*entry, MapReading::kLargestWholeBytes, 4)) {
            ADD_FAILURE() << failed->message.toStdString();
            return std::nullopt;
        }
        return MapCache::open(*entry, 4).map;
    }

    /// A renderer of `size` on the day map at `path`, read as `reading` says.
    std::unique_ptr<Renderer> renderer(const QString& path, QSize size, MapReading reading,
                                       RenderOptions options = testOptions())
    {
        if (reading.cacheDirectory.isEmpty())
            reading.cacheDirectory = cacheDir;
        const QByteArray name = path.toLocal8Bit();
        MapSearch::Files files;
        files.day = name.constData();
        Renderer::Created created = Renderer::create(size, MapSearch::loadAll(files, reading), options);
        if (!created.renderer)
            ADD_FAILURE() << created.error.toStdString();
        return std::move(created.renderer);
    }

    /// How maps are read with a cache that cannot be written (a file where
    /// its directory would be): every map decoded whole, with no
    /// cache in between.
    MapReading decodedWhole() const
    {
        const QString blocked = dir + "/blocked";
        if (!QFile::exists(blocked))
            QFile(blocked).open(QIODevice::WriteOnly);
        MapReading reading;
        reading.largestInMemoryPixels = kAllInMemory;
        reading.cacheDirectory = blocked;
        return reading;
    }

    /// The pyramids and temporary files in the cache (not the stamps of their checks).
    QStringList cacheFiles() const
    {
        QStringList files = QDir(cacheDir).entryList(QDir::Files);
        files.removeIf([](const QString& name) { return name.endsWith(".checked"); });
        return files;
    }

    QString dir, cacheDir;
};

// --- the pyramid file ---------------------------------------------------------

struct Source {
    const char* what;
    std::function<QString(const QString& dir)> write;   // the file, or empty: skip
};
void PrintTo(const Source& s, std::ostream* os) { *os << s.what; }

class FullLevel : public Pyramid, public ::testing::WithParamInterface<Source> {};

TEST_P(FullLevel, IsTheMapAsDecodedWhole)
{
    const QString path = GetParam().write(dir);
    if (path.isEmpty())
        GTEST_SKIP() << "cjpeg (libjpeg-turbo-progs) is not installed";
    const std::optional<MapPyramid> pyramid = built(path);
    ASSERT_TRUE(pyramid);
    EXPECT_EQ(largestDifference(pyramid->full(), decodedRgb(path)), 0);
}

QString savedByQt(const QString& dir, const char* name, const QImage& image, const char* format)
{
    const QString path = dir + "/" + name;
    return image.save(path, format) ? path : QString();
}

INSTANTIATE_TEST_SUITE_P(Formats, FullLevel, ::testing::Values(
    Source{"baseline JPEG streamed by libjpeg-turbo", [](const QString& d) {
        const QString path = d + "/map.jpg";
        return synthmap::writeJpeg(path, 1000, 500, synthmap::dayPattern) ? path : QString(); }},
    Source{"progressive grey JPEG", [](const QString& d) {
        const QString ppm = d + "/grey.pgm", path = d + "/grey.jpg";
        patternImage(640, 320, synthmap::dayPattern).convertToFormat(QImage::Format_Grayscale8).save(ppm, "PGM");
        const bool made = synthmap::haveCjpeg()
                          && std::system(("cjpeg -progressive -outfile '" + path + "' '" + ppm + "'").toLocal8Bit()) == 0;
        return made ? path : QString(); }},
    Source{"PNG of odd size", [](const QString& d) {
        return savedByQt(d, "odd.png", patternImage(601, 299, synthmap::dayPattern), "PNG"); }},
    Source{"PNG with a palette", [](const QString& d) {
        return savedByQt(d, "palette.png", patternImage(300, 150, synthmap::nightPattern)
                                               .convertToFormat(QImage::Format_Indexed8), "PNG"); }},
    Source{"PNG with 16-bit channels and alpha", [](const QString& d) {
        return savedByQt(d, "deep.png", patternImage(256, 128, synthmap::dayPattern)
                                            .convertToFormat(QImage::Format_RGBA64), "PNG"); }},
    Source{"24-bit BMP", [](const QString& d) {
        return savedByQt(d, "map.bmp", patternImage(300, 150, synthmap::dayPattern), "BMP"); }},
    Source{"PPM, read whole", [](const QString& d) {
        return savedByQt(d, "map.ppm", patternImage(300, 150, synthmap::dayPattern), "PPM"); }}));

TEST_F(Pyramid, EachLevelIsTheBoxFilterOfTheOneAbove)
{
    for (const QSize size : {QSize(512, 256), QSize(403, 201)}) {
        const QString path = savedByQt(dir, "map.png", patternImage(size.width(), size.height(), synthmap::dayPattern), "PNG");
        const std::optional<MapPyramid> pyramid = built(path);
        ASSERT_TRUE(pyramid);
        const std::vector<QSize> sizes = LevelChain::levelSizes(size);
        ASSERT_EQ(pyramid->levelCount(), static_cast<int>(sizes.size()));
        EXPECT_LE(sizes.back().width(), LevelChain::kSmallestWidth);
        QImage above = decodedRgb(path);
        for (int i = 1; i < pyramid->levelCount(); ++i) {
            const QImage want = boxFiltered(above);
            // Even sides average exactly; the weights of odd ones may round
            // the other way.
            const bool even = above.width() % 2 == 0 && above.height() % 2 == 0;
            EXPECT_LE(largestDifference(pyramid->level(i), want), even ? 0 : 1) << size.width() << " level " << i;
            above = want;
            for (int y = 0; y < above.height(); ++y)
                for (int x = 0; x < above.width(); ++x)
                    above.setPixel(x, y, pyramid->level(i).texel(x, y));
        }
        QFile::remove(path);
    }
}

TEST_F(Pyramid, CloudLevelsStartFromThePreparedCloudMap)
{
    QImage clouds = patternImage(300, 150, synthmap::dayPattern);
    clouds.setPixel(5, 5, qRgb(255, 0, 255));
    const QString path = savedByQt(dir, "clouds.png", clouds, "PNG");
    const std::optional<MapPyramid> pyramid = built(path, true);
    ASSERT_TRUE(pyramid);
    EXPECT_EQ(largestDifference(pyramid->full(), MapImage::clouds(decodedRgb(path)).image()), 0);
}

// --- the cache ------------------------------------------------------------------

TEST_F(Pyramid, AChangedMapGetsANewPyramidAndTheOldOneGoes)
{
    const QString path = savedByQt(dir, "map.png", patternImage(200, 100, synthmap::dayPattern), "PNG");
    ASSERT_TRUE(built(path));
    const QStringList first = cacheFiles();
    ASSERT_EQ(first.size(), 1);
    // Another writer's leftovers: one whose process has ended goes, one of
    // this process stays.
    const QString stem = cacheDir + "/" + first.front().left(17);
    QFile(stem + "old.pyramid.part-999999999-0").open(QIODevice::WriteOnly);
    const QString ours = PyramidBuilder::temporaryPath(stem + "x.pyramid");
    QFile(ours).open(QIODevice::WriteOnly);

    ASSERT_TRUE(built(path));
    EXPECT_EQ(cacheFiles().size(), 2) << "the same map keeps its pyramid, a dead writer's file goes";

    savedByQt(dir, "map.png", patternImage(200, 100, synthmap::nightPattern), "PNG");
    const std::optional<MapPyramid> again = built(path);
    ASSERT_TRUE(again);
    EXPECT_EQ(largestDifference(again->full(), decodedRgb(path)), 0);
    const QStringList now = cacheFiles();
    EXPECT_EQ(now.size(), 2) << now.join(' ').toStdString();
    EXPECT_FALSE(now.contains(first.front()));
    EXPECT_TRUE(QFile::exists(ours));
    EXPECT_TRUE(built(path, true)) << "the same file as clouds has a pyramid of its own";
    EXPECT_EQ(cacheFiles().size(), 3);
}

TEST_F(Pyramid, ACutFileLeavesNoPyramid)
{
    if (!synthmap::haveCjpeg())
        GTEST_SKIP() << "cjpeg (libjpeg-turbo-progs) is not installed";
    const QString path = dir + "/cut.jpg";
    ASSERT_TRUE(synthmap::writeJpeg(path, 800, 400, synthmap::dayPattern));
    QFile file(path);
    ASSERT_TRUE(file.resize(file.size() / 2));
    QByteArray error;
    const MapCache cache(cacheDir);
    const std::optional<MapCache::Entry> entry = cache.entryFor(path, false, &error);
    ASSERT_TRUE(entry);
    const std::optional<PyramidBuilder::Failure> failed = cache.build(*entry, MapReading::kLargestWholeBytes, 2);
    ASSERT_TRUE(failed);
    EXPECT_EQ(failed->message, "the file ends early");
    EXPECT_TRUE(failed->mapDamaged);
    EXPECT_TRUE(cacheFiles().isEmpty()) << cacheFiles().join(' ').toStdString();
}

TEST_F(Pyramid, AFileInPlaceOfTheCacheDirectoryFallsBackToReadingWhole)
{
    const QString path = savedByQt(dir, "map.png", patternImage(200, 100, synthmap::dayPattern), "PNG");
    QFile(cacheDir).open(QIODevice::WriteOnly);   // a file where the directory would be
    MapReading reading;
    reading.largestInMemoryPixels = kNoneInMemory;
    auto fromPyramid = renderer(path, QSize(120, 90), reading);
    reading.largestInMemoryPixels = kAllInMemory;
    auto whole = renderer(path, QSize(120, 90), reading);
    ASSERT_TRUE(fromPyramid && whole);
    fromPyramid->renderFrame(at.sky, at.view);
    whole->renderFrame(at.sky, at.view);
    EXPECT_EQ(fromPyramid->getImage(), whole->getImage());
}

// --- checked before use ------------------------------------------------------------

TEST(Crc32c, TheInstructionAndTheTablesGiveTheCastagnoliChecksum)
{
    const QByteArray check("123456789");
    EXPECT_EQ(Crc32c::of(check.constData(), 9), 0xE3069283u);
    EXPECT_EQ(Crc32c::ofPortable(check.constData(), 9), 0xE3069283u);
    std::mt19937 random(3);
    std::vector<unsigned char> data(3 * 1024 * 1024 + 77);
    for (unsigned char& b : data)
        b = static_cast<unsigned char>(random());
    // Below and above the length where the three lanes start, odd tails.
    for (const std::size_t n : {std::size_t(0), std::size_t(1), std::size_t(7), std::size_t(8), std::size_t(100),
                                std::size_t(3 * 4096 * 8 - 1), std::size_t(3 * 4096 * 8 + 13), data.size()}) {
        const quint32 whole = Crc32c::ofPortable(data.data(), n);
        EXPECT_EQ(Crc32c::of(data.data(), n), whole) << n;
        const std::size_t half = n / 3;
        EXPECT_EQ(Crc32c::of(data.data() + half, n - half, Crc32c::of(data.data(), half)), whole) << n;
    }
}

/// The cache entry of the map at `path` drawn as clouds or not.
MapCache::Entry entryOf(const MapCache& cache, const QString& path, bool clouds)
{
    QByteArray error;
    const std::optional<MapCache::Entry> entry = cache.entryFor(path, clouds, &error);
    if (!entry)
        ADD_FAILURE() << path.toStdString() << ": " << error.toStdString();
    return entry.value_or(MapCache::Entry{});
}

QString pyramidPath(const QString& cacheDir, const QString& path, bool clouds)
{
    return entryOf(MapCache(cacheDir), path, clouds).path;
}

/// Sets the access and modification times of the file at `path` to `t`.
void setFileTimes(const QString& path, std::time_t t)
{
    const struct timespec times[2] = {{t, 0}, {t, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0) << path.toStdString();
}

/// Makes the pyramid at `path` look last used at `t` (and its stamp).
void lastUsedAt(const QString& path, std::time_t t)
{
    setFileTimes(path, t);
    if (QFile::exists(PyramidFile::stampPathOf(path)))
        setFileTimes(PyramidFile::stampPathOf(path), t);
}

struct Damage {
    const char* what;
    std::function<void(QFile& file)> spoil;
    const char* cause;
};
void PrintTo(const Damage& d, std::ostream* os) { *os << d.what; }

enum class MapKind { Day, Night, Clouds };
const char* const kKindNames[] = {"day", "night", "clouds"};
void PrintTo(MapKind k, std::ostream* os) { *os << kKindNames[static_cast<int>(k)]; }

/// How the maps are read: drawn from their pyramids as large maps are, or
/// read whole, the pyramid file the copy that later runs map.
enum class Read { AsLarge, Whole };
const char* const kReadNames[] = {"as large maps", "whole"};
void PrintTo(Read r, std::ostream* os) { *os << kReadNames[static_cast<int>(r)]; }

class Damaged : public Pyramid, public ::testing::WithParamInterface<std::tuple<Damage, MapKind, Read>> {
protected:
    /// A renderer of the three maps, each from its pyramid, the frame drawn.
    std::unique_ptr<Renderer> drawn()
    {
        MapReading reading;
        if (std::get<Read>(GetParam()) == Read::AsLarge)
            reading.largestInMemoryPixels = kNoneInMemory;
        reading.cacheDirectory = cacheDir;
        const QByteArray day = maps[0].toLocal8Bit(), night = maps[1].toLocal8Bit(), clouds = maps[2].toLocal8Bit();
        MapSearch::Files files;
        files.day = day.constData();
        files.night = night.constData();
        files.clouds = clouds.constData();
        Renderer::Created created =
            Renderer::create(QSize(200, 150), MapSearch::loadAll(files, reading), testOptions());
        if (!created.renderer) {
            ADD_FAILURE() << created.error.toStdString();
            return nullptr;
        }
        created.renderer->renderFrame(Sky::at(1766372400), {20, 30});
        return std::move(created.renderer);
    }
    QString maps[3];
};

// The damage is done after the pyramid was checked and stamped, so that
// the stamp must not hide it.
TEST_P(Damaged, IsBuiltAgainWithOneLineAndTheFrameOfAFreshCache)
{
    const auto& [damage, kind, read] = GetParam();
    maps[0] = savedByQt(dir, "day.png", patternImage(300, 150, synthmap::dayPattern), "PNG");
    maps[1] = savedByQt(dir, "night.png", patternImage(256, 128, synthmap::nightPattern), "PNG");
    maps[2] = savedByQt(dir, "clouds.png", patternImage(320, 160, synthmap::dayPattern), "PNG");
    const auto fresh = drawn();
    ASSERT_TRUE(fresh);
    ASSERT_EQ(cacheFiles().size(), 3) << cacheFiles().join(' ').toStdString();
    const int k = static_cast<int>(kind);
    const QString pyramid = pyramidPath(cacheDir, maps[k], kind == MapKind::Clouds);
    {
        QFile file(pyramid);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite)) << pyramid.toStdString();
        damage.spoil(file);
    }

    testing::internal::CaptureStderr();
    const auto again = drawn();
    const std::string err = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(again);
    EXPECT_EQ(err, "Map \"" + maps[k].toStdString() + "\": its pyramid " + pyramid.toStdString() + " is damaged ("
                       + damage.cause + "); building it again.\n") << kKindNames[k] << ' ' << kReadNames[static_cast<int>(read)];
    EXPECT_EQ(testsupport::describeDifferences(again->getImage(), "rebuilt", fresh->getImage(), "fresh"), "");
    EXPECT_TRUE(MapCache::open(entryOf(MapCache(cacheDir), maps[k], kind == MapKind::Clouds), 2).map);
    EXPECT_EQ(cacheFiles().size(), 3) << cacheFiles().join(' ').toStdString();
}

INSTANTIATE_TEST_SUITE_P(Kinds, Damaged, ::testing::Combine(::testing::Values(
    Damage{"cut short", [](QFile& f) { f.resize(f.size() / 2); }, "cut short"},
    Damage{"zeroed after 4 KiB", [](QFile& f) {
        f.seek(4096);
        f.write(QByteArray(static_cast<int>(f.size() - 4096), '\0')); }, "its checksums are damaged"},
    Damage{"one byte changed", [](QFile& f) {
        f.seek(f.size() / 3);
        char byte = 0;
        f.getChar(&byte);
        f.seek(f.size() / 3);
        f.putChar(static_cast<char>(byte ^ 0x10)); }, "its bytes from 4096 on do not match their checksum"}),
    ::testing::Values(MapKind::Day, MapKind::Night, MapKind::Clouds), ::testing::Values(Read::AsLarge, Read::Whole)));

// --- maps read whole, mapped from the cache -------------------------------------

/// A map read whole and the pyramid files its first use leaves.
struct WholeMap {
    const char* what;
    std::function<QString(const QString& dir)> write;
    bool clouds;       // drawn as the cloud map too
    int cacheFiles;
    bool shrunk;       // in a frame of 200 x 150
};
void PrintTo(const WholeMap& m, std::ostream* os) { *os << m.what; }

class MappedWhole : public Pyramid {
protected:
    /// A renderer of `path` as the day map (and as clouds where `clouds`
    /// says), the frame of `size` drawn; standard error into *err.
    std::unique_ptr<Renderer> drawn(const QString& path, bool clouds, QSize size, MapReading reading, std::string* err)
    {
        if (reading.cacheDirectory.isEmpty())
            reading.cacheDirectory = cacheDir;
        const QByteArray name = path.toLocal8Bit();
        MapSearch::Files files;
        files.day = name.constData();
        if (clouds)
            files.clouds = name.constData();
        testing::internal::CaptureStderr();
        Renderer::Created created = Renderer::create(size, MapSearch::loadAll(files, reading), testOptions());
        if (created.renderer)
            created.renderer->renderFrame(Sky::at(1766372400), {20, 30});
        *err = testing::internal::GetCapturedStderr();
        if (!created.renderer)
            ADD_FAILURE() << created.error.toStdString();
        return std::move(created.renderer);
    }
};
class WholeMaps : public MappedWhole, public ::testing::WithParamInterface<WholeMap> {};

// The first use decodes the map and leaves its copy; the frames of that run
// and of a later one, which maps the copy, are those of the map decoded
// (a cache that cannot be written: no file, not a word), shrunk (the
// copy's smaller levels) or not.
TEST_P(WholeMaps, AreCopiedOnFirstUseAndTheFramesAreThoseOfTheMapDecoded)
{
    const WholeMap& map = GetParam();
    const QString path = map.write(dir);
    ASSERT_FALSE(path.isEmpty());
    for (const QSize size : {QSize(200, 150), QSize(1200, 900)}) {
        std::string err;
        const auto decoded = drawn(path, map.clouds, size, decodedWhole(), &err);
        ASSERT_TRUE(decoded);
        EXPECT_EQ(err, "");
        EXPECT_EQ(decoded->filtersMaps(), size.width() == 200 && map.shrunk) << size.width();
        for (const char* run : {"first", "later"}) {
            const auto mapped = drawn(path, map.clouds, size, MapReading(), &err);
            ASSERT_TRUE(mapped);
            EXPECT_EQ(err, "") << run;
            EXPECT_EQ(testsupport::describeDifferences(mapped->getImage(), run, decoded->getImage(), "decoded"), "")
                << size.width();
            EXPECT_EQ(cacheFiles().size(), map.cacheFiles) << cacheFiles().join(' ').toStdString();
        }
    }
    EXPECT_TRUE(QFileInfo(dir + "/blocked").isFile());
}

INSTANTIATE_TEST_SUITE_P(Maps, WholeMaps, ::testing::Values(
    WholeMap{"24-bit BMP", [](const QString& d) {
        return savedByQt(d, "map.bmp", patternImage(1200, 600, synthmap::dayPattern), "BMP"); }, false, 1, true},
    WholeMap{"PNG with a palette, read through it", [](const QString& d) {
        QImage image = patternImage(1200, 600, synthmap::nightPattern).convertToFormat(QImage::Format_Indexed8);
        return savedByQt(d, "palette.png", image, "PNG"); }, false, 1, true},
    WholeMap{"PNG as day and cloud map", [](const QString& d) {
        return savedByQt(d, "clouds.png", patternImage(1200, 600, synthmap::dayPattern), "PNG"); }, true, 2, true},
    WholeMap{"narrower than the smallest level", [](const QString& d) {
        return savedByQt(d, "small.png", patternImage(40, 20, synthmap::dayPattern), "PNG"); }, false, 1, false}));

/// The modification time of the file at `path`, to the nanosecond.
struct timespec modifiedAt(const QString& path)
{
    struct stat info{};
    EXPECT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0) << path.toStdString();
    return info.st_mtim;
}

// Bytes changed in the middle of the map, where the key does not read, with
// its size, inode and time kept: a later run still draws the map of the
// first, as it maps the copy and never decodes the file.
TEST_F(MappedWhole, ALaterRunMapsTheCopyWithoutDecodingTheMap)
{
    const QString path = savedByQt(dir, "map.bmp", patternImage(1024, 512, synthmap::dayPattern), "BMP");
    std::string err;
    const auto first = drawn(path, false, QSize(400, 300), MapReading(), &err);
    ASSERT_TRUE(first);
    const struct timespec modified = modifiedAt(path);
    ASSERT_TRUE(synthmap::overwrite(path, QFileInfo(path).size() / 2, QByteArray(256 * 1024, '\0')));
    const struct timespec times[2] = {modified, modified};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);

    const auto later = drawn(path, false, QSize(400, 300), MapReading(), &err);
    const auto decoded = drawn(path, false, QSize(400, 300), decodedWhole(), &err);
    ASSERT_TRUE(later && decoded);
    EXPECT_EQ(later->getImage(), first->getImage());
    EXPECT_NE(decoded->getImage(), first->getImage()) << "the change shows where the map is decoded";
}

// A map file touched or replaced has a new key: its copy is made again from
// the file as it is, and the old copy goes.
TEST_F(MappedWhole, AChangedMapIsCopiedAgain)
{
    const QString path = dir + "/map.png";
    const std::vector<std::pair<const char*, std::function<void()>>> changes = {
        {"touched", [&] { setFileTimes(path, std::time(nullptr) - 3600); }},
        {"replaced", [&] { savedByQt(dir, "map.png", patternImage(600, 300, synthmap::nightPattern), "PNG"); }}};
    savedByQt(dir, "map.png", patternImage(600, 300, synthmap::dayPattern), "PNG");
    for (const auto& [what, change] : changes) {
        std::string err;
        ASSERT_TRUE(drawn(path, false, QSize(200, 150), MapReading(), &err));
        const QStringList before = cacheFiles();
        change();
        const auto again = drawn(path, false, QSize(200, 150), MapReading(), &err);
        const auto decoded = drawn(path, false, QSize(200, 150), decodedWhole(), &err);
        ASSERT_TRUE(again && decoded);
        EXPECT_EQ(err, "") << what;
        EXPECT_EQ(testsupport::describeDifferences(again->getImage(), what, decoded->getImage(), "decoded"), "");
        const QStringList after = cacheFiles();
        ASSERT_EQ(after.size(), 1) << what << ": " << after.join(' ').toStdString();
        EXPECT_NE(after, before) << what;
    }
}

// --- a cache that does not only grow ---------------------------------------------

TEST_F(Pyramid, PyramidsNotUsedFor30DaysGoAtStartUpUnlessInUse)
{
    const QString old = savedByQt(dir, "old.png", patternImage(200, 100, synthmap::dayPattern), "PNG");
    const QString recent = savedByQt(dir, "recent.png", patternImage(200, 100, synthmap::nightPattern), "PNG");
    const QString held = savedByQt(dir, "held.png", patternImage(210, 100, synthmap::nightPattern), "PNG");
    ASSERT_TRUE(built(old) && built(recent));
    const std::optional<MapPyramid> inUse = built(held);   // open, and so locked, until the end
    ASSERT_TRUE(inUse);
    constexpr std::time_t kDay = 24 * 60 * 60;
    const std::time_t now = std::time(nullptr);
    lastUsedAt(pyramidPath(cacheDir, old, false), now - 31 * kDay);
    lastUsedAt(pyramidPath(cacheDir, recent, false), now - 29 * kDay);
    lastUsedAt(pyramidPath(cacheDir, held, false), now - 40 * kDay);
    // Stamps without their pyramid, and a stamp's temporary files: a killed
    // writer's of two days ago goes, one being written stays.
    const QString orphan = cacheDir + "/0123456789abcdef-gone.pyramid.checked";
    const QString killed = cacheDir + "/.0123456789abcdef-gone.pyramid.checked.AbC123";
    const QString writing = cacheDir + "/.0123456789abcdef-new.pyramid.checked.XyZ789";
    for (const QString& path : {orphan, killed, writing})
        ASSERT_TRUE(QFile(path).open(QIODevice::WriteOnly)) << path.toStdString();
    setFileTimes(killed, now - 2 * kDay);

    // The first map of the run trims the cache it reads from.
    MapReading reading;
    reading.largestInMemoryPixels = kNoneInMemory;
    testing::internal::CaptureStderr();
    ASSERT_TRUE(renderer(recent, QSize(40, 30), reading));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_FALSE(QFile::exists(pyramidPath(cacheDir, old, false)));
    EXPECT_FALSE(QFile::exists(PyramidFile::stampPathOf(pyramidPath(cacheDir, old, false))));
    EXPECT_TRUE(QFile::exists(pyramidPath(cacheDir, held, false)));
    EXPECT_EQ(cacheFiles().size(), 2) << cacheFiles().join(' ').toStdString();
    EXPECT_FALSE(QFile::exists(orphan));
    EXPECT_FALSE(QFile::exists(killed));
    EXPECT_TRUE(QFile::exists(writing));
    // Its use was marked: it counts as used today, not 29 days ago.
    EXPECT_GE(PyramidFile::lastUse(pyramidPath(cacheDir, recent, false)), now);
}

TEST_F(Pyramid, ABuildMakesRoomFromThePyramidsUsedLongestAgo)
{
    QString paths[4];
    for (int i = 0; i < 4; ++i)
        paths[i] = savedByQt(dir, ("map" + QString::number(i) + ".png").toLatin1().constData(),
                             patternImage(256, 128, i % 2 ? synthmap::nightPattern : synthmap::dayPattern), "PNG");
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(built(paths[i]));
    const qint64 pyramidBytes = QFileInfo(pyramidPath(cacheDir, paths[0], false)).size();
    const std::time_t now = std::time(nullptr);
    // Used 3, 2 and 1 days ago; the oldest is open (locked).
    for (int i = 0; i < 3; ++i)
        lastUsedAt(pyramidPath(cacheDir, paths[i], false), now - (3 - i) * 24 * 60 * 60);
    const std::optional<MapPyramid> inUse = MapCache::open(entryOf(MapCache(cacheDir), paths[0], false), 1).map;
    ASSERT_TRUE(inUse);
    lastUsedAt(pyramidPath(cacheDir, paths[0], false), now - 3 * 24 * 60 * 60);

    // Room for three: the fourth takes the place of the one used longest
    // ago that is not in use.
    const qint64 budget = 3 * pyramidBytes + pyramidBytes / 2;
    const MapCache small(cacheDir, budget);
    const std::optional<MapCache::Entry> entry = entryOf(small, paths[3], false);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(small.build(*entry, MapReading::kLargestWholeBytes, 2));
    const std::string err = testing::internal::GetCapturedStderr();
    const QByteArray used = QDateTime::fromSecsSinceEpoch(now - 2 * 24 * 60 * 60).toString(Qt::ISODate).left(10).toLatin1();
    EXPECT_EQ(err, "Map cache " + cacheDir.toStdString() + ": removed the pyramid of \"" + paths[1].toStdString() + "\" ("
                       + std::to_string((pyramidBytes + (1 << 20) - 1) >> 20) + " MB, last used " + used.toStdString()
                       + ") to stay within " + std::to_string((budget + (1 << 20) - 1) >> 20)
                       + " MB.\n");
    EXPECT_TRUE(QFile::exists(pyramidPath(cacheDir, paths[0], false))) << "in use";
    EXPECT_FALSE(QFile::exists(pyramidPath(cacheDir, paths[1], false)));
    EXPECT_TRUE(QFile::exists(pyramidPath(cacheDir, paths[2], false)));
    EXPECT_TRUE(QFile::exists(entry->path));
}

// --- frames -----------------------------------------------------------------------

struct FrameCase {
    QSize size;
    double zoom;
    bool filtered;   // the globe's centre shrinks the 4200 x 2100 map
};

TEST_F(Pyramid, FramesFromThePyramidFileEqualTheFramesOfTheMapReadWhole)
{
    if (!synthmap::haveCjpeg())
        GTEST_SKIP() << "cjpeg (libjpeg-turbo-progs) is not installed";
    const QString path = dir + "/large.jpg";
    ASSERT_TRUE(synthmap::writeJpeg(path, 4200, 2100, synthmap::dayPattern));
    // 4200 texels a turn are 668 a radian; at zoom 1 the centre shows half
    // the shorter side a radian.
    for (const FrameCase& c : {FrameCase{QSize(1600, 1400), 1.0, false}, FrameCase{QSize(400, 300), 2.0, true},
                               FrameCase{QSize(640, 480), 1.0, true}}) {
        RenderOptions options = testOptions();
        options.zoom = c.zoom;
        MapReading reading;
        reading.largestInMemoryPixels = kNoneInMemory;
        auto fromPyramid = renderer(path, c.size, reading, options);
        auto whole = renderer(path, c.size, decodedWhole(), options);
        ASSERT_TRUE(fromPyramid && whole);
        EXPECT_EQ(fromPyramid->filtersMaps(), c.filtered) << c.size.width();
        EXPECT_EQ(whole->filtersMaps(), c.filtered) << c.size.width();
        for (Renderer* r : {fromPyramid.get(), whole.get()}) {
            at.sky = Sky::at(1766372400);
            at.view = {35, -20};
            r->renderFrame(at.sky, at.view);
        }
        EXPECT_EQ(testsupport::describeDifferences(fromPyramid->getImage(), "pyramid", whole->getImage(), "whole"), "")
            << c.size.width();
    }
    EXPECT_EQ(cacheFiles().size(), 1);
}

/// Channel `shift` (16 red, 8 green, 0 blue) of level `m` sampled
/// bilinearly at the fraction a of a turn east of 180 W and b of a half
/// turn south of the pole, worked out from where the texels lie: texel k
/// of level 0 is centred at a = k / W0, and a texel of a smaller level is
/// centred on the texels of level 0 it averages.
double referenceSample(const MapImage& m, int fullWidth, int fullHeight, double a, double b, int shift)
{
    const double u = (a * fullWidth + 0.5) * m.width() / fullWidth - 0.5;
    const double v = (b * fullHeight + 0.5) * m.height() / fullHeight - 0.5;
    const double cu = std::floor(u), cv = std::floor(v);
    const auto at = [&](double c, double r) {
        const int col = static_cast<int>((static_cast<long>(c) % m.width() + m.width()) % m.width());
        const int row = std::clamp(static_cast<int>(r), 0, m.height() - 1);
        return static_cast<double>((m.texel(col, row) >> shift) & 0xFF);
    };
    const double top = at(cu, cv) + (at(cu + 1, cv) - at(cu, cv)) * (u - cu);
    const double bottom = at(cu, cv + 1) + (at(cu + 1, cv + 1) - at(cu, cv + 1)) * (u - cu);
    return top + (bottom - top) * (v - cv);
}

TEST(MapSampling, AFilteredSampleMixesTheTwoLevelsAroundItsLod)
{
    // Random colours, so that every channel and every texel tells; levels
    // 256, 128 and 64 texels wide.
    QImage image(256, 128, QImage::Format_RGB32);
    std::mt19937 random(7);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, 0xFF000000u | (random() & 0xFFFFFFu));
    const MapPyramid pyramid = MapPyramid::inMemory(MapImage(image));
    ASSERT_EQ(pyramid.levelCount(), 3);
    constexpr double kTolerance = 2.0;   // 1/128 steps of the weights, rounded three times
    std::uniform_real_distribution<double> lonOf(-1.5 * M_PI, 2.5 * M_PI), rowOf(-M_PI / 2, M_PI / 2),
        lodOf(0.01, 3.0);
    double worst = 0;
    for (int i = 0; i < 5000; ++i) {
        const double lon = lonOf(random), row = rowOf(random), lod = lodOf(random);
        int got[3];
        pyramid.sampleFiltered(lon, row, lod, &got[0], &got[1], &got[2]);
        const double a = lon / (2 * M_PI) + 0.5 - std::floor(lon / (2 * M_PI) + 0.5);
        const double b = (row + M_PI / 2) / M_PI;
        const int fine = std::min(static_cast<int>(lod), 2), coarse = std::min(fine + 1, 2);
        const double f = lod >= 2 ? 0 : lod - fine;
        for (int c = 0; c < 3; ++c) {
            const int shift = 16 - 8 * c;
            const double want = referenceSample(pyramid.level(fine), 256, 128, a, b, shift) * (1 - f)
                                + referenceSample(pyramid.level(coarse), 256, 128, a, b, shift) * f;
            worst = std::max(worst, std::abs(got[c] - want));
            ASSERT_LE(std::abs(got[c] - want), kTolerance) << "lon " << lon << " row " << row << " lod " << lod
                                                           << " channel " << c;
        }
    }
    EXPECT_GT(worst, 0.0);   // the comparison reads the samples at all
}

TEST(MapSampling, TheDefaultMapsAreFilteredOnlyWhereTheCentreShrinksThem)
{
    const QString maps = testsupport::sourceDir() + "/maps";
    struct Case { QSize size; double zoom; bool filtered; };
    // 2048 texels a turn are 326 a radian: the centre shows 540 a radian at
    // 1920 x 1080, 221 at 333 x 177 magnified 2.5 times (below 1.5 per pixel).
    for (const Case& c : {Case{QSize(1920, 1080), 1.0, false}, Case{QSize(1920, 1080), 0.6, false},
                          Case{QSize(333, 177), 2.5, false}, Case{QSize(160, 120), 1.0, true}}) {
        RenderOptions options = testOptions();
        options.zoom = c.zoom;
        EXPECT_EQ(makeRenderer(maps + "/map.bmp", c.size, options)->filtersMaps(), c.filtered)
            << c.size.width() << " zoom " << c.zoom;
    }
}

/// The colour of a 1-texel checkerboard of `w` x `h` texels averaged over
/// pixel x, y of `r`'s frame, from n x n rays through the pixel; -1 off the
/// globe. The same geometry as the renderer's, worked out independently.
double supersampled(const Renderer& r, QSize frame, double latDeg, double lonDeg, int x, int y, int n, int w, int h)
{
    const double F = r.getFocalLength(), D = r.getViewDistance(), R = 1000.0;
    const double p = latDeg * M_PI / 180, l = lonDeg * M_PI / 180;
    const double normal[3] = {std::cos(p) * std::sin(l), std::sin(p), std::cos(p) * std::cos(l)};
    const double east[3] = {std::cos(l), 0, -std::sin(l)};
    const double north[3] = {-std::sin(p) * std::sin(l), std::cos(p), -std::sin(p) * std::cos(l)};
    double sum = 0;
    for (int sy = 0; sy < n; ++sy)
        for (int sx = 0; sx < n; ++sx) {
            const double dx = x - frame.width() / 2 + (sx + 0.5) / n - 0.5;
            const double dy = frame.height() / 2 - y - (sy + 0.5) / n + 0.5;
            const double A = dx * dx + dy * dy + F * F, B = -2 * D * F, C = D * D - R * R;
            const double disc = B * B - 4 * A * C;
            if (disc < 0)
                return -1;
            const double t = (-B - std::sqrt(disc)) / (2 * A);
            const double px = t * dx, py = t * dy, pz = D - t * F;
            double q[3];
            for (int i = 0; i < 3; ++i)
                q[i] = px * east[i] + py * north[i] + pz * normal[i];
            const double lat = std::asin(std::clamp(q[1] / R, -1.0, 1.0)), lon = std::atan2(q[0], q[2]);
            const long u = std::lround(w * (lon + M_PI) / (2 * M_PI)), v = std::lround(h * (M_PI / 2 - lat) / M_PI);
            sum += ((u + v) & 1) ? 0 : 255;   // texel 0, 0 is white
        }
    return sum / (n * n);
}

TEST_F(Pyramid, AFineCheckerboardShowsNoMoire)
{
    constexpr int kW = 8192, kH = 4096, kRays = 16, kStep = 9;
    QImage board(kW, kH, QImage::Format_Mono);
    board.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
    for (int y = 0; y < kH; ++y) {
        uchar* line = board.scanLine(y);
        std::fill(line, line + board.bytesPerLine(), y % 2 ? 0x55 : 0xAA);
    }
    const QString path = savedByQt(dir, "board.png", board, "PNG");
    RenderOptions options = testOptions();
    options.zoom = 1.0;
    options.ambientRed = options.ambientGreen = options.ambientBlue = 1.0;   // the map's own colour
    MapReading reading;
    reading.largestInMemoryPixels = kNoneInMemory;
    const QSize frame(1920, 1080);
    auto r = renderer(path, frame, reading, options);
    ASSERT_TRUE(r);
    ASSERT_TRUE(r->filtersMaps());
    const double lat = 25, lon = 40;
    at.view = {lat, lon};
    r->renderFrame(at.sky, at.view);
    const QImage image = r->getImage();
    // The error of the frame against the supersampled pixels, and of point
    // samples (what bilinear sampling of the full map shows) for comparison.
    double frameError = 0, pointError = 0;
    int compared = 0, badPixels = 0;
    for (int y = 0; y < frame.height(); y += kStep)
        for (int x = 0; x < frame.width(); x += kStep) {
            const double want = supersampled(*r, frame, lat, lon, x, y, kRays, kW, kH);
            if (want < 0 || supersampled(*r, frame, lat, lon, x, y, 1, kW, kH) < 0)
                continue;
            const double got = qRed(image.pixel(x, y));
            frameError += std::abs(got - want);
            pointError += std::abs(supersampled(*r, frame, lat, lon, x, y, 1, kW, kH) - want);
            badPixels += std::abs(got - want) > 48;
            ++compared;
        }
    ASSERT_GT(compared, 10000);
    EXPECT_LT(frameError / compared, 8.0);
    EXPECT_LT(badPixels, compared / 100);
    EXPECT_GT(pointError / compared, 60.0) << "the pattern aliases when it is not filtered";
}

// --- a pyramid built while frames are drawn -------------------------------------

// Without a pyramid; with one whose stamp is gone (the first use after a
// boot), checked on the build's thread; with a damaged one, built again.
TEST_F(Pyramid, FramesShowTheDefaultMapUntilThePyramidIsBuilt)
{
    const QString path = savedByQt(dir, "large.png", patternImage(4200, 2100, synthmap::dayPattern), "PNG");
    ASSERT_TRUE(QDir().mkpath(dir + "/maps"));
    uniformMap(dir + "/maps", "map.bmp", qRgb(7, 8, 9));
    enum class Cache { Empty, Unstamped, Damaged };
    for (const Cache state : {Cache::Empty, Cache::Unstamped, Cache::Damaged}) {
        const bool damaged = state == Cache::Damaged;
        const QString pyramid = pyramidPath(cacheDir, path, false);
        if (state == Cache::Unstamped) {
            ASSERT_TRUE(QFile::remove(PyramidFile::stampPathOf(pyramid)));
        }
        if (damaged) {
            ASSERT_TRUE(synthmap::overwrite(pyramid, 4096, QByteArray(64 * 1024, '\0')));
        }
        testing::internal::CaptureStderr();
        const QString saved = QDir::currentPath();
        QDir::setCurrent(dir);
        MapReading reading;
        reading.largestInMemoryPixels = kNoneInMemory;
        reading.waitForPyramids = false;
        auto meanwhile = renderer(path, QSize(200, 150), reading);
        reading.waitForPyramids = true;
        QDir::setCurrent(saved);
        ASSERT_TRUE(meanwhile);
        ASSERT_TRUE(meanwhile->mapsPending());
        std::mutex mutex;
        std::condition_variable ready;
        bool built = false;
        meanwhile->setMapsReadyCallback([&] {
            std::lock_guard<std::mutex> lock(mutex);
            built = true;
            ready.notify_all();
        });
        // A frame before the build is taken shows the default map.
        meanwhile->renderFrame(at.sky, at.view);
        if (meanwhile->mapsPending()) {
            auto defaultMap = makeRenderer(dir + "/maps/map.bmp", QSize(200, 150));
            defaultMap->renderFrame(at.sky, at.view);
            EXPECT_EQ(meanwhile->getImage(), defaultMap->getImage());
        }
        {
            std::unique_lock<std::mutex> lock(mutex);
            ASSERT_TRUE(ready.wait_for(lock, std::chrono::minutes(2), [&] { return built; }));
        }
        const std::string err = testing::internal::GetCapturedStderr();
        if (damaged) {
            EXPECT_NE(err.find("is damaged (its bytes from 4096 on do not match"), std::string::npos) << err;
        } else {
            EXPECT_EQ(err, "");
        }
        meanwhile->renderFrame(at.sky, at.view);
        EXPECT_FALSE(meanwhile->mapsPending());
        auto waited = renderer(path, QSize(200, 150), reading);
        ASSERT_TRUE(waited);
        waited->renderFrame(at.sky, at.view);
        EXPECT_EQ(meanwhile->getImage(), waited->getImage()) << static_cast<int>(state);
    }
}

} // namespace
