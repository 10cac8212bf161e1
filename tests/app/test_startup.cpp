// The program run as a user runs it, on the offscreen platform.
#include "support/testsupport.h"

#include <QDir>
#include <QFile>
#include <QImage>

#include <gtest/gtest.h>

namespace {

using testsupport::runProgram;

TEST(Startup, MissingDefaultMapEndsWithTheLoadersMessage)
{
    const QString dir = testsupport::makeTempDir();
    const auto run = runProgram(testsupport::binaryPath(), {}, dir);
    EXPECT_FALSE(run.crashed);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err, QByteArray("Error while opening map \"./maps/map.bmp\"!\n"));
    EXPECT_EQ(run.out, QByteArray());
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

TEST(Startup, MissingDefaultMarkerFileEndsSilently)
{
    const QString dir = testsupport::makeTempDir();
    QDir(dir).mkdir("maps");
    QImage map(8, 4, QImage::Format_RGB32);
    map.fill(qRgb(1, 2, 3));
    map.save(dir + "/maps/map.bmp", "BMP");
    const auto run = runProgram(testsupport::binaryPath(), {}, dir);
    EXPECT_FALSE(run.crashed);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err, QByteArray());
    EXPECT_EQ(run.out, QByteArray());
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

} // namespace
