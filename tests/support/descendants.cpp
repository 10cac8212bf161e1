// SPDX-License-Identifier: GPL-2.0-or-later
#include "support/descendants.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>

#include <csignal>
#include <map>

#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace testsupport {

namespace {

constexpr int kGraceMs = 5000;       // for SIGTERM, before SIGKILL
constexpr int kGiveUpMs = 20000;
constexpr int kPollMs = 20;

struct ProcessInfo {
    pid_t parent = 0;
    bool zombie = false;
};

// /proc/PID/stat: "pid (comm) state ppid ..."; comm may hold blanks and
// parentheses, so the fields are read after its last ')'.
std::map<pid_t, ProcessInfo> allProcesses()
{
    std::map<pid_t, ProcessInfo> all;
    const QStringList pids = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& name : pids) {
        bool numeric = false;
        const pid_t pid = name.toInt(&numeric);
        QFile stat(QStringLiteral("/proc/") + name + QStringLiteral("/stat"));
        if (!numeric || !stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray text = stat.readAll();
        const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
        if (fields.size() < 2)
            continue;
        all[pid] = ProcessInfo {static_cast<pid_t>(fields[1].toInt()), fields[0] == "Z"};
    }
    return all;
}

std::vector<pid_t> below(const std::map<pid_t, ProcessInfo>& all)
{
    std::vector<pid_t> found {getpid()};
    for (std::size_t i = 0; i < found.size(); ++i)
        for (const auto& [pid, info] : all)
            if (info.parent == found[i])
                found.push_back(pid);
    found.erase(found.begin());
    return found;
}

} // namespace

void adoptOrphans() { prctl(PR_SET_CHILD_SUBREAPER, 1); }

std::vector<pid_t> descendants() { return below(allProcesses()); }

std::vector<pid_t> runningDescendants()
{
    const std::map<pid_t, ProcessInfo> all = allProcesses();
    std::vector<pid_t> running;
    for (pid_t pid : below(all))
        if (!all.at(pid).zombie)
            running.push_back(pid);
    return running;
}

void endDescendants()
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < kGiveUpMs) {
        const std::map<pid_t, ProcessInfo> all = allProcesses();
        const std::vector<pid_t> pids = below(all);
        if (pids.empty())
            return;
        const int signal = t.elapsed() < kGraceMs ? SIGTERM : SIGKILL;
        for (pid_t pid : pids) {
            const ProcessInfo& info = all.at(pid);
            if (!info.zombie)
                kill(pid, signal);
            if (info.parent == getpid())
                waitpid(pid, nullptr, WNOHANG);
        }
        QThread::msleep(kPollMs);
    }
}

} // namespace testsupport
