// Start-up phases of the whole program: runs it many times, each run told the
// moment it was started (VANDRI_STARTUP_TIMES), and prints for every phase
// the median and the range of the milliseconds from that moment. Two kinds of
// run alternate, so that both see the same load of the machine:
//   with text     -dump -size 16,16 -nightmap       (default places and label)
//   without text  the same with -nomarkers -nolabel
// Usage: vandri_startup_times [RUNS] [PROGRAM]
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <map>
#include <string>
#include <vector>

namespace {

constexpr int kDefaultRuns = 30;
constexpr int kRunTimeoutMs = 30000;
constexpr long long kNanosecondsPerSecond = 1000000000LL;

long long monotonicNs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * kNanosecondsPerSecond + now.tv_nsec;
}

using Phases = std::map<std::string, std::vector<double>>;   // phase: ms of every run

/// One run; its phase lines go into `phases`, in the order they came.
void runOnce(const QString& program, const QStringList& args, const QString& dir, Phases& phases,
             std::vector<std::string>& order)
{
    QProcess p;
    p.setWorkingDirectory(dir);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("VANDRI_STARTUP_TIMES", QString::number(monotonicNs()));
    p.setProcessEnvironment(env);
    p.start(program, args);
    p.waitForFinished(kRunTimeoutMs);
    for (const QByteArray& line : p.readAllStandardError().split('\n')) {
        if (!line.startsWith("startup: "))
            continue;
        const QByteArray rest = line.mid(9);
        const qsizetype space = rest.lastIndexOf(' ');
        const std::string phase = rest.left(space).toStdString();
        if (std::find(order.begin(), order.end(), phase) == order.end())
            order.push_back(phase);
        phases[phase].push_back(rest.mid(space + 1).toDouble());
    }
}

void report(const char* title, const Phases& phases, const std::vector<std::string>& order)
{
    std::printf("%s\n", title);
    for (const std::string& phase : order) {
        std::vector<double> ms = phases.at(phase);
        std::sort(ms.begin(), ms.end());
        std::printf("  %-12s median %6.1f ms  range %6.1f - %6.1f  (%zu runs)\n", phase.c_str(), ms[ms.size() / 2],
                    ms.front(), ms.back(), ms.size());
    }
}

} // namespace

int main(int argc, char** argv)
{
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : kDefaultRuns;
    const QString program = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QStringLiteral(VANDRI_PROGRAM);
    QTemporaryDir dir;
    QFile::link(QStringLiteral(VANDRI_SOURCE_DIR "/maps"), dir.path() + "/maps");
    const QStringList base = {"-noconfig", "-dump", "-size", "16,16", "-nightmap", "-outfile", "out.bmp"};
    const QStringList withoutText = base + QStringList{"-nomarkers", "-nolabel"};
    Phases text, plain;
    std::vector<std::string> textOrder, plainOrder;
    for (int i = 0; i < runs; ++i) {
        runOnce(program, base, dir.path(), text, textOrder);
        runOnce(program, withoutText, dir.path(), plain, plainOrder);
    }
    report("with text (default places and label):", text, textOrder);
    report("without text (-nomarkers -nolabel):", plain, plainOrder);
    return 0;
}
