// SPDX-License-Identifier: GPL-2.0-or-later
// The program with large maps: their pyramids built on first use in bounded
// memory, frames drawn from them, and what happens when a pyramid cannot be
// made.
#include "app/programrun.h"
#include "support/synthmap.h"
#include "support/testsupport.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSet>

#include <gtest/gtest.h>

namespace {

using testsupport::runProgram;

constexpr qint64 kKilobytesPerMB = 1024;
// Generous bounds: building streams the maps in a few dozen MB; drawing
// needs the frame (33 MB at 3840 x 2160), the toolkit and the text.
constexpr qint64 kMaxBuildingMB = 300;
constexpr qint64 kMaxRunningAnonMB = 200;

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

/// The value of the program's "memory: first frame KB" line, or -1.
qint64 firstFrameAnonKB(const QByteArray& err)
{
    for (const QByteArray& line : err.split('\n'))
        if (line.startsWith("memory: first frame "))
            return line.mid(20).toLongLong();
    return -1;
}

class LargeMaps : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!synthmap::haveCjpeg())
            GTEST_SKIP() << "cjpeg (libjpeg-turbo-progs) is not installed";
        dir = dirWithMaps();
        cache = dir + "/cache";
    }
    QStringList env(const QString& cacheHome) const { return {"XDG_CACHE_HOME=" + cacheHome}; }
    /// The pyramid files in the cache (not their stamps).
    QStringList pyramids() const
    {
        return QDir(cache + "/vandri/maps").entryList({"*.pyramid"}, QDir::Files);
    }
    QString dir, cache;
};

TEST_F(LargeMaps, A21600PairIsBuiltAndDrawnInBoundedMemory)
{
    if (kSanitized)
        GTEST_SKIP() << "memory figures mean nothing under AddressSanitizer";
    if (!QFile::exists("/usr/bin/time"))
        GTEST_SKIP() << "/usr/bin/time (package time) is not installed";
    ASSERT_TRUE(synthmap::writeJpeg(dir + "/day.jpg", 21600, 10800, synthmap::dayPattern));
    ASSERT_TRUE(synthmap::writeJpeg(dir + "/night.jpg", 21600, 10800, synthmap::nightPattern));
    const QStringList args = {"-noconfig", "-dump", "-nightmap", "-size", "3840,2160", "-mapfile", "day.jpg",
                              "-nightmapfile", "night.jpg", "-outfile", "out.bmp"};
    QStringList timed = {"-f", "maxrss %M", testsupport::binaryPath()};
    timed << args;
    const auto building = runProgram("/usr/bin/time", timed, dir, env(cache), 600000);
    ASSERT_EQ(building.exitCode, 0) << building.err.toStdString();
    const QByteArray last = building.err.trimmed().split('\n').back();
    ASSERT_TRUE(last.startsWith("maxrss ")) << building.err.toStdString();
    EXPECT_LT(last.mid(7).toLongLong(), kMaxBuildingMB * kKilobytesPerMB) << "KB while building";
    EXPECT_EQ(pyramids().size(), 2) << pyramids().join(' ').toStdString();

    QStringList measured = env(cache);
    measured << "VANDRI_STARTUP_TIMES=1";
    const auto drawing = runProgram(testsupport::binaryPath(), args, dir, measured, 600000);
    ASSERT_EQ(drawing.exitCode, 0) << drawing.err.toStdString();
    const qint64 anon = firstFrameAnonKB(drawing.err);
    ASSERT_GT(anon, 0) << drawing.err.toStdString();
    EXPECT_LT(anon, kMaxRunningAnonMB * kKilobytesPerMB) << "KB not backed by files at the first frame";
    EXPECT_EQ(QImage(dir + "/out.bmp").size(), QSize(3840, 2160));
}

struct Failure {
    const char* what;
    std::function<bool(const QString& map)> make;   // writes the map file
    const char* name;
    QString cacheHome;   // relative to dir
    QString cause;       // ending in a blank: the cache directory follows
    const char* instead;
};
void PrintTo(const Failure& f, std::ostream* os) { *os << f.what; }

class Failures : public LargeMaps, public ::testing::WithParamInterface<Failure> {};

constexpr int kMapW = 4200, kMapH = 2100;   // above 4096 x 2048: through the cache
const char* const kWhole = "reading it whole instead";
const char* const kDefaultMap = "drawing the default map instead";

bool jpegMap(const QString& map) { return synthmap::writeJpeg(map, kMapW, kMapH, synthmap::dayPattern); }
bool savedMap(const QString& map, const char* format)
{
    return synthmap::image(kMapW, kMapH, synthmap::dayPattern).save(map, format);
}
bool cutShort(const QString& map)
{
    QFile file(map);
    return file.resize(file.size() * 2 / 3);
}

// A map above 4096 x 2048 goes through the cache. When its pyramid cannot
// be made, one line says so: a cache that cannot be written reads the map
// whole; a map that is too large or damaged is not read
// on, and the default map is drawn, as for a map that cannot be read. No
// pyramid is left, and the run ends in the time its bytes take (the
// program's time-out, below, is far beyond it).
TEST_P(Failures, OneLineNoPyramidAndTheMapWholeOrTheDefault)
{
    const Failure& f = GetParam();
    const QString map = dir + "/" + f.name;
    ASSERT_TRUE(f.make(map)) << f.what;
    QStringList common = {"-noconfig", "-dump", "-nomarkers", "-nostars", "-size", "320,240", "-outfile", "out.bmp"};
    constexpr int kTimeoutMs = 30000;
    QStringList environment = frozenClock();
    environment << "XDG_CACHE_HOME=" + dir + "/" + f.cacheHome;
    const auto run = runProgram(testsupport::binaryPath(), QStringList(common) << "-mapfile" << f.name, dir, environment,
                                kTimeoutMs);
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    QString cause = f.cause;
    if (cause.endsWith(' '))
        cause += dir + "/" + f.cacheHome + "/vandri/maps";
    EXPECT_EQ(run.err, "Map \"" + QByteArray(f.name) + "\": " + cause.toLocal8Bit() + "; " + f.instead + ".\n");
    const QImage frame(dir + "/out.bmp");
    EXPECT_FALSE(frame.isNull());
    const QStringList left = QDir(dir + "/" + f.cacheHome + "/vandri/maps").entryList(QDir::Files);
    EXPECT_TRUE(left.isEmpty()) << left.join(' ').toStdString();
    if (f.instead == kDefaultMap) {
        common.replace(common.indexOf("out.bmp"), "default.bmp");
        const auto plain = runProgram(testsupport::binaryPath(), common, dir, environment);
        ASSERT_EQ(plain.exitCode, 0) << plain.err.toStdString();
        EXPECT_TRUE(frame == QImage(dir + "/default.bmp")) << "the default map's frame";
    }
}

INSTANTIATE_TEST_SUITE_P(Causes, Failures, ::testing::Values(
    Failure{"a JPEG cut short", [](const QString& m) { return jpegMap(m) && cutShort(m); }, "cut.jpg", "cache",
            "the file ends early", kDefaultMap},
    Failure{"corrupt JPEG data", [](const QString& m) {
        return jpegMap(m) && synthmap::overwrite(m, QFileInfo(m).size() / 2, "\xFF\xD9"); }, "corrupt.jpg", "cache",
            "JPEG: Corrupt JPEG data: premature end of data segment", kDefaultMap},
    Failure{"a PNG checksum error", [](const QString& m) {
        return savedMap(m, "PNG") && synthmap::breakPngChunkChecksum(m, "IDAT"); }, "crc.png", "cache",
            "PNG: IDAT: CRC error", kDefaultMap},
    Failure{"a BMP cut short", [](const QString& m) { return savedMap(m, "BMP") && cutShort(m); }, "cut.bmp", "cache",
            "the file ends early", kDefaultMap},
    // 4 MB of a 60000 x 30000 header's garbage took 25 s and 9.6 GB of the
    // cache when it was read.
    Failure{"a header larger than any map", [](const QString& m) {
        return jpegMap(m) && synthmap::setJpegHeaderSize(m, 60000, 30000); }, "huge.jpg", "cache",
            "60000 x 30000 pixels, more than the 43200 x 21600 a map may have", kDefaultMap},
    Failure{"a file where the cache directory belongs", [](const QString& m) {
        return jpegMap(m) && QFile(QFileInfo(m).path() + "/blocked").open(QIODevice::WriteOnly); }, "large.jpg",
            "blocked", "cannot create the cache directory ", kWhole}));

// -mapcache from the command line: a second map's pyramid takes the place
// of the first one's, which is said.
TEST_F(LargeMaps, ABudgetMakesRoomForTheNextPyramid)
{
    ASSERT_TRUE(synthmap::writeJpeg(dir + "/first.jpg", kMapW, kMapH, synthmap::dayPattern));
    ASSERT_TRUE(synthmap::writeJpeg(dir + "/second.jpg", kMapW, kMapH, synthmap::nightPattern));
    const QStringList common = {"-noconfig", "-dump", "-nomarkers", "-size", "320,240", "-outfile", "out.bmp",
                                "-mapcache", "60M"};
    const auto first = runProgram(testsupport::binaryPath(), QStringList(common) << "-mapfile" << "first.jpg", dir,
                                  env(cache));
    ASSERT_EQ(first.exitCode, 0) << first.err.toStdString();
    EXPECT_EQ(first.err, "");
    const QStringList before = pyramids();
    ASSERT_EQ(before.size(), 1) << before.join(' ').toStdString();
    const qint64 bytes = QFileInfo(cache + "/vandri/maps/" + before.front()).size();
    ASSERT_GT(2 * bytes, 60LL << 20) << "two do not fit";

    const auto second = runProgram(testsupport::binaryPath(), QStringList(common) << "-mapfile" << "second.jpg", dir,
                                   env(cache));
    ASSERT_EQ(second.exitCode, 0) << second.err.toStdString();
    const QByteArray today = QDateTime::currentDateTime().toString(Qt::ISODate).left(10).toLatin1();
    EXPECT_EQ(second.err, "Map cache " + QFile::encodeName(cache) + "/vandri/maps: removed the pyramid of \""
                              + QFile::encodeName(dir) + "/first.jpg\" (" + QByteArray::number((bytes + (1 << 20) - 1) >> 20)
                              + " MB, last used " + today + ") to stay within 60 MiB.\n");
    const QStringList after = pyramids();
    ASSERT_EQ(after.size(), 1) << after.join(' ').toStdString();
    EXPECT_NE(before.front(), after.front());
}

/// The first word cksum prints for the file at `path`.
QByteArray checksum(const QString& path)
{
    QProcess cksum;
    cksum.start("cksum", {path});
    cksum.waitForFinished();
    return cksum.readAllStandardOutput().split(' ').front();
}

// The frames go on with the default map while the pyramid is built, then
// show the map at once, long before the next tick (-wait): the map's frame
// is the one -dump draws (which waits for the pyramid) at the same moment.
TEST_F(LargeMaps, ARunningProgramDrawsTheMapOnceItsPyramidIsBuilt)
{
    ASSERT_TRUE(synthmap::writeJpeg(dir + "/large.jpg", 10800, 5400, synthmap::dayPattern));
    const QStringList common = {"-noconfig", "-nostars", "-size", "320,240", "-mapfile", "large.jpg"};
    QStringList dumpEnv = frozenClock();
    dumpEnv << "XDG_CACHE_HOME=" + dir + "/dumpcache";
    const auto dump = runProgram(testsupport::binaryPath(), QStringList(common) << "-dump" << "-outfile" << "map.bmp",
                                 dir, dumpEnv);
    ASSERT_EQ(dump.exitCode, 0) << dump.err.toStdString();
    const QByteArray wanted = checksum(dir + "/map.bmp");

    QProcess program;
    program.setWorkingDirectory(dir);
    QProcessEnvironment environment = withFrozenClock(QProcessEnvironment::systemEnvironment());
    environment.insert("XDG_CACHE_HOME", cache);
    program.setProcessEnvironment(environment);
    program.start(testsupport::binaryPath(), QStringList(common) << "-wait" << "3000" << "-dumpcmd" << "cksum");
    QList<QByteArray> frames;
    QElapsedTimer clock;
    clock.start();
    while (!frames.contains(wanted) && clock.elapsed() < 120000 && program.state() != QProcess::NotRunning) {
        program.waitForReadyRead(1000);
        while (program.canReadLine())
            frames << program.readLine().split(' ').front();
    }
    testsupport::stopProcess(program);
    EXPECT_TRUE(frames.contains(wanted)) << frames.size() << " frames, none of the large map";
    EXPECT_EQ(pyramids().size(), 1);
}

} // namespace
