// SPDX-License-Identifier: GPL-2.0-or-later
// -cloudurl against a real HTTP server on the loopback address
// (tests/app/cloudserver.py): a map from a URL gives the frames -cloudmapfile
// gives for the same file, pixel for pixel; every way a fetch can fail ends
// with its one line and the map in use; the cache answers restarts and is
// revalidated; a running program follows the server as it changes, goes away
// and comes back, with the back-off between its attempts.
#include "cloudproxy.h"
#include "cloudserver.h"
#include "programrun.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QThread>
#include <QUrl>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include <sys/stat.h>

namespace {

using testsupport::describeDifferences;
using testsupport::runProgram;

constexpr int kWaitMs = 120000;   // for a running program to reach a state: generous for a slow machine
constexpr int kPollMs = 50;
constexpr unsigned long kHourS = 3600;
constexpr unsigned long kCronS = 600;
const QString kProxyCredentials = "vandri:s3cret";
// The proxies of the machine the tests run on are not theirs.
const QStringList kNoProxies = {"http_proxy=", "HTTP_PROXY=", "https_proxy=", "HTTPS_PROXY=", "no_proxy=", "NO_PROXY="};   // a cron job's -dump every 10 minutes
// The frames of a run and of a -dump are the same picture: no stars (drawn at
// random), one moment.
const QStringList kFrameArgs = {"-size", "160,120", "-nomarkers", "-nostars", "-timewarp", "0"};

/// A 64 x 32 cloud map: white cells (clouds through any filter) on black,
/// cellX x cellY pixels each.
QImage cloudPattern(int cellX, int cellY)
{
    QImage map(64, 32, QImage::Format_RGB32);
    for (int y = 0; y < map.height(); ++y)
        for (int x = 0; x < map.width(); ++x)
            map.setPixel(x, y, (x / cellX + y / cellY) % 2 ? qRgb(255, 255, 255) : qRgb(0, 0, 0));
    return map;
}

void writeFile(const QString& path, const QByteArray& content)
{
    QFile file(path + ".new");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
    file.close();
    QFile::remove(path);
    ASSERT_TRUE(QFile::rename(path + ".new", path));   // the server never reads half a file
}

QByteArray fileContent(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

/// A working directory with the maps and the served files: a.bmp (checks),
/// b.png (bands), big.ppm (a header of 9000 x 8000 pixels and no more), and
/// the name vandri-no-such-host for HOSTALIASES.
QString cloudDir()
{
    const QString dir = dirWithMaps();
    cloudPattern(8, 8).save(dir + "/a.bmp", "BMP");   // 6198 bytes
    cloudPattern(1000, 4).save(dir + "/b.png", "PNG");
    writeFile(dir + "/big.ppm", QByteArray("P6\n9000 8000\n255\n") + QByteArray(3, '\0'));
    // An alias whose 64-character label the resolver refuses at once: a host
    // that is not found without a query leaving the machine.
    writeFile(dir + "/hostaliases", "vandri-no-such-host " + QByteArray(64, 'a') + ".invalid\n");
    return dir;
}

/// A -dump of the program in `dir` at wall-clock time `t`, with its cache
/// in dir/cache unless `env` says otherwise.
struct Dump {
    testsupport::RunResult run;
    QImage image;
};
Dump dump(const QString& dir, const QStringList& extra, unsigned long t = kFrozenTime, QStringList env = {})
{
    QFile::remove(dir + "/out.bmp");
    // The last one of a name counts.
    env = frozenClock(t) + QStringList{"XDG_CACHE_HOME=" + dir + "/cache"} + kNoProxies + env;
    Dump d;
    d.run = runProgram(testsupport::binaryPath(), QStringList{"-dump", "-outfile", "out.bmp"} + kFrameArgs + extra,
                       dir, env);
    d.image = QImage(dir + "/out.bmp");
    return d;
}

/// The -dump image with the cloud map file `file` (none: no clouds).
QImage reference(const QString& dir, const QString& file, unsigned long t = kFrozenTime)
{
    const Dump d = dump(dir, file.isEmpty() ? QStringList() : QStringList{"-cloudmapfile", file}, t);
    EXPECT_EQ(d.run.exitCode, 0) << d.run.err.constData();
    EXPECT_EQ(d.run.err.toStdString(), "");
    return d.image;
}

QByteArray line(const QString& url, const QString& text) { return ("vandri: cloud map " + url + ": " + text + "\n").toLocal8Bit(); }

/// The requests for `path`, in order.
QStringList requestsFor(const CloudServer& server, const QString& path)
{
    return server.requests().filter(QRegularExpression("^/" + QRegularExpression::escape(path) + "\t"));
}

/// Polls `condition` (processing events, so that QProcess reads its pipes)
/// until it holds; false when it has not within the time-out.
bool waitUntil(const std::function<bool()>& condition, int timeoutMs = kWaitMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    for (;;) {
        QCoreApplication::processEvents();
        if (condition())
            return true;
        if (deadline.hasExpired())
            return false;
        QThread::msleep(kPollMs);
    }
}

/// The frames a program run with -dumpcmd ./keep.sh hands over, each kept
/// as frame-N.bmp in the order they came.
class KeptFrames
{
public:
    explicit KeptFrames(QString dir) : dir(std::move(dir))
    {
        QFile script(this->dir + "/keep.sh");
        EXPECT_TRUE(script.open(QIODevice::WriteOnly));
        script.write("#!/bin/sh\nn=$(( $(cat kept 2>/dev/null || echo 0) + 1 ))\n"
                     "cp \"$1\" frame-$n.bmp && echo $n > kept.new && mv kept.new kept\n");
        script.close();
        script.setPermissions(script.permissions() | QFileDevice::ExeOwner);
    }
    int count() const { return fileContent(dir + "/kept").trimmed().toInt(); }
    /// Which of `maps` frame n shows: its index, -1 for none of them.
    int shows(int n, const std::vector<QImage>& maps) const
    {
        const QImage frame(dir + QString("/frame-%1.bmp").arg(n));
        for (size_t k = 0; k < maps.size(); ++k)
            if (testsupport::differingPixels(frame, maps[k]) == 0)
                return static_cast<int>(k);
        return -1;
    }
    /// What the newest frame shows; -1 before the first.
    int newest(const std::vector<QImage>& maps) const { return count() > 0 ? shows(count(), maps) : -1; }
    /// What the frames show, in order, repeats merged: {1, 2, 1}.
    std::vector<int> runs(const std::vector<QImage>& maps) const
    {
        std::vector<int> runs;
        for (int n = 1; n <= count(); ++n)
            if (const int k = shows(n, maps); runs.empty() || runs.back() != k)
                runs.push_back(k);
        return runs;
    }

private:
    QString dir;
};

/// A directory and a server of a test's own, whose map.bmp (first a copy of
/// a.bmp) the test changes.
struct ChangingMap {
    ChangingMap() : dir(cloudDir()), server(dir) { serve("a.bmp"); }
    /// Serves a copy of `file` as map.bmp from now on.
    void serve(const char* file) { writeFile(dir + "/map.bmp", fileContent(dir + "/" + file)); }
    QString url() const { return server.url("file/map.bmp"); }

    QString dir;
    CloudServer server;
};

/// The program in `dir` showing a frame a second through ./keep.sh, with
/// `extra` switches and environment; its standard output and error merged.
std::unique_ptr<QProcess> startLoop(const QString& dir, const QStringList& extra, QStringList env = {})
{
    auto program = std::make_unique<QProcess>();
    QProcessEnvironment e = withFrozenClock(QProcessEnvironment::systemEnvironment());
    e.insert("XDG_CACHE_HOME", dir + "/cache");
    for (const QString& kv : kNoProxies + env)
        e.insert(kv.section('=', 0, 0), kv.section('=', 1));
    program->setProcessEnvironment(e);
    program->setWorkingDirectory(dir);
    program->setProcessChannelMode(QProcess::MergedChannels);
    program->start(testsupport::binaryPath(), QStringList{"-wait", "1", "-dumpcmd", "./keep.sh"} + kFrameArgs + extra);
    return program;
}

/// Replaces the marks in `text`: @HTTP@ and @HTTPS@ by the shared servers'
/// addresses, @GONE@ by that of one that has ended, @DIR@ by the directory;
/// @TLS@ by the HTTPS server's HOST:PORT, @PROXY@ and @AUTHPROXY@ by the
/// proxies', @NOBODY@ by that of the server that has ended.
struct Marks {
    QString http, https, gone, dir;
    QString tls, proxy, authProxy, nobody;
    QString operator()(QString text) const
    {
        return text.replace("@HTTPS@", https).replace("@HTTP@", http).replace("@GONE@", gone).replace("@DIR@", dir)
            .replace("@TLS@", tls).replace("@AUTHPROXY@", authProxy).replace("@PROXY@", proxy)
            .replace("@NOBODY@", nobody);
    }
};

/// The suite's servers on one directory of cloudDir(), started once: plain
/// HTTP, HTTPS with a self-signed certificate (when openssl is there to make
/// one), and one that has ended.
class CloudFetch : public ::testing::Test {
public:
    static void SetUpTestSuite()
    {
        if (!CloudServer::available())
            return;
        dir = cloudDir();
        server = std::make_unique<CloudServer>(dir);
        const auto cert = runProgram("openssl", {"req", "-x509", "-newkey", "ec", "-pkeyopt",
                                                 "ec_paramgen_curve:prime256v1", "-nodes", "-keyout", "key.pem",
                                                 "-out", "cert.pem", "-days", "2", "-subj", "/CN=127.0.0.1",
                                                 "-addext", "subjectAltName=IP:127.0.0.1"},
                                     dir);
        if (cert.exitCode == 0)
            tlsServer = std::make_unique<CloudServer>(dir, QStringList{dir + "/cert.pem", dir + "/key.pem"});
        CloudServer ended(dir);
        ended.stop();   // its port refuses connections from now on
        marks = {server->url(""), tlsServer ? tlsServer->url("") : QString(), ended.url(""), dir, {}, {}, {}, {}};
        marks.http.chop(1);
        marks.https.chop(1);
        marks.gone.chop(1);
        proxy = std::make_unique<CloudProxy>();
        authProxy = std::make_unique<CloudProxy>(kProxyCredentials);
        marks.tls = QUrl(marks.https).authority();
        marks.proxy = proxy->authority();
        marks.authProxy = authProxy->authority();
        marks.nobody = QUrl(marks.gone).authority();
        noClouds = reference(dir, "");
        withA = reference(dir, "a.bmp");
        withALater = reference(dir, "a.bmp", kFrozenTime + kCronS);
    }
    static void TearDownTestSuite()
    {
        server.reset();
        tlsServer.reset();
        proxy.reset();
        authProxy.reset();
    }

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
    static inline std::unique_ptr<CloudServer> server;
    static inline std::unique_ptr<CloudServer> tlsServer;
    static inline std::unique_ptr<CloudProxy> proxy;       // open to all
    static inline std::unique_ptr<CloudProxy> authProxy;   // for kProxyCredentials
    static inline Marks marks;
    static inline QImage noClouds;   // the -dump images at kFrozenTime
    static inline QImage withA;
    static inline QImage withALater;   // kCronS after kFrozenTime
};

// --- the first fetch --------------------------------------------------------------

struct GoodFetch {
    const char* what;
    const char* url;     // with the marks of Marks
    const char* file;    // the file served
    const char* other;   // a -cloudmapfile the URL's map replaces
};
void PrintTo(const GoodFetch& c, std::ostream* os) { *os << c.what; }

class FetchedMaps : public CloudFetch, public ::testing::WithParamInterface<GoodFetch> {};

TEST_P(FetchedMaps, DrawAsTheSameFileDoes)
{
    const GoodFetch c = GetParam();
    const QString url = marks(c.url);
    const Dump d = dump(dir, {"-cloudmapfile", c.other, "-cloudurl", url});
    ASSERT_EQ(d.run.exitCode, 0) << d.run.err.constData();
    EXPECT_EQ(d.run.err.toStdString(), "");
    EXPECT_EQ(describeDifferences(d.image, "fetched", reference(dir, c.file), "file").toStdString(), "");
    EXPECT_GT(testsupport::differingPixels(d.image, noClouds), 160 * 120 / 10);   // the clouds show
    EXPECT_EQ(fileContent(dir + "/cache/vandri/clouds/map"), fileContent(dir + "/" + c.file));
    if (url.startsWith("http")) {
        const QString request = server->requests().last();
        EXPECT_TRUE(request.contains("\tIf-None-Match=-\t") && request.endsWith("\tUser-Agent=Vandri/0.5"))
            << request.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Table, FetchedMaps, ::testing::Values(
    GoodFetch{"BMP", "@HTTP@/file/a.bmp", "a.bmp", "b.png"},
    GoodFetch{"PNG", "@HTTP@/file/b.png", "b.png", "a.bmp"},
    GoodFetch{"five redirects, the most followed", "@HTTP@/redirect/5/a.bmp", "a.bmp", "b.png"},
    GoodFetch{"file URL", "file://@DIR@/b.png", "b.png", "a.bmp"}));

// --- every way an attempt fails -------------------------------------------------

struct BadFetch {
    const char* what;
    const char* url;     // with the marks of Marks
    const char* cause;   // the message after the URL
    QStringList env = {};
};
void PrintTo(const BadFetch& c, std::ostream* os) { *os << c.what; }

class FailedFetches : public CloudFetch, public ::testing::WithParamInterface<BadFetch> {};

// One line naming the URL and the cause, and the picture of -cloudmapfile;
// a restart 10 minutes later asks no server and says nothing.
TEST_P(FailedFetches, EndWithOneLineAndKeepTheFileMap)
{
    const BadFetch c = GetParam();
    if (c.url == QString("@HTTPS@/file/a.bmp") && !tlsServer)
        GTEST_SKIP() << "openssl could not make a certificate (Debian package openssl)";
    const QString url = marks(c.url);
    QStringList env;
    for (const QString& kv : c.env)
        env << marks(kv);
    const Dump d = dump(dir, {"-cloudmapfile", "a.bmp", "-cloudurl", url}, kFrozenTime, env);
    EXPECT_FALSE(d.run.crashed);
    ASSERT_EQ(d.run.exitCode, 0);
    EXPECT_EQ(d.run.err.toStdString(), line(url, marks(c.cause)).toStdString());
    EXPECT_EQ(describeDifferences(d.image, "dump", withA, "file").toStdString(), "");
    EXPECT_FALSE(QFile::exists(dir + "/cache/vandri/clouds/map"));

    const qsizetype requests = server->requests().size();
    const Dump later = dump(dir, {"-cloudmapfile", "a.bmp", "-cloudurl", url}, kFrozenTime + kCronS, env);
    ASSERT_EQ(later.run.exitCode, 0);
    EXPECT_EQ(later.run.err.toStdString(), "");
    EXPECT_EQ(describeDifferences(later.image, "dump", withALater, "file").toStdString(), "");
    EXPECT_EQ(server->requests().size(), requests);
}

const QString kShortTimeout = "VANDRI_CLOUD_TIMEOUT_MS=1000";   // stall 1 s, total 6 s

INSTANTIATE_TEST_SUITE_P(Table, FailedFetches, ::testing::Values(
    BadFetch{"not found", "@HTTP@/status/404", "HTTP 404 Not Found"},
    BadFetch{"server error", "@HTTP@/status/500", "HTTP 500 Internal Server Error"},
    BadFetch{"no answer", "@HTTP@/silent", "nothing received for 1 s", {kShortTimeout}},
    BadFetch{"a body too slow", "@HTTP@/trickle/a.bmp", "not complete after 6 s", {kShortTimeout}},
    BadFetch{"a body cut off", "@HTTP@/cut/a.bmp", "the server closed the connection after 3099 bytes of the body"},
    BadFetch{"a huge declared size", "@HTTP@/declared-huge",
             "the body is declared as 100000000000 bytes, over the limit of 67108864"},
    BadFetch{"an endless body", "@HTTP@/endless", "the body is over the limit of 67108864 bytes"},
    BadFetch{"no image", "@HTTP@/text", "not an image (no format Qt reads)"},
    BadFetch{"huge image dimensions", "@HTTP@/file/big.ppm",
             "the image is 9000 x 8000 pixels, more than the 67108864 pixels (8192 x 8192) allowed"},
    BadFetch{"too many redirects", "@HTTP@/redirect/6/a.bmp", "more than 5 redirects"},
    BadFetch{"a redirect to a file", "@HTTP@/goto?file:///etc/hostname",
             "a redirect to file:///etc/hostname, refused"},
    BadFetch{"server gone", "@GONE@/file/a.bmp", "connection refused"},
    BadFetch{"unknown host", "http://vandri-no-such-host/a.bmp", "host vandri-no-such-host not found",
             {"HOSTALIASES=@DIR@/hostaliases"}},
    // The certificate, made now, starts after the frozen clock's moment too.
    BadFetch{"untrusted certificate", "@HTTPS@/file/a.bmp",
             "TLS error: The certificate is self-signed, and untrusted, The certificate is not yet valid"},
    BadFetch{"missing file", "file://@DIR@/none.bmp", "Error opening @DIR@/none.bmp: No such file or directory"}));

// --- through a proxy -----------------------------------------------------------------

struct ProxiedFetch {
    const char* what;
    const char* url;            // with the marks of Marks
    QStringList env;
    const char* cause;          // the message after the URL; "" when the map comes
    QStringList proxyRequests;  // what the proxies were asked, in order
};
void PrintTo(const ProxiedFetch& c, std::ostream* os) { *os << c.what; }

class ProxiedFetches : public CloudFetch, public ::testing::WithParamInterface<ProxiedFetch> {};

// The proxies of the environment carry http requests and https tunnels,
// no_proxy goes around them, and no message shows a proxy's password.
TEST_P(ProxiedFetches, GoThroughTheProxyTheEnvironmentNames)
{
    const ProxiedFetch& c = GetParam();
    if (QString(c.url).startsWith("@HTTPS@") && !tlsServer)
        GTEST_SKIP() << "openssl could not make a certificate (Debian package openssl)";
    ASSERT_TRUE(proxy->running() && authProxy->running());
    const qsizetype plainBefore = proxy->requests().size(), authBefore = authProxy->requests().size();
    const QString url = marks(c.url);
    QStringList env;
    for (const QString& kv : c.env)
        env << marks(kv);
    const Dump d = dump(dir, {"-cloudurl", url}, kFrozenTime, env);
    ASSERT_EQ(d.run.exitCode, 0);
    const std::string cause = c.cause;
    EXPECT_EQ(d.run.err.toStdString(), cause.empty() ? "" : line(url, marks(c.cause)).toStdString());
    EXPECT_FALSE(d.run.err.contains("s3cret"));
    EXPECT_EQ(describeDifferences(d.image, "dump", cause.empty() ? withA : noClouds, "expected").toStdString(), "");
    const QStringList asked = proxy->requests().mid(plainBefore) + authProxy->requests().mid(authBefore);
    QStringList expected;
    for (const QString& r : c.proxyRequests)
        expected << marks(r);
    EXPECT_EQ(asked.join('\n').toStdString(), expected.join('\n').toStdString());
}

const char* const kUntrusted = "TLS error: The certificate is self-signed, and untrusted, The certificate is not yet valid";

INSTANTIATE_TEST_SUITE_P(Table, ProxiedFetches, ::testing::Values(
    ProxiedFetch{"http through the proxy", "@HTTP@/file/a.bmp", {"http_proxy=http://@PROXY@"}, "",
                 {"GET @HTTP@/file/a.bmp auth=-"}},
    ProxiedFetch{"HTTP_PROXY, without a scheme", "@HTTP@/file/a.bmp", {"HTTP_PROXY=@PROXY@"}, "",
                 {"GET @HTTP@/file/a.bmp auth=-"}},
    // The handshake with the server itself, through the tunnel: its
    // certificate is refused as it is without a proxy.
    ProxiedFetch{"https through a tunnel", "@HTTPS@/file/a.bmp", {"https_proxy=http://@PROXY@"}, kUntrusted,
                 {"CONNECT @TLS@ auth=-"}},
    ProxiedFetch{"https_proxy is not for http", "@HTTP@/file/a.bmp", {"https_proxy=http://@PROXY@"}, "", {}},
    ProxiedFetch{"no_proxy goes around it", "@HTTP@/file/a.bmp",
                 {"http_proxy=http://@PROXY@", "no_proxy=example.org, 127.0.0.1"}, "", {}},
    ProxiedFetch{"NO_PROXY=*", "@HTTPS@/file/a.bmp", {"HTTPS_PROXY=http://@PROXY@", "NO_PROXY=*"}, kUntrusted, {}},
    ProxiedFetch{"credentials", "@HTTP@/file/a.bmp", {"http_proxy=http://vandri:s3cret@@AUTHPROXY@"}, "",
                 {"GET @HTTP@/file/a.bmp auth=-", "GET @HTTP@/file/a.bmp auth=ok"}},
    ProxiedFetch{"credentials for a tunnel", "@HTTPS@/file/a.bmp", {"https_proxy=http://vandri:s3cret@@AUTHPROXY@"},
                 kUntrusted, {"CONNECT @TLS@ auth=-", "CONNECT @TLS@ auth=ok"}},
    ProxiedFetch{"wrong credentials", "@HTTP@/file/a.bmp", {"http_proxy=http://vandri:not-s3cret@@AUTHPROXY@"},
                 "the proxy http://@AUTHPROXY@: the credentials in the proxy URL were refused",
                 {"GET @HTTP@/file/a.bmp auth=-", "GET @HTTP@/file/a.bmp auth=wrong"}},
    ProxiedFetch{"wrong credentials for a tunnel", "@HTTPS@/file/a.bmp",
                 {"https_proxy=http://vandri:not-s3cret@@AUTHPROXY@"},
                 "the proxy http://@AUTHPROXY@: the credentials in the proxy URL were refused",
                 {"CONNECT @TLS@ auth=-", "CONNECT @TLS@ auth=wrong"}},
    ProxiedFetch{"no credentials", "@HTTP@/file/a.bmp", {"http_proxy=http://@AUTHPROXY@"},
                 "the proxy http://@AUTHPROXY@: asks for credentials, and the proxy URL has none",
                 {"GET @HTTP@/file/a.bmp auth=-"}},
    ProxiedFetch{"a proxy that is gone", "@HTTP@/file/a.bmp", {"http_proxy=http://vandri:s3cret@@NOBODY@"},
                 "the proxy http://@NOBODY@: connection refused", {}},
    ProxiedFetch{"a tunnel's proxy that is gone", "@HTTPS@/file/a.bmp", {"https_proxy=http://vandri:s3cret@@NOBODY@"},
                 "the proxy http://@NOBODY@: connection refused", {}},
    ProxiedFetch{"an https proxy", "@HTTPS@/file/a.bmp", {"https_proxy=https://vandri:s3cret@@PROXY@"},
                 "https_proxy: the proxy https://@PROXY@ cannot be used (only http:// and socks5:// proxies can)",
                 {}}));

/// With no file to fall back on the picture has no clouds.
TEST_F(CloudFetch, FailureWithoutFileOrCacheDrawsNoClouds)
{
    const QString url = marks("@GONE@/file/a.bmp");
    const Dump d = dump(dir, {"-cloudurl", url});
    ASSERT_EQ(d.run.exitCode, 0);
    EXPECT_EQ(d.run.err, line(url, "connection refused"));
    EXPECT_EQ(describeDifferences(d.image, "dump", noClouds, "no clouds").toStdString(), "");
}

// A cache that cannot be written is said once; the map is drawn all the same.
TEST_F(CloudFetch, ACacheThatCannotBeWrittenIsReported)
{
    const QString blocker = dir + "/not-a-directory";
    writeFile(blocker, "a file where the cache directory would go\n");
    const QString url = server->url("file/a.bmp");
    const Dump d = dump(dir, {"-cloudurl", url}, kFrozenTime, {"XDG_CACHE_HOME=" + blocker});
    ASSERT_EQ(d.run.exitCode, 0);
    EXPECT_EQ(d.run.err.toStdString(),
              line(url, "cannot keep it in the cache: " + blocker + "/vandri/clouds: cannot create the directory")
                  .toStdString());
    EXPECT_EQ(describeDifferences(d.image, "dump", withA, "file").toStdString(), "");
}

// --- the cache across restarts ------------------------------------------------------

// One server and one cache through a day and a half of restarts with -dump.
TEST_F(CloudFetch, RestartsUseTheCacheAndRevalidateIt)
{
    ChangingMap own;
    ASSERT_TRUE(own.server.running());
    const QString& work = own.dir;
    const QString url = own.url();
    const auto requests = [&] { return requestsFor(own.server, "file/map.bmp"); };
    const auto expectDump = [&](unsigned long t, const QStringList& extra, const char* file, const QByteArray& err) {
        const Dump d = dump(work, QStringList{"-cloudurl", url} + extra, t);
        EXPECT_EQ(d.run.exitCode, 0);
        EXPECT_EQ(d.run.err.toStdString(), err.toStdString());
        EXPECT_EQ(describeDifferences(d.image, "dump", reference(work, file, t), file).toStdString(), "");
    };
    const unsigned long t0 = kFrozenTime;

    expectDump(t0, {}, "a.bmp", "");
    ASSERT_EQ(requests().size(), 1);
    EXPECT_TRUE(requests()[0].contains("If-None-Match=-\t")) << requests()[0].toStdString();
    const QByteArray sideFile = fileContent(work + "/cache/vandri/clouds/map.headers");
    EXPECT_TRUE(sideFile.contains("\nETag: \"") && sideFile.contains("\nLast-Modified: Mon, 22 Dec 2025 02:00:00 GMT\n"))
        << sideFile.constData();

    // Within the refresh period (3 h) the server is not asked.
    expectDump(t0 + 2 * kHourS, {}, "a.bmp", "");
    EXPECT_EQ(requests().size(), 1);

    // After it, it is asked whether the map has changed: it has not (304).
    expectDump(t0 + 4 * kHourS, {}, "a.bmp", "");
    ASSERT_EQ(requests().size(), 2);
    const QRegularExpression conditional("\tIf-None-Match=\"[0-9a-f]+\"\tIf-Modified-Since=Mon, 22 Dec 2025");
    EXPECT_TRUE(conditional.match(requests()[1]).hasMatch()) << requests()[1].toStdString();

    // The 304 renewed the copy: two hours later it is fresh again.
    expectDump(t0 + 6 * kHourS, {}, "a.bmp", "");
    EXPECT_EQ(requests().size(), 2);

    // A new map on the server replaces the cached one.
    own.serve("b.png");
    expectDump(t0 + 10 * kHourS, {}, "b.png", "");
    ASSERT_EQ(requests().size(), 3);
    EXPECT_TRUE(conditional.match(requests()[2]).hasMatch()) << requests()[2].toStdString();
    EXPECT_EQ(fileContent(work + "/cache/vandri/clouds/map"), fileContent(work + "/b.png"));

    // Without the server the cached map is drawn, over -cloudmapfile, and a
    // map of many refresh periods is named with its age.
    own.server.stop();
    expectDump(t0 + 42 * kHourS, {"-cloudmapfile", "a.bmp"}, "b.png",
               line(url, "connection refused") + line(url, "using the copy fetched 32 h ago"));
    // A copy of another URL is not used.
    expectDump(t0 + 43 * kHourS, {"-cloudmapfile", "a.bmp", "-cloudurl", url + "?other"}, "a.bmp",
               line(url + "?other", "connection refused"));
}

// -dump every 10 minutes, as from cron, against a server that is down: the
// runs between two attempts ask nothing and draw the cached map without a
// word, the attempts come 1, 2 and 4 refresh periods apart, and a good one
// ends the back-off.
TEST_F(CloudFetch, RestartsKeepTheBackOff)
{
    ChangingMap own;
    ASSERT_TRUE(own.server.running());
    const QString url = own.url();
    const QString attempts = own.dir + "/cache/vandri/clouds/attempts";
    const QByteArray down = line(url, "HTTP 503 Service Unavailable");
    struct Run {
        unsigned long atS;   // after kFrozenTime
        bool asked;
        QByteArray err;
    };
    const auto expectRuns = [&](const std::vector<Run>& runs) {
        for (const Run& r : runs) {
            SCOPED_TRACE(r.atS);
            const qsizetype before = requestsFor(own.server, "file/map.bmp").size();
            const unsigned long t = kFrozenTime + r.atS;
            const Dump d = dump(own.dir, {"-cloudurl", url}, t);
            EXPECT_EQ(d.run.exitCode, 0);
            EXPECT_EQ(d.run.err.toStdString(), r.err.toStdString());
            EXPECT_EQ(describeDifferences(d.image, "dump", reference(own.dir, "a.bmp", t), "a.bmp").toStdString(), "");
            EXPECT_EQ(requestsFor(own.server, "file/map.bmp").size(), before + (r.asked ? 1 : 0));
        }
    };
    expectRuns({{0, true, ""}});
    writeFile(own.dir + "/down", "");
    expectRuns({{4 * kHourS, true, down},
                {4 * kHourS + kCronS, false, ""},
                {7 * kHourS - kCronS, false, ""},
                {7 * kHourS, true, down},
                {13 * kHourS - kCronS, false, ""},
                {13 * kHourS, true, down + line(url, "using the copy fetched 13 h ago")}});
    const QByteArray kept = fileContent(attempts);
    EXPECT_TRUE(kept.contains("\nFailures: 3\n") && kept.contains(QByteArray::number(kFrozenTime + 25 * kHourS)))
        << kept.constData();

    QFile::remove(own.dir + "/down");
    expectRuns({{25 * kHourS - kCronS, false, ""},
                {25 * kHourS, true, ""},   // a 304
                {25 * kHourS + kCronS, false, ""}});
    EXPECT_FALSE(QFile::exists(attempts));
}

struct DamagedAttempts {
    const char* what;
    QByteArray content;   // @URL@ for the URL, @T@ for kFrozenTime; empty: made by `make`
    bool asked;           // whether the -dump asks the server
    std::function<bool(const QString&)> make = {};
};
void PrintTo(const DamagedAttempts& c, std::ostream* os) { *os << c.what; }

class AttemptsFiles : public CloudFetch, public ::testing::WithParamInterface<DamagedAttempts> {};

// The attempts file is ignored unless it is this URL's and makes sense;
// nothing in its place holds the program up, and a good fetch removes it.
TEST_P(AttemptsFiles, AreUsedOnlyWhenTheyMakeSense)
{
    const DamagedAttempts& c = GetParam();
    const QString url = server->url("file/a.bmp");
    const QString path = dir + "/cache/vandri/clouds/attempts";
    ASSERT_TRUE(QDir().mkpath(dir + "/cache/vandri/clouds"));
    if (c.make)
        ASSERT_TRUE(c.make(path));
    else
        writeFile(path, QByteArray(c.content).replace("@URL@", url.toUtf8())
                            .replace("@T@", QByteArray::number(static_cast<qulonglong>(kFrozenTime))));
    const qsizetype before = requestsFor(*server, "file/a.bmp").size();
    const Dump d = dump(dir, {"-cloudurl", url});
    ASSERT_FALSE(d.run.crashed);
    EXPECT_EQ(d.run.exitCode, 0);
    EXPECT_EQ(d.run.err.toStdString(), "");
    EXPECT_EQ(requestsFor(*server, "file/a.bmp").size(), before + (c.asked ? 1 : 0));
    EXPECT_EQ(describeDifferences(d.image, "dump", c.asked ? withA : noClouds, "expected").toStdString(), "");
    if (c.asked && !QFileInfo(path).isDir()) {
        EXPECT_FALSE(QFileInfo::exists(path));
    }
}

const QByteArray kKept = "URL: @URL@\nFailures: 2\nLast: @T@\nNext: 99999999999\n";

INSTANTIATE_TEST_SUITE_P(Table, AttemptsFiles, ::testing::Values(
    DamagedAttempts{"this URL's, next attempt later", kKept, false},
    DamagedAttempts{"another URL's", "URL: http://127.0.0.1:1/other.bmp\nFailures: 2\nLast: @T@\nNext: @T@9\n", true},
    DamagedAttempts{"garbage", QByteArray("\x7f" "ELF\x02\x01\x01\0\0\0:\n\n", 13), true},
    DamagedAttempts{"cut short", "URL: @URL@\nFailures: 2\nLa", true},
    DamagedAttempts{"no failures", "URL: @URL@\nFailures: 0\nLast: @T@\nNext: @T@9\n", true},
    DamagedAttempts{"a count too large", "URL: @URL@\nFailures: 99999999999\nLast: @T@\nNext: @T@9\n", true},
    DamagedAttempts{"the next before the last", "URL: @URL@\nFailures: 2\nLast: @T@\nNext: 1000\n", true},
    DamagedAttempts{"times beyond any clock", "URL: @URL@\nFailures: 2\nLast: @T@\nNext: 1e300\n", true},
    DamagedAttempts{"the last in the future", "URL: @URL@\nFailures: 2\nLast: @T@9\nNext: @T@99\n", true},
    DamagedAttempts{"over 64 KiB", kKept + QByteArray(70000, '#'), true},
    DamagedAttempts{"a directory", {}, true, [](const QString& p) { return QDir().mkpath(p); }},
    DamagedAttempts{"a FIFO", {}, true,
                    [](const QString& p) { return ::mkfifo(QFile::encodeName(p).constData(), 0600) == 0; }}));

struct Lifetime {
    const char* what;
    const char* file;      // served with the header line `header`
    const char* header;
    unsigned long laterS;  // the restart after the first fetch
    bool asked;            // whether the restart asks the server
};
void PrintTo(const Lifetime& c, std::ostream* os) { *os << c.what; }

class CachedLifetimes : public CloudFetch, public ::testing::WithParamInterface<Lifetime> {};

// The refresh period, and a shorter lifetime the server gave the copy.
TEST_P(CachedLifetimes, DecideWhetherARestartAsksTheServer)
{
    const Lifetime c = GetParam();
    writeFile(dir + "/" + c.file, fileContent(dir + "/a.bmp"));
    writeFile(dir + "/" + c.file + ".headers", QByteArray(c.header) + "\n");
    const QString path = QString("file/") + c.file;
    for (const unsigned long t : {kFrozenTime, kFrozenTime + c.laterS}) {
        const Dump d = dump(dir, {"-cloudurl", server->url(path)}, t);
        EXPECT_EQ(d.run.exitCode, 0);
        EXPECT_EQ(d.run.err.toStdString(), "");
    }
    const QStringList requests = requestsFor(*server, path);
    ASSERT_EQ(requests.size(), c.asked ? 2 : 1);
    if (c.asked) {
        EXPECT_FALSE(requests[1].contains("If-None-Match=-")) << requests[1].toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Table, CachedLifetimes, ::testing::Values(
    Lifetime{"within the period", "l1.bmp", "", 3 * kHourS - 60, false},
    Lifetime{"after the period", "l2.bmp", "", 3 * kHourS + 60, true},
    Lifetime{"within max-age", "l3.bmp", "Cache-Control: max-age=600", 300, false},
    Lifetime{"after max-age", "l4.bmp", "Cache-Control: public, max-age=600", 900, true},
    Lifetime{"a long max-age, after the period", "l5.bmp", "Cache-Control: max-age=86400", 3 * kHourS + 60, true},
    Lifetime{"no-cache", "l6.bmp", "Cache-Control: no-cache", 60, true},
    Lifetime{"Expires before Date", "l7.bmp", "Expires: Thu, 01 Jan 1970 00:00:00 GMT", 60, true},
    Lifetime{"Expires that cannot be read", "l8.bmp", "Expires: 0", 60, true}));

// --- a running program ---------------------------------------------------------------

// The frames follow the server through a new map, its going away (the map
// stays; the attempts back off: 1, 2, 4, 8, 8 periods) and its return.
TEST_F(CloudFetch, RunningProgramFollowsTheServer)
{
    ChangingMap own;
    ASSERT_TRUE(own.server.running());
    const QString& work = own.dir;
    const QString url = own.url();
    enum { kNone, kA, kB };
    const std::vector<QImage> maps = {noClouds, withA, reference(work, "b.png")};
    KeptFrames frames(work);
    const auto program = startLoop(work, {"-cloudurl", url}, {"VANDRI_CLOUD_REFRESH_MS=300"});
    QByteArray output;
    const auto failures = [&] {
        output += program->readAll();
        return output.count('\n');
    };

    ASSERT_TRUE(waitUntil([&] { return frames.newest(maps) == kA; })) << frames.newest(maps);
    own.serve("b.png");
    ASSERT_TRUE(waitUntil([&] { return frames.newest(maps) == kB; })) << frames.newest(maps);

    own.server.stop();
    ASSERT_TRUE(waitUntil([&] { return failures() >= 3; })) << output.constData();
    const int seen = frames.count();
    ASSERT_TRUE(waitUntil([&] { return frames.count() > seen; }));
    EXPECT_EQ(frames.newest(maps), kB);

    own.serve("a.bmp");
    ASSERT_TRUE(own.server.start());
    ASSERT_TRUE(waitUntil([&] { return frames.newest(maps) == kA; })) << frames.newest(maps);
    failures();
    testsupport::stopProcess(*program);

    // Every frame shows one of the maps, in the order the server had them
    // (the first ones, before the first fetch, may have none).
    std::vector<int> runs = frames.runs(maps);
    if (!runs.empty() && runs.front() == kNone)
        runs.erase(runs.begin());
    EXPECT_EQ(runs, (std::vector<int>{kA, kB, kA}));
    const QStringList schedule = {"0.3 s", "0.6 s", "1.2 s", "2.4 s", "2.4 s", "2.4 s"};
    const QList<QByteArray> lines = output.split('\n');
    ASSERT_GE(lines.size(), 4);   // three or more, and what follows the last newline
    for (int k = 0; k + 1 < lines.size(); ++k)
        EXPECT_EQ(lines[k] + "\n", line(url, "connection refused; next attempt in " + schedule.value(k, "2.4 s")));
}

// A fetch that hangs holds no frame up: they come with the file's map.
TEST_F(CloudFetch, FramesGoOnWhileAFetchHangs)
{
    const QString work = cloudDir();
    KeptFrames frames(work);
    const auto program = startLoop(work, {"-cloudmapfile", "a.bmp", "-cloudurl", server->url("silent")});
    EXPECT_TRUE(waitUntil([&] { return frames.count() >= 3; }));
    testsupport::stopProcess(*program);
    for (int n = 1; n <= frames.count(); ++n)
        EXPECT_EQ(frames.shows(n, {withA}), 0) << "frame " << n;
    EXPECT_EQ(program->readAll(), "");
    EXPECT_GE(requestsFor(*server, "silent").size(), 1);
}

} // namespace
