// Each desktop's wallpaper mechanism, reached by the real program: helper
// programs replaced by recorders on PATH, Plasma by a stand-in service on a
// private session bus. The cache directory has a blank and a quote in its
// name, which must reach every helper intact.
#include "programrun.h"

#include "display/desktopbackground.h"

#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QElapsedTimer>
#include <QThread>
#include <QUrl>

#include <gtest/gtest.h>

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

class Desktops : public ::testing::Test {
protected:
    void SetUp() override
    {
        work = dirWithMaps();
        fakeBin = testsupport::makeTempDir();
        cache = testsupport::makeTempDir() + "/cache dir's";
        log = testsupport::makeTempDir() + "/calls.log";
        for (const char* tool : {"gsettings", "swaymsg", "swaybg"})
            writeTool(tool, "");
        // xfconf-query lists two monitors' properties when asked to.
        writeTool("xfconf-query",
                  "case \"$*\" in *' -l') printf '%s\\n' /backdrop/screen0/monitorHDMI-1/workspace0/last-image "
                  "/backdrop/screen0/monitorHDMI-1/workspace0/color-style "
                  "/backdrop/screen0/monitoreDP-1/workspace1/last-image;; esac\n");
    }

    void writeTool(const char* name, const QByteArray& extra)
    {
        QFile f(fakeBin + "/" + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("#!/bin/sh\n{ echo \"$(basename \"$0\")\"; for a in \"$@\"; do echo \"[$a]\"; done; echo --; } >> \"" +
                log.toLocal8Bit() + "\"\n" + extra);
        f.close();
        f.setPermissions(f.permissions() | QFileDevice::ExeOwner);
    }

    /// Runs the program for one image in the given desktop's environment.
    testsupport::RunResult runIn(const QStringList& desktopEnv)
    {
        QStringList env = desktopEnv;
        env << "PATH=" + fakeBin + ":" + qEnvironmentVariable("PATH") << "XDG_CACHE_HOME=" + cache;
        return testsupport::runProgram(testsupport::binaryPath(),
                                       {"-once", "-nomarkers", "-size", "64,48"}, work, env + frozenClock());
    }

    QByteArray calls() const
    {
        QFile f(log);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    QString framePath() const { return cache + "/vandri/vandri-0.png"; }
    QString frameUri() const
    {
        return "file://" + QString::fromLatin1(QUrl::toPercentEncoding(framePath(), "/"));
    }

    void expectFrameWritten() const
    {
        const QImage frame(framePath());
        EXPECT_EQ(frame.size(), QSize(64, 48));
        EXPECT_FALSE(QFile::exists(cache + "/vandri/vandri-1.png"));
    }

    QString work, fakeBin, cache, log;
};

TEST_F(Desktops, GnomeGetsPictureUriAndZoom)
{
    const auto run = runIn({"XDG_CURRENT_DESKTOP=ubuntu:GNOME", "XDG_SESSION_TYPE=wayland"});
    ASSERT_EQ(run.exitCode, 0) << run.err.constData();
    EXPECT_EQ(run.err, QByteArray());
    const QByteArray uri = "'" + frameUri().toLocal8Bit() + "'";
    EXPECT_EQ(calls(), "gsettings\n[set]\n[org.gnome.desktop.background]\n[picture-uri]\n[" + uri + "]\n--\n"
                       "gsettings\n[set]\n[org.gnome.desktop.background]\n[picture-uri-dark]\n[" + uri + "]\n--\n"
                       "gsettings\n[set]\n[org.gnome.desktop.background]\n[picture-options]\n['zoom']\n--\n");
    expectFrameWritten();
}

TEST_F(Desktops, CinnamonAndMateUseTheirOwnSchemas)
{
    auto run = runIn({"XDG_CURRENT_DESKTOP=X-Cinnamon"});
    ASSERT_EQ(run.exitCode, 0) << run.err.constData();
    EXPECT_TRUE(calls().startsWith("gsettings\n[set]\n[org.cinnamon.desktop.background]\n[picture-uri]\n['" +
                                   frameUri().toLocal8Bit() + "']\n--\n"));
    QFile::remove(log);
    run = runIn({"XDG_CURRENT_DESKTOP=MATE"});
    ASSERT_EQ(run.exitCode, 0) << run.err.constData();
    // A GVariant string: the quote in the path is escaped.
    QString quoted = framePath();
    quoted.replace("'", "\\'");
    EXPECT_TRUE(calls().startsWith("gsettings\n[set]\n[org.mate.background]\n[picture-filename]\n['" +
                                   quoted.toLocal8Bit() + "']\n--\n"))
        << calls().constData();
}

TEST_F(Desktops, XfceSetsEveryMonitorAndWorkspace)
{
    const auto run = runIn({"XDG_CURRENT_DESKTOP=XFCE"});
    ASSERT_EQ(run.exitCode, 0) << run.err.constData();
    const QByteArray file = framePath().toLocal8Bit();
    EXPECT_EQ(calls(), "xfconf-query\n[-c]\n[xfce4-desktop]\n[-l]\n--\n"
                       "xfconf-query\n[-c]\n[xfce4-desktop]\n[-p]\n[/backdrop/screen0/monitorHDMI-1/workspace0/last-image]\n[-s]\n[" + file + "]\n--\n"
                       "xfconf-query\n[-c]\n[xfce4-desktop]\n[-p]\n[/backdrop/screen0/monitoreDP-1/workspace1/last-image]\n[-s]\n[" + file + "]\n--\n");
    expectFrameWritten();
}

TEST_F(Desktops, SwayGetsAQuotedPath)
{
    const auto run = runIn({"XDG_CURRENT_DESKTOP=sway", "SWAYSOCK=/tmp/none", "WAYLAND_DISPLAY=wayland-1"});
    ASSERT_EQ(run.exitCode, 0) << run.err.constData();
    EXPECT_EQ(calls(), "swaymsg\n[output]\n[*]\n[bg]\n[\"" + framePath().toLocal8Bit() + "\"]\n[fill]\n--\n");
}

TEST_F(Desktops, OtherWlrootsCompositorsGetSwaybg)
{
    const auto run = runIn({"XDG_CURRENT_DESKTOP=Hyprland", "WAYLAND_DISPLAY=wayland-1"});
    ASSERT_EQ(run.exitCode, 0) << run.err.constData();
    QByteArray got;
    // swaybg runs on after the program: wait for its whole record.
    for (int k = 0; k < 200 && !got.endsWith("--\n"); ++k) {
        got = calls();
        QThread::msleep(20);
    }
    EXPECT_EQ(got, "swaybg\n[-o]\n[*]\n[-i]\n[" + framePath().toLocal8Bit() + "]\n[-m]\n[fill]\n--\n");
}

TEST_F(Desktops, AFailingHelperIsReportedOnce)
{
    writeTool("gsettings", "echo 'No such schema' >&2\nexit 1\n");
    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_CURRENT_DESKTOP", "GNOME");
    env.insert("PATH", fakeBin + ":" + qEnvironmentVariable("PATH"));
    env.insert("XDG_CACHE_HOME", cache);
    program.setProcessEnvironment(env);
    program.setWorkingDirectory(work);
    program.start(testsupport::binaryPath(), {"-nomarkers", "-size", "64,48", "-wait", "1"});
    ASSERT_TRUE(program.waitForStarted());
    // Three ticks or more, however slowly the program starts.
    QElapsedTimer waited;
    waited.start();
    while (calls().count("gsettings\n") < 3 && waited.elapsed() < 30000)
        QThread::msleep(100);
    program.kill();
    program.waitForFinished();
    const QByteArray err = program.readAllStandardError();
    EXPECT_EQ(err.count('\n'), 1) << err.constData();
    EXPECT_TRUE(err.startsWith("Cannot set the desktop background: gsettings set org.gnome.desktop.background "
                               "picture-uri ")) << err.constData();
    EXPECT_TRUE(err.endsWith(": No such schema\n")) << err.constData();
    EXPECT_GE(calls().count("gsettings\n"), 3);
}

TEST_F(Desktops, PlasmaGetsTheScriptOverDBus)
{
    // A private session bus with a stand-in for Plasma's shell.
    QProcess bus;
    bus.start("dbus-daemon", {"--session", "--nofork", "--print-address"});
    ASSERT_TRUE(bus.waitForStarted());
    ASSERT_TRUE(bus.waitForReadyRead(10000));
    const QString address = QString::fromLatin1(bus.readLine()).trimmed();
    ASSERT_FALSE(address.isEmpty());

    const QString scripts = testsupport::makeTempDir() + "/scripts.log";
    QProcess shell;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DBUS_SESSION_BUS_ADDRESS", address);
    shell.setProcessEnvironment(env);
    shell.start(qEnvironmentVariable("VANDRI_FAKE_PLASMASHELL"), {scripts});
    ASSERT_TRUE(shell.waitForReadyRead(10000)) << shell.readAllStandardError().constData();

    const auto run = runIn({"XDG_CURRENT_DESKTOP=KDE", "DBUS_SESSION_BUS_ADDRESS=" + address});
    shell.terminate();
    shell.waitForFinished();
    bus.terminate();
    bus.waitForFinished();
    ASSERT_EQ(run.exitCode, 0) << run.err.constData();
    EXPECT_EQ(run.err, QByteArray());

    QFile f(scripts);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray script = f.readAll();
    EXPECT_TRUE(script.contains("desktops()"));
    EXPECT_TRUE(script.contains("wallpaperPlugin = \"org.kde.image\""));
    EXPECT_TRUE(script.contains("writeConfig(\"Image\", \"" + frameUri().toUtf8() + "\")")) << script.constData();
    expectFrameWritten();
}

} // namespace
