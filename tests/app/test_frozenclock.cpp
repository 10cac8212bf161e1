// SPDX-License-Identifier: GPL-2.0-or-later
// The tests' frozen clock (frozenClock()) in a process that the program
// starts and leaves running, as it leaves swaybg: that process may set up
// libfaketime only after the program has ended, on a machine where processes
// killed earlier left libfaketime's semaphores in /dev/shm.
#include "app/programrun.h"
#include "support/testsupport.h"

#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include <fcntl.h>
#include <semaphore.h>

namespace {

constexpr int kRunMs = 20000;
constexpr mode_t kOwnerOnly = 0600;

/// The semaphore libfaketime makes for process `pid`, as one left behind by
/// an earlier process of that number; removed again if this made it.
struct LeftSemaphore {
    explicit LeftSemaphore(qint64 pid) : name("/faketime_sem_" + std::to_string(pid))
    {
        sem_t* s = sem_open(name.c_str(), O_CREAT | O_EXCL, kOwnerOnly, 1);
        made = s != SEM_FAILED;
        exists = made || errno == EEXIST;
        if (made)
            sem_close(s);
    }
    ~LeftSemaphore()
    {
        if (made)
            sem_unlink(name.c_str());
    }
    LeftSemaphore(const LeftSemaphore&) = delete;
    LeftSemaphore& operator=(const LeftSemaphore&) = delete;

    std::string name;
    bool made = false;
    bool exists = false;
};

/// The environment a process with the frozen clock hands to the processes
/// it starts. printenv ends with exit(), as the program does, so
/// libfaketime's clean-up at the end runs as it does there.
QProcessEnvironment handedDown(const QString& dir)
{
    const auto parent = testsupport::runProgram("printenv", {"-0"}, dir, frozenClock());
    EXPECT_EQ(parent.exitCode, 0) << parent.err.constData();
    QProcessEnvironment env;
    for (const QByteArray& entry : parent.out.split('\0')) {
        const qsizetype eq = entry.indexOf('=');
        if (eq > 0)
            env.insert(QString::fromLocal8Bit(entry.left(eq)), QString::fromLocal8Bit(entry.mid(eq + 1)));
    }
    return env;
}

// The child is a shell that takes up the preload only when it becomes
// `date`, with the same process number: the semaphore of that number is
// there before libfaketime starts in it.
TEST(FrozenClock, HoldsInAProcessThatStartsAfterItsParentHasEnded)
{
    const QString dir = testsupport::makeTempDir();
    QProcessEnvironment env = handedDown(dir);
    ASSERT_TRUE(env.contains("LD_PRELOAD"));
    env.insert("VANDRI_TEST_PRELOAD", env.value("LD_PRELOAD"));
    env.remove("LD_PRELOAD");
    QProcess child;
    child.setProcessEnvironment(env);
    child.setWorkingDirectory(dir);
    child.start("sh", {"-c", "echo $$; read go; exec env LD_PRELOAD=\"$VANDRI_TEST_PRELOAD\" date +%s"});
    ASSERT_TRUE(child.waitForStarted(kRunMs));
    ASSERT_TRUE(child.waitForReadyRead(kRunMs));
    const LeftSemaphore left(child.readLine().trimmed().toLongLong());
    ASSERT_TRUE(left.exists) << left.name;
    child.write("go\n");
    child.closeWriteChannel();
    ASSERT_TRUE(child.waitForFinished(kRunMs));
    EXPECT_EQ(child.readAllStandardError().toStdString(), "");
    EXPECT_EQ(child.exitCode(), 0);
    EXPECT_EQ(child.readAllStandardOutput().toStdString(), std::to_string(kFrozenTime) + "\n");
}

} // namespace
