// SPDX-License-Identifier: GPL-2.0-or-later
// One program a display, on real X servers: a second start ends the first and
// takes over, -quit ends it, SIGTERM and SIGHUP end it cleanly, and the root
// keeps the last background. Every test has a runtime directory of its own,
// for its lock files.
#include "app/instancelock.h"
#include "programrun.h"
#include "support/xvfb.h"

#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

using testsupport::RunResult;
using testsupport::waitUntil;
using Outcome = InstanceLock::Outcome;

constexpr int kRootWidth = 160;
constexpr int kRootHeight = 120;
constexpr int kWaitMs = 60000;   // for a start, a frame or an end, on a slow machine
constexpr std::chrono::milliseconds kShortTimeout{1000};
const QStringList kLoop = {"-wait", "1", "-nomarkers", "-nostars"};
// Other switches: a frame that differs from the loop's.
const QStringList kOtherView = {"-nomarkers", "-nostars", "-pos", "fixed 10 20"};
const QByteArray kNoneRunning = "No vandri is running on this display.\n";

/// Whether some process holds the lock of `path` (this one takes it for a
/// moment when it is free).
bool isLocked(const QString& path)
{
    const int fd = open(path.toLocal8Bit().constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool free = flock(fd, LOCK_EX | LOCK_NB) == 0;
    close(fd);
    return !free;
}

/// The process id in the file `path`, or 0.
qint64 namedPid(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll().trimmed().toLongLong() : 0;
}

/// The process that holds the lock of `path`, as the file names it; 0 while
/// the lock is free.
qint64 lockHolder(const QString& path) { return isLocked(path) ? namedPid(path) : 0; }

bool writeFile(const QString& path, const QByteArray& text)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(text) == text.size();
}

/// A plain X11 session of its own: a private X server of kRootWidth x
/// kRootHeight, the program's clock frozen, lock files in `runtime`.
class Session
{
public:
    Session(QString runtime, QString work)
        : server(std::make_unique<testsupport::Xvfb>(kRootWidth, kRootHeight)), displayName(server->display()),
          runtime(std::move(runtime)), work(std::move(work))
    {
        if (server->running())
            x = xcb_connect(displayName.toLocal8Bit().constData(), nullptr);
    }
    ~Session()
    {
        for (const std::unique_ptr<QProcess>& p : started)
            if (p->state() != QProcess::NotRunning) {
                p->kill();
                p->waitForFinished();
            }
        if (x)
            xcb_disconnect(x);
    }
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    bool running() const { return server && server->running() && x && !xcb_connection_has_error(x); }
    QString display() const { return displayName; }
    /// Stops the X server under the programs that run on it.
    void endServer() { server.reset(); }
    xcb_connection_t* connection() const { return x; }

    /// The program's environment, on `display` (this session's by default).
    QStringList environment(const QString& display = QString()) const
    {
        return QStringList{"DISPLAY=" + (display.isEmpty() ? displayName : display), "QT_QPA_PLATFORM=xcb",
                           "XDG_RUNTIME_DIR=" + runtime, "XDG_CURRENT_DESKTOP=", "XDG_SESSION_TYPE=",
                           "WAYLAND_DISPLAY="}
               + frozenClock();
    }

    /// Starts the program in `workDir` (the session's by default); it runs
    /// until ended, or is killed with the session.
    QProcess& start(const QStringList& args, const QString& workDir = QString())
    {
        started.push_back(std::make_unique<QProcess>());
        QProcess& p = *started.back();
        p.setProcessEnvironment(testsupport::withVariables(QProcessEnvironment::systemEnvironment(), environment()));
        p.setWorkingDirectory(workDir.isEmpty() ? work : workDir);
        p.start(testsupport::binaryPath(), args);
        p.waitForStarted();
        return p;
    }

    /// Runs the program to its end, on `display` (this session's by default).
    RunResult run(const QStringList& args, const QString& display = QString()) const
    {
        return testsupport::runProgram(testsupport::binaryPath(), args, work, environment(display));
    }

    QString lockFile() const
    {
        return InstanceLock::lockPath(runtime, InstanceLock::displayKey(displayName.toLocal8Bit(), {}));
    }

    /// Whether `p` is running and holds this display's lock, once it has
    /// started.
    bool holdsLock(const QProcess& p) const
    {
        return waitUntil([&] { return p.state() == QProcess::Running && lockHolder(lockFile()) == p.processId(); },
                         kWaitMs);
    }

    /// The -dump frame of the root's size for the same time and `switches`.
    QImage dumpFrame(const QStringList& switches) const
    {
        const QString out = testsupport::makeTempDir() + "/dump.bmp";
        const RunResult dump = run(switches + QStringList{"-dump", "-outfile", out, "-size",
                                                           QString("%1,%2").arg(kRootWidth).arg(kRootHeight)});
        EXPECT_EQ(dump.exitCode, 0) << dump.err.constData();
        return QImage(out).convertToFormat(QImage::Format_RGB32);
    }

    /// Whether the root window shows `frame` (at once or after a while).
    ::testing::AssertionResult rootShows(const QImage& frame) const
    {
        if (waitUntil([&] { return testsupport::differingPixels(testsupport::grabRoot(x), frame) == 0; }, kWaitMs))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure()
               << testsupport::describeDifferences(testsupport::grabRoot(x), "root", frame, "-dump").toStdString();
    }

private:
    std::unique_ptr<testsupport::Xvfb> server;
    QString displayName;
    QString runtime;
    QString work;
    xcb_connection_t* x = nullptr;
    std::vector<std::unique_ptr<QProcess>> started;
};

/// Whether `p` ends by itself with status 0 and nothing on standard error.
::testing::AssertionResult endsCleanly(QProcess& p)
{
    if (!p.waitForFinished(kWaitMs))
        return ::testing::AssertionFailure() << "still running";
    const QByteArray err = p.readAllStandardError();
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0 || !err.isEmpty())
        return ::testing::AssertionFailure() << (p.exitStatus() == QProcess::NormalExit ? "status " : "signal ")
                                             << p.exitCode() << ": " << err.constData();
    return ::testing::AssertionSuccess();
}

class OneInstance : public ::testing::Test {
protected:
    void SetUp() override
    {
        session = newSession();
        if (!session->running())
            GTEST_SKIP() << "Xvfb cannot start here";
    }

    std::unique_ptr<Session> newSession() const { return std::make_unique<Session>(runtime, dirWithMaps()); }

    const QString runtime = testsupport::makeTempDir();
    std::unique_ptr<Session> session;
};

// What the second start shows, and so what the root keeps after it.
enum class Shows { Root, Window, File };

TEST_F(OneInstance, ASecondStartEndsTheFirstAndTakesOver)
{
    struct Case { const char* name; QStringList second; Shows shows; bool ownEnd; };
    const Case cases[] = {
        {"a loop with other switches", QStringList{"-wait", "1"} + kOtherView, Shows::Root, false},
        {"-once", QStringList{"-once"} + kOtherView, Shows::Root, true},
        {"-kde", QStringList{"-kde"} + kOtherView, Shows::Window, false},
        {"-dumpcmd", QStringList{"-wait", "1", "-dumpcmd", "true"} + kOtherView, Shows::File, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::unique_ptr<Session> s = newSession();
        ASSERT_TRUE(s->running());
        const QImage firstFrame = s->dumpFrame(kLoop), secondFrame = s->dumpFrame(c.second);
        QProcess& first = s->start(kLoop);
        ASSERT_TRUE(s->holdsLock(first));
        ASSERT_TRUE(s->rootShows(firstFrame));

        QProcess& second = s->start(c.second);
        EXPECT_TRUE(endsCleanly(first));
        if (c.shows != Shows::File) {
            EXPECT_TRUE(s->rootShows(secondFrame));
        }
        if (c.ownEnd) {
            EXPECT_TRUE(endsCleanly(second));
        } else {
            ASSERT_TRUE(s->holdsLock(second));
            const RunResult quit = s->run({"-quit"});
            EXPECT_EQ(quit.exitCode, 0) << quit.err.constData();
            EXPECT_EQ(quit.out + quit.err, QByteArray());
            EXPECT_TRUE(endsCleanly(second));
        }
        EXPECT_EQ(lockHolder(s->lockFile()), 0);
        // The window goes with its program; the root keeps its background.
        EXPECT_TRUE(s->rootShows(c.shows == Shows::Root ? secondFrame : firstFrame));
    }
}

TEST_F(OneInstance, TermAndHupEndItCleanlyAndTheBackgroundStays)
{
    const QImage frame = session->dumpFrame(kLoop);
    for (const int signal : {SIGTERM, SIGHUP}) {
        SCOPED_TRACE(strsignal(signal));
        const auto background = [&] { return testsupport::rootPixmapProperty(session->connection(), "_XROOTPMAP_ID"); };
        const xcb_pixmap_t before = background();
        QProcess& program = session->start(kLoop);
        ASSERT_TRUE(session->holdsLock(program));
        ASSERT_TRUE(waitUntil([&] { return background() != before; }, kWaitMs));
        kill(static_cast<pid_t>(program.processId()), signal);
        EXPECT_TRUE(endsCleanly(program));
        // The pixmap of the last frame outlives the program.
        const xcb_pixmap_t last = background();
        EXPECT_NE(last, static_cast<xcb_pixmap_t>(XCB_NONE));
        EXPECT_TRUE(testsupport::drawableExists(session->connection(), last));
        EXPECT_TRUE(session->rootShows(frame));
    }
    // Qt's quit() would leave the -kde window's program running: the window,
    // made before the event loop runs, refuses to close.
    QProcess& window = session->start(QStringList{"-kde"} + kLoop);
    ASSERT_TRUE(session->holdsLock(window));
    kill(static_cast<pid_t>(window.processId()), SIGTERM);
    EXPECT_TRUE(endsCleanly(window));
}

// The -dumpcmd command signals the program between showing a frame and
// rendering the next: the signal is read while the renderer processes
// events, and the program ends once the cycle is over (a sanitizer build
// catches anything destroyed under the renderer).
TEST_F(OneInstance, ASignalDuringAFrameCycleEndsItAfterTheCycle)
{
    const QString work = dirWithMaps();
    const QString script = work + "/signal.sh";
    ASSERT_TRUE(writeFile(script, "#!/bin/sh\necho \"$1\" >> shown.log\nkill -TERM \"$(cat '"
                                      + session->lockFile().toLocal8Bit() + "')\"\n"));
    QFile::setPermissions(script, QFile::permissions(script) | QFileDevice::ExeOwner);
    EXPECT_TRUE(endsCleanly(session->start(kLoop + QStringList{"-dumpcmd", "./signal.sh"}, work)));
    QFile log(work + "/shown.log");
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_GE(log.readAll().count('\n'), 1);
}

// A session that ends takes the program with it: status 1 and one line
// (Qt's), not a signal, and nothing of it stays.
TEST_F(OneInstance, ItEndsWithItsXServer)
{
    const auto background = [&] { return testsupport::rootPixmapProperty(session->connection(), "_XROOTPMAP_ID"); };
    QProcess& program = session->start(kLoop);
    ASSERT_TRUE(session->holdsLock(program));
    ASSERT_TRUE(waitUntil([&] { return background() != XCB_NONE; }, kWaitMs));
    session->endServer();
    ASSERT_TRUE(program.waitForFinished(kWaitMs)) << "the program outlives its X server";
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 1);
    EXPECT_EQ(program.readAllStandardError().count('\n'), 1);
    EXPECT_EQ(lockHolder(session->lockFile()), 0);
}

// The lock counts, not the file: a file left behind that names a live
// process of this user (one without the file open) ends nothing.
TEST_F(OneInstance, QuitWithNoneRunningAndAStaleLockFile)
{
    RunResult quit = session->run({"-quit"});
    EXPECT_EQ(quit.exitCode, 0);
    EXPECT_EQ(quit.out, kNoneRunning);
    EXPECT_EQ(quit.err, QByteArray());

    QProcess bystander;
    bystander.start("sleep", {"600"});
    ASSERT_TRUE(bystander.waitForStarted());
    ASSERT_TRUE(writeFile(session->lockFile(), QByteArray::number(bystander.processId()) + "\n"));
    quit = session->run({"-quit"});
    EXPECT_EQ(quit.exitCode, 0);
    EXPECT_EQ(quit.out, kNoneRunning);

    QProcess& program = session->start(kLoop);
    EXPECT_TRUE(session->holdsLock(program));
    quit = session->run({"-quit"});
    EXPECT_EQ(quit.exitCode, 0);
    EXPECT_EQ(quit.out, QByteArray());
    EXPECT_TRUE(endsCleanly(program));
    EXPECT_EQ(bystander.state(), QProcess::Running) << "a process the stale file names was signalled";
    bystander.kill();
    bystander.waitForFinished();
}

TEST_F(OneInstance, DumpAndHelpRunAlongsideALoop)
{
    QProcess& program = session->start(kLoop);
    ASSERT_TRUE(session->holdsLock(program));
    const QString out = testsupport::makeTempDir() + "/dump.bmp";
    for (const QStringList& args : {kLoop + QStringList{"-dump", "-outfile", out}, QStringList{"-help"}}) {
        const RunResult run = session->run(args);
        EXPECT_EQ(run.exitCode, 0) << args.join(' ').toStdString() << ": " << run.err.constData();
    }
    EXPECT_FALSE(QImage(out).isNull());
    EXPECT_EQ(program.state(), QProcess::Running);
    EXPECT_TRUE(session->holdsLock(program));
}

// The lock files of two displays sit side by side in one runtime directory;
// -quit finds a display however DISPLAY spells it.
TEST_F(OneInstance, TwoDisplaysDoNotInterfere)
{
    const std::unique_ptr<Session> other = newSession();
    ASSERT_TRUE(other->running());
    QProcess& here = session->start(kLoop);
    QProcess& there = other->start(kLoop);
    ASSERT_TRUE(session->holdsLock(here));
    ASSERT_TRUE(other->holdsLock(there));

    const RunResult quit = session->run({"-quit"}, "unix" + session->display() + ".0");
    EXPECT_EQ(quit.exitCode, 0) << quit.err.constData();
    EXPECT_EQ(quit.out, QByteArray());
    EXPECT_TRUE(endsCleanly(here));
    EXPECT_TRUE(other->holdsLock(there));
}

TEST(InstanceLockKeys, OneKeyForEveryNameOfADisplay)
{
    struct Case { const char* x11; const char* wayland; const char* key; };
    const Case cases[] = {
        {":0", "", ":0"},
        {":0.0", "", ":0"},
        {"unix:0", "", ":0"},
        {"unix:0.1", "", ":0"},
        {"unix/:0", "", ":0"},
        {"localhost:10.0", "", "localhost:10"},
        {"tcp/host.example:3", "", "host.example:3"},
        {":1", "wayland-0", ":1"},
        {"", "wayland-0", "wayland-0"},
        {"", "", "headless"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(InstanceLock::displayKey(c.x11, c.wayland), QString(c.key)) << c.x11 << " " << c.wayland;
    EXPECT_EQ(InstanceLock::lockPath("/run/user/7", ":0"), "/run/user/7/vandri-:0.lock");
    EXPECT_EQ(InstanceLock::lockPath("/run/user/7", "/tmp/way land"), "/run/user/7/vandri-%2Ftmp%2Fway%20land.lock");
}

// A holder the file names that ignores SIGTERM, and a file naming a process
// that is not the holder: neither ends, the second is never signalled, and
// the failure is one line.
TEST(InstanceLockHolders, OnlyTheHolderIsSignalledAndOneThatStaysIsReported)
{
    const QString file = testsupport::makeTempDir() + "/vandri-:9.lock";
    struct Case { const char* name; const char* holderScript; bool nameBystander; const char* message; };
    const Case cases[] = {
        {"a holder that ignores SIGTERM", "echo $$ > \"$0\"; trap '' TERM; exec sleep 600", false,
         "has not ended within 1 s."},
        {"a file naming another process", "exec sleep 600", true,
         "is held by a process that its process id does not name; nothing was ended."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QProcess holder, bystander;
        holder.start("sh", {"-c", QString("exec 9>>\"$0\"; flock 9; ") + c.holderScript, file});
        bystander.start("sleep", {"600"});
        ASSERT_TRUE(holder.waitForStarted() && bystander.waitForStarted());
        ASSERT_TRUE(waitUntil([&] { return isLocked(file) && (c.nameBystander || namedPid(file) == holder.processId()); },
                              kWaitMs));
        if (c.nameBystander) {
            ASSERT_TRUE(writeFile(file, QByteArray::number(bystander.processId()) + "\n"));
        }

        InstanceLock lock(file);
        const InstanceLock::Result taken = lock.takeOver(kShortTimeout);
        EXPECT_EQ(taken.outcome, Outcome::NotEnded);
        EXPECT_TRUE(taken.message.contains(c.message)) << taken.message.constData();
        EXPECT_FALSE(lock.held());
        const InstanceLock::Result ended = InstanceLock::endRunning(file, kShortTimeout);
        EXPECT_EQ(ended.outcome, Outcome::NotEnded);
        EXPECT_EQ(holder.state(), QProcess::Running);
        EXPECT_EQ(bystander.state(), QProcess::Running);
        for (QProcess* p : {&holder, &bystander}) {
            p->kill();
            p->waitForFinished();
        }
    }
}

} // namespace
