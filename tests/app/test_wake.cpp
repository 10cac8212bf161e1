// SPDX-License-Identifier: GPL-2.0-or-later
// The frame shown is the frame of the moment it is shown at, whatever the
// clock does. The real program, its wall clock read from a file by
// libfaketime (the monotonic clock runs on, as it does over a suspend or a
// step of the clock), every frame kept by its -dumpcmd; a private system bus
// with stand-ins for logind and timedated; SIGUSR1 and -refresh; a time zone
// bound over /etc/localtime in a mount namespace of the program's own.
//
// libfaketime cannot set the kernel's clock, so the kernel never cancels the
// program's timerfd here: a clock step reaches the program as logind's resume
// does, and both take the same way from there.
#include "framerecorder.h"
#include "programrun.h"

#include "support/sessionbus.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>

#include <gtest/gtest.h>

#include <memory>

#include <signal.h>
#include <unistd.h>

namespace {

using testsupport::SessionBus;

constexpr int kWaitMs = FrameRecorder::kWaitMs;
constexpr unsigned long kHourS = 3600;
constexpr unsigned long kDayS = 24 * kHourS;
constexpr int kNoTick = 3600;   // -wait: no tick comes during a test
// Frames compared with -dump's: no stars, which are drawn anew every frame.
const QStringList kSwitches = {"-nomarkers", "-nostars", "-size", "160,120"};
const QString kZoneDir = "/usr/share/zoneinfo/";

::testing::AssertionResult same(const QImage& frame, const QImage& want)
{
    if (frame.isNull())
        return ::testing::AssertionFailure() << "no frame";
    const QString differences = testsupport::describeDifferences(frame, "frame", want, "-dump");
    if (differences.isEmpty())
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << differences.toStdString();
}

/// Seconds since boot, the clock FrameRecorder notes frames on.
double uptime()
{
    QFile f("/proc/uptime");
    return f.open(QIODevice::ReadOnly) ? f.readAll().split(' ').first().toDouble() : -1;
}

/// A looping run whose every frame is kept, its clock in a file (at
/// kFrozenTime to begin with); a system bus with the stand-ins for logind
/// and timedated where a test asks for one.
class ClockedRun : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(frames.ready() && setClock(frames.clockFile(), kFrozenTime)); }

    void TearDown() override
    {
        testsupport::stopProcess(program);
        if (services.state() != QProcess::NotRunning) {
            services.closeWriteChannel();
            testsupport::stopProcess(services);
        }
    }

    /// Starts the bus and the stand-ins; false when the bus cannot start.
    bool startServices()
    {
        bus = std::make_unique<SessionBus>(QStringList{}, SessionBus::Kind::System);
        if (bus->address().isEmpty())
            return false;
        services.setProcessEnvironment(
            testsupport::withVariables(QProcessEnvironment::systemEnvironment(), {bus->environment()}));
        services.start(qEnvironmentVariable("VANDRI_FAKE_WAKESERVICES"), QStringList{});
        return services.waitForReadyRead(kWaitMs) && services.readLine().trimmed() == "ready";
    }

    /// Has the stand-ins send a signal ("resume", "zone NAME"), once the bus
    /// has it.
    ::testing::AssertionResult send(const QByteArray& command)
    {
        services.write(command + "\n");
        if (services.waitForReadyRead(kWaitMs) && services.readLine().trimmed() == "sent")
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "the stand-ins did not send " << command.constData() << ": "
                                             << services.readAllStandardError().constData();
    }

    /// The program's environment: the clock file, and the system bus if
    /// there is one (else one that does not exist).
    QStringList environment() const
    {
        return clockFromFile(frames.clockFile())
               << (bus ? bus->environment() : "DBUS_SYSTEM_BUS_ADDRESS=unix:path=" + dir + "/no-bus");
    }

    /// Starts the program with -wait `waitS`; `command` (a program and its
    /// arguments) goes before it, if given.
    void startProgram(int waitS, const QStringList& extraSwitches = {}, const QStringList& command = {})
    {
        program.setProcessEnvironment(
            testsupport::withVariables(QProcessEnvironment::systemEnvironment(), environment()));
        program.setWorkingDirectory(dir);
        const QStringList args = command.mid(1) + QStringList{testsupport::binaryPath()} + kSwitches + extraSwitches
                                 + QStringList{"-wait", QString::number(waitS)} + frames.switches();
        program.start(command.isEmpty() ? args.first() : command.first(), command.isEmpty() ? args.mid(1) : args);
        ASSERT_TRUE(program.waitForStarted());
    }

    /// The -dump frame of the second `t`, with `extraEnv`.
    QImage dumpAt(unsigned long t, const QStringList& extraEnv = {}) const
    {
        const QString out = testsupport::makeTempDir() + "/dump.bmp";
        const auto run = testsupport::runProgram(testsupport::binaryPath(),
                                                 kSwitches + QStringList{"-dump", "-outfile", out}, dir,
                                                 frozenClock(t) + extraEnv);
        EXPECT_EQ(run.exitCode, 0) << run.err.constData();
        return QImage(out).convertToFormat(QImage::Format_RGB32);
    }

    /// Waits for frame `n` (from 0); the program must still run.
    ::testing::AssertionResult frameCame(int n)
    {
        if (frames.waitForFrames(n + 1))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "frame " << n << " did not come; the program "
                                             << (program.state() == QProcess::Running ? "runs" : "has ended") << ": "
                                             << program.readAllStandardError().constData();
    }

    const QString dir = dirWithMaps();
    const FrameRecorder frames{dir};
    std::unique_ptr<SessionBus> bus;
    QProcess services;
    QProcess program;
};

// A laptop opened in the morning must not show the night's globe until the
// next tick. With a tick an hour away, the new globe can only come from the
// resume.
TEST_F(ClockedRun, AResumeShowsTheGlobeOfTheNewTimeAtOnce)
{
    if (!startServices())
        GTEST_SKIP() << "a private system bus (dbus-daemon) cannot start here";
    ASSERT_NO_FATAL_FAILURE(startProgram(kNoTick));
    ASSERT_TRUE(frameCame(0));
    EXPECT_TRUE(same(frames.frame(0), dumpAt(kFrozenTime)));

    ASSERT_TRUE(setClock(frames.clockFile(), kFrozenTime + 10 * kHourS));
    ASSERT_TRUE(send("resume"));
    ASSERT_TRUE(frameCame(1));
    EXPECT_TRUE(same(frames.frame(1), dumpAt(kFrozenTime + 10 * kHourS)));
    EXPECT_EQ(program.state(), QProcess::Running);
}

// A resume half-way through an interval: the next frame comes a whole
// interval after the resume's frame, not at the tick the old count had due.
// Only a lower bound is checked, which a slow machine cannot break.
TEST_F(ClockedRun, TheNextTickCountsFromTheResumeFrame)
{
    constexpr int kIntervalS = 6;
    constexpr double kMinGapS = kIntervalS * 0.75;   // the old tick would come half an interval on
    if (!startServices())
        GTEST_SKIP() << "a private system bus (dbus-daemon) cannot start here";
    ASSERT_NO_FATAL_FAILURE(startProgram(kIntervalS));
    ASSERT_TRUE(frameCame(0));
    // Nothing to poll for: the resume has to come half an interval after the frame.
    const double halfWay = frames.shownAt(0) + kIntervalS / 2.0 - uptime();
    if (halfWay > 0)
        QThread::msleep(static_cast<unsigned long>(halfWay * 1000));
    ASSERT_TRUE(setClock(frames.clockFile(), kFrozenTime + kHourS));
    ASSERT_TRUE(send("resume"));
    ASSERT_TRUE(frameCame(1));
    EXPECT_TRUE(same(frames.frame(1), dumpAt(kFrozenTime + kHourS)));
    ASSERT_TRUE(frameCame(2));
    EXPECT_GE(frames.shownAt(2) - frames.shownAt(1), kMinGapS)
        << "frames at " << frames.shownAt(0) << ", " << frames.shownAt(1) << ", " << frames.shownAt(2) << " s";
}

// Without a system bus (a container, a system without systemd) the program
// runs as before, without a word; SIGUSR1 and -refresh each give a frame of
// the moment at once, a clock set back before the start included.
TEST_F(ClockedRun, SigusrAndRefreshGiveAFrameAtOnceWithoutASystemBus)
{
    ASSERT_NO_FATAL_FAILURE(startProgram(kNoTick));
    ASSERT_TRUE(frameCame(0));

    ASSERT_TRUE(setClock(frames.clockFile(), kFrozenTime + 3 * kHourS));
    ASSERT_EQ(kill(static_cast<pid_t>(program.processId()), SIGUSR1), 0);
    ASSERT_TRUE(frameCame(1));
    EXPECT_TRUE(same(frames.frame(1), dumpAt(kFrozenTime + 3 * kHourS)));

    ASSERT_TRUE(setClock(frames.clockFile(), kFrozenTime - kDayS));
    auto refresh = testsupport::runProgram(testsupport::binaryPath(), {"-refresh"}, dir);
    EXPECT_EQ(refresh.exitCode, 0) << refresh.err.constData();
    EXPECT_EQ(refresh.out + refresh.err, QByteArray());
    ASSERT_TRUE(frameCame(2));
    EXPECT_TRUE(same(frames.frame(2), dumpAt(kFrozenTime - kDayS)));

    const auto quit = testsupport::runProgram(testsupport::binaryPath(), {"-quit"}, dir);
    EXPECT_EQ(quit.exitCode, 0) << quit.err.constData();
    ASSERT_TRUE(program.waitForFinished(kWaitMs));
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0);
    EXPECT_EQ(program.readAllStandardError(), QByteArray());
    EXPECT_EQ(frames.count(), 3);

    refresh = testsupport::runProgram(testsupport::binaryPath(), {"-refresh"}, dir);
    EXPECT_EQ(refresh.exitCode, 1);
    EXPECT_EQ(refresh.out, QByteArray());
    EXPECT_EQ(refresh.err, QByteArray("No vandri is running on this display.\n"));
}

/// Why a mount namespace of the program's own with another zone bound over
/// /etc/localtime cannot be made here; empty when it can.
QString zoneNamespaceMissing()
{
    if (geteuid() != 0)
        return "binding a zone over /etc/localtime needs root";
    for (const char* tool : {"unshare", "nsenter", "mount"})
        if (QStandardPaths::findExecutable(tool).isEmpty())
            return QString(tool) + " is not installed (Debian package util-linux, mount)";
    if (!QFile::exists("/etc/localtime") || !QFile::exists(kZoneDir + "Asia/Tokyo"))
        return "/etc/localtime or the zone files are missing (Debian package tzdata)";
    const auto probe = testsupport::runProgram(
        "unshare", {"-m", "--propagation", "private", "mount", "--bind", kZoneDir + "Asia/Tokyo", "/etc/localtime"},
        testsupport::makeTempDir());
    if (probe.exitCode != 0)
        return "unshare -m cannot bind a zone over /etc/localtime: " + QString::fromLocal8Bit(probe.err).trimmed();
    return QString();
}

// The label's local time and zone name come from the zone in force when the
// frame is rendered: at once where timedated announces the change, at the
// next frame where nothing does.
TEST_F(ClockedRun, ANewTimeZoneShowsInTheLabelOfTheNextFrame)
{
    const QString missing = zoneNamespaceMissing();
    if (!missing.isEmpty())
        GTEST_SKIP() << missing.toStdString();
    if (!startServices())
        GTEST_SKIP() << "a private system bus (dbus-daemon) cannot start here";
    const auto zoneLabel = [&](const char* zone) { return dumpAt(kFrozenTime, {QString("TZ=") + zone}); };
    const QImage berlin = zoneLabel("Europe/Berlin"), tokyo = zoneLabel("Asia/Tokyo"),
                 newYork = zoneLabel("America/New_York");
    ASSERT_GT(testsupport::differingPixels(berlin, tokyo), 0);

    // The program's own mount namespace, in which Berlin is bound over
    // /etc/localtime: the machine's zone never changes.
    ASSERT_NO_FATAL_FAILURE(startProgram(kNoTick, {"-label"},
                                         {"unshare", "-m", "--propagation", "private", "sh", "-c",
                                          "mount --bind \"$0\" /etc/localtime && exec \"$@\"",
                                          kZoneDir + "Europe/Berlin"}));
    ASSERT_TRUE(frameCame(0));
    EXPECT_TRUE(same(frames.frame(0), berlin));
    const auto bindZone = [&](const char* zone) {
        return testsupport::runProgram("nsenter", {"-t", QString::number(program.processId()), "-m", "mount",
                                                   "--bind", kZoneDir + zone, "/etc/localtime"},
                                       dir).exitCode == 0;
    };

    ASSERT_TRUE(bindZone("Asia/Tokyo"));
    ASSERT_TRUE(send("zone Asia/Tokyo"));
    ASSERT_TRUE(frameCame(1));
    EXPECT_TRUE(same(frames.frame(1), tokyo));

    ASSERT_TRUE(bindZone("America/New_York"));
    ASSERT_EQ(kill(static_cast<pid_t>(program.processId()), SIGUSR1), 0);
    ASSERT_TRUE(frameCame(2));
    EXPECT_TRUE(same(frames.frame(2), newYork));
}

} // namespace
