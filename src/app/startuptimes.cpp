// SPDX-License-Identifier: GPL-2.0-or-later
#include "app/startuptimes.h"

#include <QByteArray>
#include <QFile>
#include <QtGlobal>

#include <cstdio>
#include <ctime>
#include <set>
#include <string>

namespace {
constexpr double kNanosecondsPerMillisecond = 1e6;
constexpr long long kNanosecondsPerSecond = 1000000000LL;

long long monotonicNs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * kNanosecondsPerSecond + now.tv_nsec;
}
} // namespace

void StartupTimes::mark(const char* phase)
{
    static const QByteArray origin = qgetenv("VANDRI_STARTUP_TIMES");
    if (origin.isEmpty())
        return;
    static std::set<std::string> marked;
    if (!marked.insert(phase).second)
        return;
    const double ms = static_cast<double>(monotonicNs() - origin.toLongLong()) / kNanosecondsPerMillisecond;
    std::fprintf(stderr, "startup: %s %.2f\n", phase, ms);
}

void StartupTimes::memory(const char* phase)
{
    if (qEnvironmentVariableIsEmpty("VANDRI_STARTUP_TIMES"))
        return;
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return;
    for (QByteArray line = status.readLine(); !line.isEmpty(); line = status.readLine()) {
        if (line.startsWith("RssAnon:"))
            std::fprintf(stderr, "memory: %s %lld\n", phase, line.mid(8).trimmed().split(' ').front().toLongLong());
    }
}
