// SPDX-License-Identifier: GPL-2.0-or-later
// Each desktop's wallpaper mechanism, reached by the real program: helper
// programs replaced by recorders on PATH, Plasma by a stand-in service on a
// private session bus. The cache directory has a blank and a quote in its
// name, which must reach every helper intact.
#include "programrun.h"
#include "recorders.h"

#include "display/desktopbackground.h"
#include "display/framefiles.h"
#include "display/swayoutputs.h"
#include "support/sessionbus.h"
#include "support/smalltmpfs.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QElapsedTimer>
#include <QThread>
#include <QUrl>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>

#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <unistd.h>

namespace {

using Desktop = DesktopBackground::Desktop;

TEST(DesktopDetection, FromTheSessionsEnvironment)
{
    struct Case { const char* current; const char* session; const char* wayland; const char* swaysock; Desktop want; };
    const Case cases[] = {
        {"GNOME", "wayland", "wayland-0", "", Desktop::Gnome},
        {"ubuntu:GNOME", "x11", "", "", Desktop::Gnome},
        {"Unity:Unity7:ubuntu", "x11", "", "", Desktop::Gnome},
        {"Budgie:GNOME", "x11", "", "", Desktop::Gnome},
        {"X-Cinnamon", "x11", "", "", Desktop::Cinnamon},
        {"MATE", "x11", "", "", Desktop::Mate},
        {"KDE", "wayland", "wayland-0", "", Desktop::Plasma},
        {"XFCE", "x11", "", "", Desktop::Xfce},
        {"sway", "wayland", "wayland-1", "/run/sway.sock", Desktop::Sway},
        {"Hyprland", "wayland", "wayland-1", "", Desktop::Wlroots},
        {"", "wayland", "wayland-1", "/run/sway.sock", Desktop::Sway},
        {"", "", "wayland-1", "", Desktop::Wlroots},
        {"", "x11", "", "", Desktop::X11Root},
        {"LXDE", "x11", "", "", Desktop::X11Root},
        {"", "", "", "", Desktop::X11Root},
    };
    for (const Case& c : cases) {
        QProcessEnvironment env;
        env.insert("XDG_CURRENT_DESKTOP", c.current);
        env.insert("XDG_SESSION_TYPE", c.session);
        if (*c.wayland)
            env.insert("WAYLAND_DISPLAY", c.wayland);
        if (*c.swaysock)
            env.insert("SWAYSOCK", c.swaysock);
        EXPECT_EQ(DesktopBackground::detect(env), c.want) << c.current << " " << c.session;
    }
}

TEST(SwayOutputs, DesktopSizeInDevicePixels)
{
    const auto output = [](const char* name, bool active, int x, int y, int w, int h, double scale) {
        return QString(R"({"name":"%1","active":%2,"rect":{"x":%3,"y":%4,"width":%5,"height":%6},"scale":%7})")
            .arg(name, active ? "true" : "false").arg(x).arg(y).arg(w).arg(h).arg(scale);
    };
    struct Case { QString json; std::optional<QSize> want; };
    const Case cases[] = {
        {"[" + output("HEADLESS-1", true, 0, 0, 640, 480, 1) + "]", QSize(640, 480)},
        // A HiDPI panel: the layout is in logical pixels.
        {"[" + output("eDP-1", true, 0, 0, 1280, 800, 2) + "]", QSize(2560, 1600)},
        {"[" + output("L", true, 0, 0, 1920, 1080, 1) + "," + output("R", true, 1920, 0, 1920, 1080, 1) + "]",
         QSize(3840, 1080)},
        {"[" + output("on", true, 0, 0, 1920, 1080, 1) + "," + output("off", false, 1920, 0, 1920, 1080, 1) + "]",
         QSize(1920, 1080)},
        {"[" + output("off", false, 0, 0, 1920, 1080, 1) + "]", std::nullopt},
        {"[]", std::nullopt},
        {"not json", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SwayOutputs::desktopSizeFromJson(c.json.toUtf8()), c.want) << c.json.toStdString();
}

const QStringList kFrameSwitches = {"-nomarkers", "-size", "64,48"};

/// The frame files in `cache`/vandri, the oldest first.
QStringList frameFiles(const QString& cache)
{
    QStringList files;
    const QDir dir(cache + "/vandri");
    for (const QString& name : dir.entryList(QDir::Files, QDir::Time | QDir::Reversed))
        if (FrameFiles::isFrameName(name))
            files << dir.filePath(name);
    return files;
}

/// The -dump image of the frame the desktop runs show (same switches, same
/// frozen clock).
QImage dumpFrame(const QString& work)
{
    const QString out = testsupport::makeTempDir() + "/dump.bmp";
    const auto run = testsupport::runProgram(testsupport::binaryPath(), kFrameSwitches + QStringList{"-dump", "-outfile", out},
                                             work, frozenClock());
    EXPECT_EQ(run.exitCode, 0) << run.err.constData();
    return QImage(out);
}

QString fileUri(const QString& path)
{
    return "file://" + QString::fromLatin1(QUrl::toPercentEncoding(path, "/"));
}

class Desktops : public ::testing::Test {
protected:
    void SetUp() override
    {
        work = dirWithMaps();
        fakeBin = recorders.bin();
        cache = testsupport::makeTempDir() + "/cache dir's";
        log = recorders.log();
        swaybgRelease = testsupport::makeTempDir() + "/release";
        for (const char* tool : {"gsettings", "swaymsg"})
            writeTool(tool, "");
        QFile::link(qEnvironmentVariable("VANDRI_FAKE_SWAYBG"), fakeBin + "/swaybg");
        // xfconf-query lists two monitors' properties when asked to.
        writeTool("xfconf-query",
                  "case \"$*\" in *' -l') printf '%s\\n' /backdrop/screen0/monitorHDMI-1/workspace0/last-image "
                  "/backdrop/screen0/monitorHDMI-1/workspace0/color-style "
                  "/backdrop/screen0/monitoreDP-1/workspace1/last-image;; esac\n");
    }

    void TearDown() override
    {
        // The stand-in swaybg runs on after the program, as the real one does.
        for (const QByteArray& line : calls().split('\n'))
            if (line.startsWith("swaybg "))
                kill(line.mid(7).toInt(), SIGTERM);
    }

    void writeTool(const char* name, const QByteArray& extra) { recorders.writeTool(name, extra); }

    /// Runs the program for one image in the given desktop's environment.
    testsupport::RunResult runIn(const QStringList& desktopEnv)
    {
        QStringList env = desktopEnv;
        env << "PATH=" + fakeBin + ":" + qEnvironmentVariable("PATH") << "XDG_CACHE_HOME=" + cache
            << "VANDRI_FAKE_SWAYBG_LOG=" + log << "VANDRI_FAKE_SWAYBG_RELEASE=" + swaybgRelease;
        return testsupport::runProgram(testsupport::binaryPath(), kFrameSwitches + QStringList{"-once"}, work,
                                       env + frozenClock());
    }

    QByteArray calls() const { return recorders.calls(); }
    bool waitForCall(const QByteArray& text) const { return recorders.waitForCall(text); }

    /// The one frame file a first run leaves, opaque and equal to -dump.
    QString onlyFrame() const
    {
        const QStringList files = frameFiles(cache);
        EXPECT_EQ(files.size(), 1) << files.join(' ').toStdString();
        if (files.isEmpty())
            return QString();
        EXPECT_TRUE(showsPicture(files.first(), dumpFrame(work)));
        return files.first();
    }

    HelperRecorders recorders;
    QString work, fakeBin, cache, log, swaybgRelease;
};

TEST_F(Desktops, GnomeGetsPictureUriAndZoom)
{
    const auto run = runIn({"XDG_CURRENT_DESKTOP=ubuntu:GNOME", "XDG_SESSION_TYPE=wayland"});
    ASSERT_EQ(run.exitCode, 0) << run.err.constData();
    EXPECT_EQ(run.err, QByteArray());
    const QByteArray uri = "'" + fileUri(onlyFrame()).toLocal8Bit() + "'";
    EXPECT_EQ(calls(), "gsettings\n[set]\n[org.gnome.desktop.background]\n[picture-uri]\n[" + uri + "]\n--\n"
                       "gsettings\n[set]\n[org.gnome.desktop.background]\n[picture-uri-dark]\n[" + uri + "]\n--\n"
                       "gsettings\n[set]\n[org.gnome.desktop.background]\n[picture-options]\n['zoom']\n--\n");
}

TEST_F(Desktops, CinnamonAndMateUseTheirOwnSchemas)
{
    auto run = runIn({"XDG_CURRENT_DESKTOP=X-Cinnamon"});
    ASSERT_EQ(run.exitCode, 0) << run.err.constData();
    const QString first = onlyFrame();
    EXPECT_TRUE(calls().startsWith("gsettings\n[set]\n[org.cinnamon.desktop.background]\n[picture-uri]\n['" +
                                   fileUri(first).toLocal8Bit() + "']\n--\n"));
    QFile::remove(log);
    run = runIn({"XDG_CURRENT_DESKTOP=MATE"});
    ASSERT_EQ(run.exitCode, 0) << run.err.constData();
    const QStringList files = frameFiles(cache);
    ASSERT_EQ(files.size(), 2);
    // A GVariant string: the quote in the path is escaped.
    QString quoted = files.last();
    quoted.replace("'", "\\'");
    EXPECT_TRUE(calls().startsWith("gsettings\n[set]\n[org.mate.background]\n[picture-filename]\n['" +
                                   quoted.toLocal8Bit() + "']\n--\n"))
        << calls().constData();
}

TEST_F(Desktops, XfceSetsEveryMonitorAndWorkspace)
{
    const auto run = runIn({"XDG_CURRENT_DESKTOP=XFCE"});
    ASSERT_EQ(run.exitCode, 0) << run.err.constData();
    const QByteArray file = onlyFrame().toLocal8Bit();
    EXPECT_EQ(calls(), "xfconf-query\n[-c]\n[xfce4-desktop]\n[-l]\n--\n"
                       "xfconf-query\n[-c]\n[xfce4-desktop]\n[-p]\n[/backdrop/screen0/monitorHDMI-1/workspace0/last-image]\n[-s]\n[" + file + "]\n--\n"
                       "xfconf-query\n[-c]\n[xfce4-desktop]\n[-p]\n[/backdrop/screen0/monitoreDP-1/workspace1/last-image]\n[-s]\n[" + file + "]\n--\n");
}

TEST_F(Desktops, SwayGetsAQuotedPath)
{
    const auto run = runIn({"XDG_CURRENT_DESKTOP=sway", "SWAYSOCK=/tmp/none", "WAYLAND_DISPLAY=wayland-1"});
    ASSERT_EQ(run.exitCode, 0) << run.err.constData();
    EXPECT_EQ(calls(), "swaymsg\n[output]\n[*]\n[bg]\n[\"" + onlyFrame().toLocal8Bit() + "\"]\n[fill]\n--\n");
}

// swaybg shows the picture for as long as it runs: it must survive the
// program and its own log lines, and the one of the previous frame (from an
// earlier run, too) must go when the next one shows.
TEST_F(Desktops, SwaybgOutlivesTheProgramAndReplacesThePreviousOne)
{
    const QStringList env = {"XDG_CURRENT_DESKTOP=Hyprland", "WAYLAND_DISPLAY=wayland-1"};
    auto run = runIn(env);
    ASSERT_EQ(run.exitCode, 0) << run.err.constData();
    ASSERT_TRUE(waitForCall("--\n"));
    const QByteArray first = calls().split('\n').first();   // "swaybg PID"
    EXPECT_EQ(calls(), first + "\n[-o]\n[*]\n[-i]\n[" + onlyFrame().toLocal8Bit() + "]\n[-m]\n[fill]\n--\n");

    QFile release(swaybgRelease);
    ASSERT_TRUE(release.open(QIODevice::WriteOnly));
    release.close();
    EXPECT_TRUE(waitForCall("survived " + first.mid(7) + "\n")) << calls().constData();

    run = runIn(env);
    ASSERT_EQ(run.exitCode, 0) << run.err.constData();
    EXPECT_TRUE(waitForCall("ended " + first.mid(7) + "\n")) << calls().constData();
    EXPECT_EQ(calls().count("swaybg "), 2);
    EXPECT_EQ(calls().count("ended "), 1) << "the new swaybg must stay";
}

// Desktops that cache by name must get a name they do not show yet, also
// after a restart; the file shown last stays until the next one is shown.
TEST_F(Desktops, EveryRunNamesANewFileAndKeepsTheOneShown)
{
    const QStringList sessions[] = {
        {"XDG_CURRENT_DESKTOP=GNOME"}, {"XDG_CURRENT_DESKTOP=X-Cinnamon"}, {"XDG_CURRENT_DESKTOP=MATE"},
        {"XDG_CURRENT_DESKTOP=XFCE"}, {"XDG_CURRENT_DESKTOP=sway", "SWAYSOCK=/tmp/none"}};
    const QImage dump = dumpFrame(work);
    for (const QStringList& session : sessions) {
        QDir(cache).removeRecursively();
        QStringList shown;
        for (int restart = 0; restart < 3; ++restart) {
            QFile::remove(log);
            const auto run = runIn(session);
            ASSERT_EQ(run.exitCode, 0) << run.err.constData();
            const QStringList files = frameFiles(cache);
            ASSERT_FALSE(files.isEmpty());
            const QString newest = files.last();
            EXPECT_FALSE(shown.contains(newest)) << session.first().toStdString() << ": a name shown before";
            EXPECT_TRUE(calls().contains(QFileInfo(newest).fileName().toLatin1())) << calls().constData();
            EXPECT_TRUE(showsPicture(newest, dump));
            shown << newest;
            // The new frame and the one shown before it, nothing older.
            EXPECT_EQ(files, shown.mid(std::max(0, static_cast<int>(shown.size()) - 2)))
                << session.first().toStdString();
        }
    }
}

// The real gsettings on a real dconf database (dconf-service on a private
// session bus): what the desktop reads back names the new frame after every
// restart.
class RealSettings : public Desktops {
protected:
    void SetUp() override
    {
        Desktops::SetUp();
        const QString home = testsupport::makeTempDir();
        const QString runtime = testsupport::makeTempDir();   // mode 0700
        session = {"HOME=" + home, "XDG_CONFIG_HOME=" + home + "/.config", "XDG_RUNTIME_DIR=" + runtime,
                   "GSETTINGS_BACKEND=dconf"};
        if (QStandardPaths::findExecutable("gsettings").isEmpty() || !QFile::exists(kDconfService))
            GTEST_SKIP() << "gsettings or dconf-service is not installed (libglib2.0-bin, dconf-service)";
        bus = std::make_unique<testsupport::SessionBus>(session);
        if (bus->address().isEmpty())
            GTEST_SKIP() << "dbus-daemon cannot start a session bus";
        session << bus->environment();
    }

    /// What `gsettings get schema key` prints, without the GVariant quotes.
    QString get(const char* schema, const char* key) const
    {
        const auto run = testsupport::runProgram("gsettings", {"get", schema, key}, work, session);
        QString value = QString::fromUtf8(run.out).trimmed();
        if (value.size() < 2)
            return value;
        value = value.mid(1, value.size() - 2);
        value.replace(QRegularExpression(R"(\\(.))"), "\\1");
        return value;
    }

    bool hasSchema(const char* schema) const
    {
        const auto run = testsupport::runProgram("gsettings", {"list-schemas"}, work, session);
        return run.out.split('\n').contains(schema);
    }

    testsupport::RunResult runReal(const char* desktop)
    {
        return testsupport::runProgram(testsupport::binaryPath(), kFrameSwitches + QStringList{"-once"}, work,
                                       session + frozenClock() + QStringList{"XDG_CACHE_HOME=" + cache,
                                                                             QString("XDG_CURRENT_DESKTOP=") + desktop});
    }

    static constexpr const char* kDconfService = "/usr/share/dbus-1/services/ca.desrt.dconf.service";
    QStringList session;
    std::unique_ptr<testsupport::SessionBus> bus;
};

TEST_F(RealSettings, EveryRestartShowsANewPicture)
{
    struct Case { const char* desktop; const char* schema; const char* key; bool uri; };
    const Case cases[] = {
        {"GNOME", "org.gnome.desktop.background", "picture-uri", true},
        {"X-Cinnamon", "org.cinnamon.desktop.background", "picture-uri", true},
        {"MATE", "org.mate.background", "picture-filename", false},
    };
    const QImage dump = dumpFrame(work);
    for (const Case& c : cases) {
        if (!hasSchema(c.schema))
            GTEST_SKIP() << "the schema " << c.schema << " is not installed (gsettings-desktop-schemas, "
                            "cinnamon-desktop-data, mate-desktop-common)";
        QString before = get(c.schema, c.key);
        for (int restart = 0; restart < 2; ++restart) {
            const auto run = runReal(c.desktop);
            ASSERT_EQ(run.exitCode, 0) << run.err.constData();
            EXPECT_EQ(run.err, QByteArray()) << c.desktop;
            const QString value = get(c.schema, c.key);
            EXPECT_NE(value, before) << c.desktop << ": the desktop keeps its cached picture";
            const QString file = c.uri ? QUrl(value).toLocalFile() : value;
            EXPECT_TRUE(showsPicture(file, dump)) << c.desktop << " shows " << value.toStdString();
            EXPECT_EQ(get(c.schema, "picture-options"), "zoom") << c.desktop;
            before = value;
        }
    }
    EXPECT_EQ(get("org.gnome.desktop.background", "picture-uri-dark"), get("org.gnome.desktop.background", "picture-uri"));
}

TEST_F(Desktops, KdeWindowOnAWaylandSessionWithoutXSaysWhy)
{
    const auto run = testsupport::runProgram(testsupport::binaryPath(), {"-kde", "-nomarkers"}, work,
                                             {"QT_QPA_PLATFORM=", "DISPLAY=", "WAYLAND_DISPLAY=vandri-none",
                                              "XDG_CURRENT_DESKTOP=sway"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.err.endsWith("-kde shows the globe in an X11 window, but there is no X display "
                                 "(DISPLAY is not set).\n")) << run.err.constData();
}

// The desktop takes the first frame, then its helper keeps failing: one line
// on standard error, the frame the desktop shows stays, and the frames that
// did not get there do not pile up.
TEST_F(Desktops, AFailingHelperIsReportedOnceAndNeitherLosesNorHoardsFrames)
{
    constexpr int kCallsOfTheFirstFrame = 3;   // picture-uri, picture-uri-dark, picture-options
    constexpr int kFailedTicks = 5;
    writeTool("gsettings", "if [ \"$(grep -c '^gsettings$' \"" + log.toLocal8Bit() + "\")\" -gt "
                               + QByteArray::number(kCallsOfTheFirstFrame) + " ]; then\n"
                               "  echo 'No such schema' >&2; exit 1\nfi\n");
    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_CURRENT_DESKTOP", "GNOME");
    env.insert("PATH", fakeBin + ":" + qEnvironmentVariable("PATH"));
    env.insert("XDG_CACHE_HOME", cache);
    program.setProcessEnvironment(env);
    program.setWorkingDirectory(work);
    program.start(testsupport::binaryPath(), {"-nomarkers", "-size", "64,48", "-wait", "1"});
    ASSERT_TRUE(program.waitForStarted());
    // However slowly the program starts.
    QElapsedTimer waited;
    waited.start();
    while (calls().count("gsettings\n") < kCallsOfTheFirstFrame + kFailedTicks && waited.elapsed() < 60000)
        QThread::msleep(100);
    program.kill();
    program.waitForFinished();
    const QByteArray err = program.readAllStandardError();
    EXPECT_EQ(err.count('\n'), 1) << err.constData();
    EXPECT_TRUE(err.startsWith("Cannot set the desktop background: gsettings set org.gnome.desktop.background "
                               "picture-uri ")) << err.constData();
    EXPECT_TRUE(err.endsWith(": No such schema\n")) << err.constData();
    ASSERT_GE(calls().count("gsettings\n"), kCallsOfTheFirstFrame + kFailedTicks);

    const QRegularExpression frameName(R"(vandri-[0-9-]+\.png)");
    const QString shown = frameName.match(QString::fromLatin1(calls())).captured();
    const QStringList files = frameFiles(cache);
    EXPECT_TRUE(QFile::exists(cache + "/vandri/" + shown)) << "the frame the desktop shows was removed";
    // Three kept, and one more when the program was stopped between writing a
    // frame and handing it over; without the limit there would be a file for
    // every tick.
    EXPECT_LE(files.size(), 4) << files.join(' ').toStdString();
}

/// Counts the files made in a directory whose names start with a prefix,
/// from its construction on.
class Creations
{
public:
    Creations(const QString& dir, QByteArray prefix) : fd(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)), prefix(std::move(prefix))
    {
        if (fd >= 0)
            inotify_add_watch(fd, QFile::encodeName(dir).constData(), IN_CREATE);
    }
    ~Creations() { close(fd); }
    Creations(const Creations&) = delete;
    Creations& operator=(const Creations&) = delete;

    /// Waits until `wanted` such files were made; false after timeoutMs.
    bool waitFor(int wanted, int timeoutMs)
    {
        QElapsedTimer waited;
        waited.start();
        while (made < wanted && waited.elapsed() < timeoutMs) {
            pollfd p{fd, POLLIN, 0};
            if (poll(&p, 1, HelperRecorders::kPollMs) <= 0)
                continue;
            alignas(inotify_event) char buffer[4096];
            const ssize_t n = read(fd, buffer, sizeof buffer);
            for (ssize_t at = 0; at < n;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                if (event->len > 0 && QByteArray(event->name).startsWith(prefix))
                    ++made;
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
        return made >= wanted;
    }

private:
    int fd;
    QByteArray prefix;
    int made = 0;
};

// The cache on a disk that fills up while the program runs: one line naming
// the file and the reason however many ticks fail, the desktop keeps the
// frame it has, and once there is room again the program writes and hands
// over frames again, saying so once.
TEST_F(Desktops, AFullCacheIsReportedOnceAndTheProgramGoesOn)
{
    constexpr int kCallsPerFrame = 2;   // picture-uri, picture-uri-dark (the options once)
    constexpr int kFailedTicks = 3;
    testsupport::SmallTmpfs disk;
    if (!disk.mounted())
        GTEST_SKIP() << disk.error().toStdString();
    const QString frames = disk.path() + "/vandri";
    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_CURRENT_DESKTOP", "GNOME");
    env.insert("PATH", fakeBin + ":" + qEnvironmentVariable("PATH"));
    env.insert("XDG_CACHE_HOME", disk.path());
    program.setProcessEnvironment(env);
    program.setWorkingDirectory(work);
    program.start(testsupport::binaryPath(), {"-nomarkers", "-size", "64,48", "-wait", "1"});
    ASSERT_TRUE(program.waitForStarted());
    ASSERT_TRUE(waitForCall("[picture-options]")) << calls().constData();

    ASSERT_TRUE(disk.fill());
    // Every failed tick makes a temporary file and removes it.
    Creations attempts(frames, ".vandri-");
    EXPECT_TRUE(attempts.waitFor(kFailedTicks, HelperRecorders::kWaitMs));
    QStringList handedOver;   // a tick may have ended well before the disk was full
    for (auto m = QRegularExpression(R"(vandri-[0-9-]+\.png)").globalMatch(QString::fromLatin1(calls())); m.hasNext();)
        handedOver << frames + "/" + m.next().captured();
    ASSERT_FALSE(handedOver.isEmpty());
    EXPECT_FALSE(QImage(handedOver.last()).isNull()) << "the frame the desktop shows is gone or broken";
    for (const QString& file : frameFiles(disk.path()))
        EXPECT_TRUE(handedOver.contains(file)) << file.toStdString() << ": a frame file of a failed tick";
    disk.drain();
    const qsizetype before = calls().count("gsettings\n");
    QElapsedTimer waited;
    waited.start();
    while (calls().count("gsettings\n") < before + kCallsPerFrame && waited.elapsed() < HelperRecorders::kWaitMs)
        QThread::msleep(HelperRecorders::kPollMs);
    program.kill();
    program.waitForFinished();
    EXPECT_GE(calls().count("gsettings\n"), before + kCallsPerFrame) << "no frame after the disk had room again";

    const QList<QByteArray> lines = program.readAllStandardError().split('\n');
    ASSERT_EQ(lines.size(), 3) << lines.join('\n').constData();
    EXPECT_TRUE(lines[0].startsWith("Cannot set the desktop background: cannot write the frame: "
                                    + QFile::encodeName(frames) + "/vandri-")) << lines[0].constData();
    EXPECT_TRUE(lines[0].endsWith(".png: No space left on device")) << lines[0].constData();
    EXPECT_EQ(lines[1], "The desktop background is written to " + QFile::encodeName(frames) + " again.");
}

TEST_F(Desktops, PlasmaGetsTheScriptOverDBus)
{
    // A private session bus with a stand-in for Plasma's shell.
    testsupport::SessionBus bus;
    const QString address = bus.address();
    ASSERT_FALSE(address.isEmpty());

    const QString scripts = testsupport::makeTempDir() + "/scripts.log";
    QProcess shell;
    ASSERT_TRUE(startPlasmaShell(shell, address, scripts));

    const auto run = runIn({"XDG_CURRENT_DESKTOP=KDE", bus.environment()});
    const QString first = onlyFrame();
    const auto rerun = runIn({"XDG_CURRENT_DESKTOP=KDE", bus.environment()});
    shell.terminate();
    shell.waitForFinished();
    ASSERT_EQ(run.exitCode, 0) << run.err.constData();
    EXPECT_EQ(run.err, QByteArray());
    ASSERT_EQ(rerun.exitCode, 0) << rerun.err.constData();

    QFile f(scripts);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray script = f.readAll();
    EXPECT_TRUE(script.contains("desktops()"));
    EXPECT_TRUE(script.contains("wallpaperPlugin = \"org.kde.image\""));
    EXPECT_TRUE(script.contains("writeConfig(\"Image\", \"" + fileUri(first).toUtf8() + "\")")) << script.constData();
    // After a restart, Plasma is told of a file it has not shown.
    const QStringList files = frameFiles(cache);
    ASSERT_EQ(files.size(), 2);
    EXPECT_NE(files.last(), first);
    EXPECT_TRUE(script.contains("writeConfig(\"Image\", \"" + fileUri(files.last()).toUtf8() + "\")"));
}

} // namespace
