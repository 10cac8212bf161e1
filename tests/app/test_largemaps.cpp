// The program with large maps: their pyramids built on first use in bounded
// memory, frames drawn from them, and what happens when a pyramid cannot be
// made.
#include "app/programrun.h"
#include "support/synthmap.h"
#include "support/testsupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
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
    QStringList pyramids() const
    {
        return QDir(cache + "/vandri/maps").entryList(QDir::Files);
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
    std::function<void(const QString& dir, const QString& map)> spoil;   // the map file and its cache
    QString cacheHome;   // relative to dir
    QString cause;
};
void PrintTo(const Failure& f, std::ostream* os) { *os << f.what; }

class Failures : public LargeMaps, public ::testing::WithParamInterface<Failure> {};

// A map above 4096 x 2048 goes through the cache; when its pyramid cannot
// be made, one line says so and the map is read whole, as it always was.
TEST_P(Failures, OneLineAndTheMapReadWhole)
{
    const QString map = dir + "/large.jpg";
    ASSERT_TRUE(synthmap::writeJpeg(map, 4200, 2100, synthmap::dayPattern));
    GetParam().spoil(dir, map);
    const QStringList args = {"-noconfig", "-dump", "-nomarkers", "-size", "320,240", "-mapfile", "large.jpg",
                              "-outfile", "out.bmp"};
    const auto run = runProgram(testsupport::binaryPath(), args, dir, env(dir + "/" + GetParam().cacheHome));
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    QString cause = GetParam().cause;
    if (cause.endsWith(' '))
        cause += dir + "/" + GetParam().cacheHome + "/vandri/maps";
    EXPECT_EQ(run.err, "Map \"large.jpg\": " + cause.toLocal8Bit() + "; reading it whole instead.\n");
    EXPECT_TRUE(QFile::exists(dir + "/out.bmp"));
    const QStringList left = QDir(dir + "/" + GetParam().cacheHome + "/vandri/maps").entryList(QDir::Files);
    EXPECT_TRUE(left.isEmpty()) << left.join(' ').toStdString();
}

INSTANTIATE_TEST_SUITE_P(Causes, Failures, ::testing::Values(
    Failure{"cut short", [](const QString&, const QString& map) {
        QFile file(map);
        file.resize(file.size() * 2 / 3); }, "cache", "the file ends early"},
    Failure{"a file where the cache directory belongs", [](const QString& d, const QString&) {
        QFile(d + "/blocked").open(QIODevice::WriteOnly); }, "blocked",
        "cannot create the cache directory "}));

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
