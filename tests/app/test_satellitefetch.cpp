// SPDX-License-Identifier: GPL-2.0-or-later
// -saturl against the test server of the clouds (tests/app/cloudserver.py):
// the element files come through the fetcher of -cloudurl, so these check
// what is the satellites' own: the frame of a fetched file is that of the
// same -satfile, each way a fetch fails gives its one line and the frame
// goes on, a body that holds no element set is refused and the cached copy
// stays, and each URL keeps its copy in a directory of its own.
#include "cloudserver.h"
#include "programrun.h"

#include <QDir>
#include <QFile>
#include <QImage>

#include <gtest/gtest.h>

#include <memory>

namespace {

using testsupport::describeDifferences;
using testsupport::runProgram;

// A day before kFrozenTime: fresh elements, no line about their age.
const QByteArray kIssFile = "ISS (ZARYA) color=#ff8000\n"
                            "1 25544U 98067A   25355.12500000  .00016717  00000-0  30270-3 0  9995\n"
                            "2 25544  51.6393 204.5127 0004537 102.3419 257.8312 15.49845311 45232\n";
const QStringList kNoProxies = {"http_proxy=", "HTTP_PROXY=", "https_proxy=", "HTTPS_PROXY=", "no_proxy=", "NO_PROXY="};
// Centred near the point under the satellite at kFrozenTime (2.8 S 114.2 W).
const QStringList kFrameArgs = {"-size", "320,240", "-nomarkers", "-nostars", "-pos", "fixed 0 -110"};

void writeFile(const QString& path, const QByteArray& content)
{
    QFile file(path + ".new");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
    file.close();
    QFile::remove(path);
    ASSERT_TRUE(QFile::rename(path + ".new", path));   // the server never reads half a file
}

struct Dump {
    testsupport::RunResult run;
    QImage image;
};
Dump dump(const QString& dir, const QStringList& extra, const QStringList& env = {}, unsigned long t = kFrozenTime)
{
    QFile::remove(dir + "/out.bmp");
    Dump d;
    d.run = runProgram(testsupport::binaryPath(), QStringList{"-dump", "-outfile", "out.bmp"} + kFrameArgs + extra,
                       dir, frozenClock(t) + QStringList{"XDG_CACHE_HOME=" + dir + "/cache"} + kNoProxies + env);
    d.image = QImage(dir + "/out.bmp");
    return d;
}

QString line(const QString& url, const QString& text) { return "vandri: element file " + url + ": " + text + "\n"; }

class SatelliteFetch : public ::testing::Test {
public:
    static void SetUpTestSuite()
    {
        if (!CloudServer::available())
            return;
        dir = dirWithMaps();
        writeFile(dir + "/iss.txt", kIssFile);
        server = std::make_unique<CloudServer>(dir);
        CloudServer ended(dir);
        ended.stop();   // its port refuses connections from now on
        gone = ended.url("iss.txt");
        const Dump none = dump(dir, {});
        const Dump file = dump(dir, {"-satfile", "iss.txt"});
        EXPECT_EQ(file.run.err.toStdString(), "");
        noSatellites = none.image;
        withIss = file.image;
    }
    static void TearDownTestSuite() { server.reset(); }

protected:
    void SetUp() override
    {
        if (!CloudServer::available())
            GTEST_SKIP() << "python3 is not installed (Debian package python3)";
        ASSERT_TRUE(server->running());
        QDir(dir + "/cache").removeRecursively();
    }

public:
    static inline QString dir;
    static inline QString gone;
    static inline std::unique_ptr<CloudServer> server;
    static inline QImage noSatellites;
    static inline QImage withIss;
};

TEST_F(SatelliteFetch, AFetchedFileDrawsAsTheSameFileAndIsCachedUnderItsUrl)
{
    ASSERT_NE(testsupport::differingPixels(noSatellites, withIss), 0) << "the satellite is not drawn";
    const QString url = server->url("file/iss.txt");
    const Dump d = dump(dir, {"-saturl", url});
    ASSERT_EQ(d.run.exitCode, 0);
    EXPECT_EQ(d.run.err.toStdString(), "");
    EXPECT_EQ(describeDifferences(d.image, "fetched", withIss, "file").toStdString(), "");
    const QStringList copies = QDir(dir + "/cache/vandri/satellites").entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    ASSERT_EQ(copies.size(), 1);
    EXPECT_TRUE(QFile::exists(dir + "/cache/vandri/satellites/" + copies.front() + "/map"));

    // A body that holds no element set is refused; the copy stays in use.
    const Dump web = dump(dir, {"-saturl", server->url("text")});
    EXPECT_EQ(web.run.err.toStdString(),
              line(server->url("text"), "not an element file (no element set in it)").toStdString());
    writeFile(dir + "/iss.txt", "<html><body>moved</body></html>\n");
    // Two seconds later, with a refresh period of one, the copy is due (and not
    // yet three periods old, which would be said).
    const Dump refused = dump(dir, {"-saturl", url}, {"VANDRI_CLOUD_REFRESH_MS=1000"}, kFrozenTime + 2);
    writeFile(dir + "/iss.txt", kIssFile);
    ASSERT_EQ(refused.run.exitCode, 0);
    EXPECT_EQ(refused.run.err.toStdString(), line(url, "not an element file (no element set in it)").toStdString());
    const Dump later = dump(dir, {"-satfile", "iss.txt"}, {}, kFrozenTime + 2);
    EXPECT_EQ(describeDifferences(refused.image, "refused", later.image, "file").toStdString(), "");
}

struct BadFetch {
    const char* what;
    const char* path;    // on the server; "@GONE@" a server that is gone, "file:" a file URL in the directory
    const char* cause;   // the message after the URL, "@DIR@" the directory
};
void PrintTo(const BadFetch& c, std::ostream* os) { *os << c.what; }

class FailedSatelliteFetches : public SatelliteFetch, public ::testing::WithParamInterface<BadFetch> {};

TEST_P(FailedSatelliteFetches, SayOneLineAndTheFrameGoesOn)
{
    const BadFetch c = GetParam();
    const QString path = c.path;
    const QString url = path == "@GONE@"           ? gone
                        : path.startsWith("file:") ? "file://" + dir + "/" + path.mid(5)
                                                   : server->url(path);
    const Dump d = dump(dir, {"-saturl", url, "-satfile", "iss.txt"});
    EXPECT_FALSE(d.run.crashed);
    ASSERT_EQ(d.run.exitCode, 0);
    EXPECT_EQ(d.run.err.toStdString(), line(url, QString(c.cause).replace("@DIR@", dir)).toStdString());
    EXPECT_EQ(describeDifferences(d.image, "dump", withIss, "file alone").toStdString(), "");
}

INSTANTIATE_TEST_SUITE_P(Table, FailedSatelliteFetches, ::testing::Values(
    BadFetch{"not found", "status/404", "HTTP 404 Not Found"},
    BadFetch{"a web page", "text", "not an element file (no element set in it)"},
    BadFetch{"server gone", "@GONE@", "connection refused"},
    BadFetch{"missing file", "file:none.txt", "Error opening @DIR@/none.txt: No such file or directory"}));

// Element files that cannot be used in full: the one line each, and the
// frame of what can be drawn.
struct BadFile {
    const char* what;
    QByteArray content;
    std::string err;
    bool drawsIss;   // the frame is that of iss.txt; otherwise that without satellites
};
void PrintTo(const BadFile& c, std::ostream* os) { *os << c.what; }

class BadElementFiles : public ::testing::TestWithParam<BadFile> {};

TEST_P(BadElementFiles, SayOneLineAndDrawWhatTheyCan)
{
    const BadFile c = GetParam();
    const QString dir = dirWithMaps();
    writeFile(dir + "/iss.txt", kIssFile);
    writeFile(dir + "/bad.txt", c.content);
    const Dump reference = dump(dir, c.drawsIss ? QStringList{"-satfile", "iss.txt"} : QStringList{});
    const Dump d = dump(dir, {"-satfile", "bad.txt"});
    EXPECT_FALSE(d.run.crashed);
    ASSERT_EQ(d.run.exitCode, 0);
    EXPECT_EQ(d.run.err.toStdString(), c.err);
    EXPECT_EQ(describeDifferences(d.image, "dump", reference.image, "reference").toStdString(), "");
}

INSTANTIATE_TEST_SUITE_P(Table, BadElementFiles, ::testing::Values(
    BadFile{"a web page", "<html><body>moved</body></html>\n", "satellite file \"bad.txt\": no element sets in it\n",
            false},
    BadFile{"a set with a wrong check digit beside a good one",
            kIssFile + "BROKEN\n1 25544U 98067A   25355.12500000  .00016717  00000-0  30270-3 0  9991\n"
                       "2 25544  51.6393 204.5127 0004537 102.3419 257.8312 15.49845311 45232\n",
            "satellite file \"bad.txt\", line 5: BROKEN: line 1 has check digit '1' instead of 5\n", true},
    // Decays 55 minutes after its epoch in 2005 (the verification set's 28872).
    BadFile{"a satellite that has decayed",
            kIssFile + "DECAYED\n1 28872U 05037B   05333.02012661  .25992681  00000-0  24476-3 0  1534\n"
                       "2 28872  96.4736 157.9986 0303955 244.0492 110.6523 16.46015938 10708\n",
            "satellite \"DECAYED\": its mean eccentricity or semi-major axis is out of range (error 1 of the orbit "
            "model); left out\n",
            true}));

} // namespace
