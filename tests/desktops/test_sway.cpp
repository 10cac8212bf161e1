// SPDX-License-Identifier: GPL-2.0-or-later
// The frame on a real screen: headless sway is the compositor for both of
// the program's wlroots ways, sway's own `output * bg` (through swaymsg) and
// a swaybg the program starts itself (labwc and the like); each with Qt's
// Wayland platform plugin and without it. What grim sees must be the -dump
// frame, pixel for pixel; when sway ends, the program ends with it. sway, the
// program and grim run as an ordinary user on copies they can read.
#include "app/programrun.h"
#include "support/descendants.h"
#include "support/swaysession.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QProcess>
#include <QThread>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace {

using testsupport::SwaySession;

constexpr QSize kOutputSize(640, 480);
// sway's own background on its own path: what shows wherever the frame does not.
constexpr QRgb kSwayColour = 0xffff00ff;
constexpr int kFrameTimeoutMs = 30000;
// How long a picture must outlast the program that set it.
constexpr int kPictureStaysMs = 3000;

enum class Path { Swaymsg, Swaybg };

struct Case {
    const char* name;
    Path path;
    bool waylandPlugin;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

const Case kCases[] = {
    {"SwaymsgWithWaylandPlugin", Path::Swaymsg, true},
    {"SwaymsgWithoutWaylandPlugin", Path::Swaymsg, false},
    {"SwaybgWithWaylandPlugin", Path::Swaybg, true},
    {"SwaybgWithoutWaylandPlugin", Path::Swaybg, false},
};

const QStringList kLoopSwitches = {"-nomarkers", "-size",
                                   QString("%1,%2").arg(kOutputSize.width()).arg(kOutputSize.height())};
const QStringList kSwitches = QStringList{"-once"} + kLoopSwitches;
// How long the program may outlive its compositor: a few seconds, and a slow
// machine's margin.
constexpr int kEndTimeoutMs = 30000;

/// Qt's plugin folder as links in `copy`, less the Wayland platform plugins
/// and the Wayland integrations.
bool linkPluginsWithoutWayland(const QString& copy)
{
    const QDir qt(QLibraryInfo::path(QLibraryInfo::PluginsPath));
    if (!testsupport::makeSharedDir(copy + "/platforms"))
        return false;
    for (const QFileInfo& dir : qt.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot))
        if (dir.fileName() != "platforms" && !dir.fileName().startsWith("wayland-")
            && !QFile::link(dir.absoluteFilePath(), copy + "/" + dir.fileName()))
            return false;
    for (const QFileInfo& plugin : QDir(qt.filePath("platforms")).entryInfoList(QDir::Files))
        if (!plugin.fileName().startsWith("libqwayland-")
            && !QFile::link(plugin.absoluteFilePath(), copy + "/platforms/" + plugin.fileName()))
            return false;
    return true;
}

/// The sanitizers' options of this process, for a program run with a clean
/// environment; their suppression files copied into `dir`, where every user
/// can read them.
QStringList sanitizerEnvironment(const QString& dir)
{
    QStringList env;
    for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"}) {
        if (!qEnvironmentVariableIsSet(name))
            continue;
        QStringList options = qEnvironmentVariable(name).split(':');
        for (QString& option : options)
            if (option.startsWith("suppressions=")) {
                const QString copy = dir + "/" + name + ".supp";
                testsupport::copyForEveryone(option.mid(int(qstrlen("suppressions="))), copy);
                option = "suppressions=" + copy;
            }
        env << QString(name) + "=" + options.join(':');
    }
    return env;
}

/// Whether `screen` is the whole output in the one colour `colour`, or in
/// any one colour.
bool plain(const QImage& screen, std::optional<QRgb> colour)
{
    if (screen.size() != kOutputSize)
        return false;
    QImage want(kOutputSize, QImage::Format_RGB32);
    want.fill(colour.value_or(screen.pixel(0, 0)));
    return testsupport::differingPixels(screen, want) == 0;
}

::testing::AssertionResult shows(const QImage& screen, const QImage& frame)
{
    if (screen.isNull())
        return ::testing::AssertionFailure() << "grim took no screenshot";
    const QString differences = testsupport::describeDifferences(screen, "screen", frame, "-dump frame");
    if (differences.isEmpty())
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << differences.toStdString();
}

class SwayScreen : public ::testing::TestWithParam<Case> {
protected:
    static void SetUpTestSuite() { testsupport::adoptOrphans(); }

    void SetUp() override
    {
        root = testsupport::makeTempDir();
        testsupport::makeSharedDir(root);
        session = std::make_unique<SwaySession>(root + "/sway", kOutputSize, background());
        if (!session->failure().isEmpty())
            GTEST_SKIP() << "sway cannot run here: " << session->failure().toStdString();
        for (const QString& dir : {cache(), out()}) {
            QDir().mkpath(dir);
            session->handOver(dir);
        }
        ASSERT_TRUE(copyProgram()) << "cannot copy the program and what it runs with to " << root.toStdString();
        if (!GetParam().waylandPlugin) {
            ASSERT_NO_FATAL_FAILURE(expectQtKeepsToThePluginCopy());
        }
        // The program's frame must not race sway's own first background.
        const auto ready = [this](const QImage& s) { return plain(s, background()); };
        ASSERT_TRUE(ready(session->waitForScreen(ready, kFrameTimeoutMs)))
            << "sway's screen is not plain before the program runs, on " << session->output().toStdString();
    }

    void TearDown() override
    {
        session.reset();
        testsupport::endDescendants();
        EXPECT_TRUE(testsupport::descendants().empty()) << "processes of the test outlive it";
    }

    /// On the swaybg path sway stands in for a desktop without a background
    /// program of its own: a swaybg of sway's would stay above the program's.
    std::optional<QRgb> background() const
    {
        return GetParam().path == Path::Swaymsg ? std::optional<QRgb>(kSwayColour) : std::nullopt;
    }

    QString app() const { return root + "/app"; }
    QString cache() const { return root + "/cache"; }
    QString out() const { return root + "/out"; }
    QString unsharedFaketimeCopy() const { return app() + "/" + QFileInfo(unsharedFaketime()).fileName(); }
    QStringList clock() const { return frozenClock(kFrozenTime, unsharedFaketimeCopy()); }

    /// The program, its maps and frozenClock()'s library; without the
    /// Wayland plugin, with a qt.conf that points Qt at a plugin folder that
    /// lacks it.
    bool copyProgram() const
    {
        if (!testsupport::makeSharedDir(app() + "/maps")
            || !testsupport::copyForEveryone(testsupport::binaryPath(), app() + "/vandri")
            || !testsupport::copyForEveryone(unsharedFaketime(), unsharedFaketimeCopy()))
            return false;
        for (const char* map : {"map.bmp", "mapnight.bmp", "vandri-markers"})
            if (!testsupport::copyForEveryone(testsupport::sourceDir() + "/maps/" + map, app() + "/maps/" + map))
                return false;
        if (GetParam().waylandPlugin)
            return true;
        QFile conf(app() + "/qt.conf");
        return linkPluginsWithoutWayland(root + "/plugins") && conf.open(QIODevice::WriteOnly)
               && conf.write("[Paths]\nPlugins=" + QFile::encodeName(root + "/plugins") + "\n") > 0
               && conf.setPermissions(conf.permissions() | QFileDevice::ReadOther);
    }

    void expectQtKeepsToThePluginCopy() const
    {
        const auto r = session->run(app() + "/vandri", {"-help"}, app(),
                                    session->userEnvironment() << "QT_DEBUG_PLUGINS=1" << "QT_QPA_PLATFORM=offscreen");
        ASSERT_TRUE(r.err.contains(QFile::encodeName(root + "/plugins/platforms")) && !r.err.contains("libqwayland"))
            << "Qt does not keep to the plugin folder of qt.conf:\n" << r.err.constData();
    }

    /// The frame as the program dumps it, with the same switches and clock.
    QImage dumpFrame() const
    {
        const QString file = out() + "/dump.bmp";
        const auto r = session->run(app() + "/vandri", kSwitches + QStringList {"-dump", "-outfile", file}, app(),
                                    session->userEnvironment() << "QT_QPA_PLATFORM=offscreen" << clock()
                                                               << sanitizerEnvironment(root));
        EXPECT_EQ(r.exitCode, 0) << r.err.constData();
        return QImage(file).convertToFormat(QImage::Format_RGB32);
    }

    /// A sway session, or on the swaybg path another wlroots desktop that
    /// sway stands in for; Qt's platform left to the program.
    QStringList desktopEnvironment() const
    {
        QStringList env = session->clientEnvironment() << "XDG_SESSION_TYPE=wayland" << "XDG_CACHE_HOME=" + cache();
        if (GetParam().path == Path::Swaymsg)
            env << "XDG_CURRENT_DESKTOP=sway" << session->swaySocket();
        else
            env << "XDG_CURRENT_DESKTOP=labwc";
        return env << clock() << sanitizerEnvironment(root);
    }

    QString root;
    std::unique_ptr<SwaySession> session;
};

TEST_P(SwayScreen, ShowsTheDumpFrame)
{
    const QImage frame = dumpFrame();
    ASSERT_EQ(frame.size(), kOutputSize);
    const auto run = session->run(app() + "/vandri", kSwitches, app(), desktopEnvironment());
    ASSERT_EQ(run.exitCode, 0) << run.err.constData();
    EXPECT_EQ(run.err, QByteArray());
    const QImage screen = session->waitForScreen([&](const QImage& s) { return bool(shows(s, frame)); },
                                                 kFrameTimeoutMs);
    ASSERT_TRUE(shows(screen, frame)) << "on " << session->output().toStdString();
    if (GetParam().path == Path::Swaybg) {
        // Nothing to poll for: the picture has to stay while nothing happens.
        QThread::msleep(kPictureStaysMs);
        EXPECT_TRUE(shows(session->screenshot(), frame)) << kPictureStaysMs << " ms after the program ended";
    }
}

// The end of the session: the program ends by itself soon after its
// compositor, through its own connection without Qt's Wayland plugin and
// through Qt's with it (status 1, one line, no signal), and nothing it
// started outlives the session (its swaybg goes with the compositor).
TEST_P(SwayScreen, EndsWithTheCompositor)
{
    const QImage frame = dumpFrame();
    ASSERT_EQ(frame.size(), kOutputSize);
    QProcess program;
    session->startClient(program, app() + "/vandri", kLoopSwitches, app(), desktopEnvironment());
    ASSERT_TRUE(program.waitForStarted());
    const QImage screen = session->waitForScreen([&](const QImage& s) { return bool(shows(s, frame)); },
                                                 kFrameTimeoutMs);
    ASSERT_TRUE(shows(screen, frame)) << "on " << session->output().toStdString();
    ASSERT_EQ(program.state(), QProcess::Running);

    session->stop();
    ASSERT_TRUE(program.waitForFinished(kEndTimeoutMs)) << "the program outlives its compositor";
    const QByteArray err = program.readAllStandardError();
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 1) << err.constData();
    EXPECT_EQ(err.count('\n'), 1) << err.constData();
    EXPECT_TRUE(testsupport::waitUntil([] { return testsupport::runningDescendants().empty(); }, kEndTimeoutMs))
        << "processes of the session outlive it";
}

INSTANTIATE_TEST_SUITE_P(Paths, SwayScreen, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

} // namespace
