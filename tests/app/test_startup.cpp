// SPDX-License-Identifier: GPL-2.0-or-later
// The program run as a user runs it, on the offscreen platform.
#include "app/programrun.h"
#include "support/testsupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>

#include <gtest/gtest.h>

namespace {

using testsupport::runProgram;

/// A copy of the program in `prefix`/bin, outside the build tree, as an
/// installed one.
QString programOutsideTheBuildTree(const QString& prefix)
{
    const QString program = prefix + "/bin/vandri";
    EXPECT_TRUE(QDir().mkpath(prefix + "/bin"));
    EXPECT_TRUE(testsupport::copyForEveryone(testsupport::binaryPath(), program));
    return program;
}

// Looked for in ./maps, beside the program and in the build's data
// directory; never in the repository the program was built from.
TEST(Startup, MissingDefaultMapNamesEveryPlaceLookedIn)
{
    const QString dir = testsupport::makeTempDir();
    const QString prefix = testsupport::makeTempDir();
    const auto run = runProgram(programOutsideTheBuildTree(prefix), {}, dir);
    EXPECT_FALSE(run.crashed);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.err.startsWith("Cannot find map \"map.bmp\" in ./maps, " + prefix.toLocal8Bit()
                                   + "/share/vandri/maps, "))
        << run.err.constData();
    EXPECT_TRUE(run.err.endsWith("/share/vandri/maps.\n")) << run.err.constData();
    EXPECT_FALSE(run.err.contains(testsupport::sourceDir().toLocal8Bit())) << run.err.constData();
    EXPECT_EQ(run.err.count('\n'), 1);
    EXPECT_EQ(run.out, QByteArray());
}

// The program in its build tree takes the repository's maps and places
// from any directory: the same frame as from the repository's root.
TEST(Startup, BuildTreeProgramFindsTheRepositorysMapsFromAnyDirectory)
{
#ifdef VANDRI_NO_BUILD_TREE_MAPS
    GTEST_SKIP() << "built with -DVANDRI_BUILD_TREE_MAPS=OFF";
#endif
    const auto dumpFrom = [](const QString& dir) {
        const QString path = testsupport::makeTempDir() + "/earth.bmp";
        const auto run = runProgram(testsupport::binaryPath(), {"-dump", "-size", "96,64", "-outfile", path}, dir,
                                    frozenClock());
        EXPECT_EQ(run.exitCode, 0) << dir.toStdString();
        EXPECT_EQ(run.err, QByteArray()) << dir.toStdString();
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    const QByteArray fromRoot = dumpFrom(testsupport::sourceDir());
    ASSERT_TRUE(fromRoot.startsWith("BM"));
    EXPECT_EQ(dumpFrom(testsupport::makeTempDir()), fromRoot);
    EXPECT_EQ(dumpFrom("/"), fromRoot);
}

TEST(Startup, UnreadableDefaultMapEndsWithTheLoadersMessage)
{
    const QString dir = testsupport::makeTempDir();
    QDir(dir).mkdir("maps");
    QFile f(dir + "/maps/map.bmp");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("BM truncated");
    f.close();
    const auto run = runProgram(testsupport::binaryPath(), {}, dir);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err, QByteArray("Error while opening map \"./maps/map.bmp\"!\n"));
}

TEST(Startup, MissingMarkerFilesAreNamedWithTheReason)
{
    const QString dir = testsupport::makeTempDir();
    QDir(dir).mkdir("maps");
    QImage map(8, 4, QImage::Format_RGB32);
    map.fill(qRgb(1, 2, 3));
    map.save(dir + "/maps/map.bmp", "BMP");
    auto run = runProgram(programOutsideTheBuildTree(testsupport::makeTempDir()), {}, dir);
    EXPECT_FALSE(run.crashed);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.err.startsWith("Cannot find marker file \"vandri-markers\" in ./maps, ")) << run.err.constData();
    EXPECT_EQ(run.err.count('\n'), 1);
    EXPECT_EQ(run.out, QByteArray());

    run = runProgram(testsupport::binaryPath(), {"-nomarkers", "-markerfile", "myplaces"}, dir);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err, "Cannot read marker file \"myplaces\": No such file or directory\n");
    QDir(dir).mkdir("adir");
    run = runProgram(testsupport::binaryPath(), {"-nomarkers", "-markerfile", "adir"}, dir);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.err.startsWith("Cannot read marker file \"adir\": ")) << run.err.constData();
}

TEST(Startup, SyntaxErrorInDefaultMarkerFileIsReported)
{
    const QString dir = testsupport::makeTempDir();
    QDir(dir).mkdir("maps");
    QImage map(8, 4, QImage::Format_RGB32);
    map.fill(qRgb(1, 2, 3));
    map.save(dir + "/maps/map.bmp", "BMP");
    QFile f(dir + "/maps/vandri-markers");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("# places\n10 20 \"Oslo\"\n10 20 Oslo\n");
    f.close();
    const auto run = runProgram(testsupport::binaryPath(), {}, dir);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err, QByteArray("Syntax error in marker file \"./maps/vandri-markers\", line 3.\n"));
}

// -outfile writes the format its extension names, where Qt writes it, with
// the pixels of the BMP that stays the default; nothing on standard error,
// also where the session has no runtime directory.
TEST(Startup, OutfileFormatFollowsTheExtensionAndRunsAreQuiet)
{
    const QString work = dirWithMaps();
    const QStringList frame = {"-dump", "-nomarkers", "-size", "96,64"};
    const auto dumpTo = [&](const QString& name) {
        const QString path = testsupport::makeTempDir() + "/" + name;
        const auto run = runProgram(testsupport::binaryPath(), frame + QStringList{"-outfile", path}, work,
                                    frozenClock() + QStringList{"XDG_RUNTIME_DIR="});
        EXPECT_EQ(run.exitCode, 0) << name.toStdString();
        EXPECT_EQ(run.err, QByteArray()) << name.toStdString();
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    const QByteArray bmp = dumpTo("earth.bmp");
    ASSERT_TRUE(bmp.startsWith("BM"));
    const QImage want = QImage::fromData(bmp).convertToFormat(QImage::Format_RGB32);
    struct Case { const char* name; QByteArray magic; bool exact; };
    const Case cases[] = {
        {"earth.png", "\x89PNG", true},
        {"EARTH.PNG", "\x89PNG", true},
        {"earth.jpg", "\xff\xd8\xff", false},
        {"earth", "BM", true},
        {"earth.unknown", "BM", true},
    };
    for (const Case& c : cases) {
        const QByteArray data = dumpTo(c.name);
        EXPECT_TRUE(data.startsWith(c.magic)) << c.name;
        const QImage got = QImage::fromData(data);
        EXPECT_FALSE(got.hasAlphaChannel()) << c.name;
        if (c.exact)
            EXPECT_EQ(got.convertToFormat(QImage::Format_RGB32), want) << c.name;
        else
            EXPECT_EQ(got.size(), want.size()) << c.name;
    }
    EXPECT_EQ(bmp, dumpTo("earth.BMP"));
}

// The default maps are copied into the map cache by the first run and
// mapped by the next; the frames of both are those of a run whose cache
// cannot be written (the maps decoded, not a word), and no run says a thing.
TEST(Startup, TheDefaultMapsAreMappedFromTheCacheAfterTheFirstRun)
{
    const QString work = dirWithMaps();
    const QString cache = work + "/cache", blocked = work + "/blocked";
    QFile(blocked).open(QIODevice::WriteOnly);
    const auto dump = [&](const QString& cacheHome, const char* what) {
        const QString path = work + "/frame.bmp";
        QFile::remove(path);
        const auto run = runProgram(testsupport::binaryPath(),
                                    {"-noconfig", "-dump", "-nightmap", "-size", "320,240", "-outfile", path}, work,
                                    frozenClock() + QStringList{"XDG_CACHE_HOME=" + cacheHome});
        EXPECT_EQ(run.exitCode, 0) << what;
        EXPECT_EQ(run.err, QByteArray()) << what;
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    const QByteArray decoded = dump(blocked, "decoded");
    ASSERT_TRUE(decoded.startsWith("BM"));
    EXPECT_EQ(dump(cache, "first run"), decoded);
    const QDir maps(cache + "/vandri/maps");
    EXPECT_EQ(maps.entryList({"*.pyramid"}, QDir::Files).size(), 2) << "the day and the night map";
    EXPECT_EQ(dump(cache, "later run"), decoded);
    EXPECT_EQ(maps.entryList({"*.pyramid"}, QDir::Files).size(), 2);
}

} // namespace
