// SPDX-License-Identifier: GPL-2.0-or-later
// The whole program, timed from outside: runs it many times and prints, for
// every kind of run, the median and the range of the wall time to its end,
// of its CPU time (user and system, all threads), its peak resident memory
// (max RSS, mapped files included), and of each start-up phase and memory
// figure it reports when it is told the moment it was started
// (VANDRI_STARTUP_TIMES, CLOCK_MONOTONIC nanoseconds). The kinds of run alternate, so that all see
// the same load of the machine. Runs in a temporary directory whose ./maps
// is the project's maps.
//
//   vandri_process_times [-n RUNS] [-p PROGRAM] [-- ARGS ...] [-- ARGS ...] ...
//
// Within a kind, --program=PATH runs another program for it (another build,
// to compare two alternated in one run) and --env=NAME=VALUE adds to its
// environment; both are left out of the program's arguments.
//
// Without kinds of run: -dump -size 1920,1080 -nightmap with the default places
// and label, and the same with -nomarkers -nolabel (start-up without text).
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

constexpr int kDefaultRuns = 30;
constexpr long long kNanosecondsPerSecond = 1000000000LL;
constexpr double kNanosecondsPerMillisecond = 1e6;
constexpr double kMillisecondsPerSecond = 1e3;
constexpr double kMicrosecondsPerMillisecond = 1e3;
constexpr double kKilobytesPerMB = 1024.0;

long long monotonicNs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * kNanosecondsPerSecond + now.tv_nsec;
}

double cpuMs(const rusage& usage)
{
    const auto ms = [](const timeval& t) {
        return static_cast<double>(t.tv_sec) * kMillisecondsPerSecond
               + static_cast<double>(t.tv_usec) / kMicrosecondsPerMillisecond;
    };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}

/// One kind of run: its arguments and what each run measured.
struct Kind {
    std::vector<std::string> args;
    std::string program;                             // empty: the one of -p
    std::vector<std::string> env;                    // added to the environment
    std::vector<std::string> order;                  // phases as they came
    std::map<std::string, std::vector<double>> ms;   // name: one value a run
    void add(const std::string& name, double value)
    {
        if (std::find(order.begin(), order.end(), name) == order.end())
            order.push_back(name);
        ms[name].push_back(value);
    }
};

void runOnce(const std::string& defaultProgram, Kind& kind, const std::string& dir)
{
    const std::string& program = kind.program.empty() ? defaultProgram : kind.program;
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
        env.emplace_back(*e);
    env.insert(env.end(), kind.env.begin(), kind.env.end());
    const std::string errFile = dir + "/stderr.txt";
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&files, STDERR_FILENO, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::vector<std::string> argv = {program};
    argv.insert(argv.end(), kind.args.begin(), kind.args.end());
    std::vector<char*> argp;
    for (std::string& a : argv)
        argp.push_back(a.data());
    argp.push_back(nullptr);

    const long long start = monotonicNs();
    env.push_back("VANDRI_STARTUP_TIMES=" + std::to_string(start));
    std::vector<char*> envp;
    for (std::string& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawn(&pid, program.c_str(), &files, nullptr, argp.data(), envp.data()) != 0) {
        std::perror(program.c_str());
        std::exit(1);
    }
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    const double wallMs = static_cast<double>(monotonicNs() - start) / kNanosecondsPerMillisecond;
    posix_spawn_file_actions_destroy(&files);

    std::ifstream err(errFile);
    for (std::string line; std::getline(err, line);) {
        if (line.rfind("memory: ", 0) == 0) {   // "memory: PHASE KB" of memory not backed by files
            const std::string rest = line.substr(8);
            const size_t space = rest.rfind(' ');
            kind.add("anon " + rest.substr(0, space) + " MB", std::atof(rest.c_str() + space + 1) / kKilobytesPerMB);
            continue;
        }
        if (line.rfind("startup: ", 0) != 0)
            continue;
        const std::string rest = line.substr(9);
        const size_t space = rest.rfind(' ');
        kind.add(rest.substr(0, space), std::atof(rest.c_str() + space + 1));
    }
    kind.add("end", wallMs);
    kind.add("CPU time", cpuMs(usage));
    kind.add("max RSS MB", static_cast<double>(usage.ru_maxrss) / kKilobytesPerMB);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        std::fprintf(stderr, "a run ended with status %d\n", WIFEXITED(status) ? WEXITSTATUS(status) : -1);
}

void report(const Kind& kind)
{
    std::string title = kind.program.empty() ? "" : kind.program + ": ";
    for (const std::string& e : kind.env)
        title += e + " ";
    for (const std::string& a : kind.args)
        title += (a.find(' ') != std::string::npos ? "'" + a + "'" : a) + " ";
    std::printf("%s\n", title.c_str());
    for (const std::string& name : kind.order) {
        std::vector<double> ms = kind.ms.at(name);
        std::sort(ms.begin(), ms.end());
        const bool megabytes = name.size() > 3 && name.compare(name.size() - 3, 3, " MB") == 0;
        const std::string label = megabytes ? name.substr(0, name.size() - 3) : name;
        const char* unit = megabytes ? "MB" : "ms";
        std::printf("  %-12s median %7.1f %s  range %7.1f - %7.1f  (%zu runs)\n", label.c_str(), ms[ms.size() / 2], unit,
                    ms.front(), ms.back(), ms.size());
    }
}

} // namespace

int main(int argc, char** argv)
{
    int runs = kDefaultRuns;
    std::string program = VANDRI_PROGRAM;
    std::vector<Kind> kinds;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "-n") == 0 && i + 1 < argc)
            runs = std::max(1, std::atoi(argv[++i]));
        else if (std::strcmp(argv[i], "-p") == 0 && i + 1 < argc)
            program = argv[++i];
        else if (std::strcmp(argv[i], "--") == 0)
            kinds.emplace_back();
        else if (!kinds.empty() && std::strncmp(argv[i], "--program=", 10) == 0)
            kinds.back().program = argv[i] + 10;
        else if (!kinds.empty() && std::strncmp(argv[i], "--env=", 6) == 0)
            kinds.back().env.emplace_back(argv[i] + 6);
        else if (!kinds.empty())
            kinds.back().args.emplace_back(argv[i]);
    }
    if (kinds.empty()) {
        const std::vector<std::string> base = {"-noconfig", "-dump", "-size", "1920,1080", "-nightmap",
                                                 "-outfile", "out.bmp"};
        kinds.push_back({base, {}, {}, {}, {}});
        kinds.push_back({base, {}, {}, {}, {}});
        kinds.back().args.insert(kinds.back().args.end(), {"-nomarkers", "-nolabel"});
    }
    char pattern[] = "/tmp/vandri-times-XXXXXX";
    const std::string dir = mkdtemp(pattern);
    const std::string maps = dir + "/maps";
    if (symlink(VANDRI_SOURCE_DIR "/maps", maps.c_str()) != 0 || chdir(dir.c_str()) != 0) {
        std::perror(dir.c_str());
        return 1;
    }
    char cpu[256] = "";
    if (FILE* info = popen("lscpu | sed -n 's/^Model name: *//p'", "r")) {
        if (!std::fgets(cpu, sizeof cpu, info))
            cpu[0] = '\0';
        pclose(info);
    }
    std::printf("%ld cores online, %s", sysconf(_SC_NPROCESSORS_ONLN), cpu);
    for (int r = 0; r < runs; ++r)
        for (Kind& kind : kinds)
            runOnce(program, kind, dir);
    for (const Kind& kind : kinds)
        report(kind);
    std::system(("rm -rf '" + dir + "'").c_str());
    return 0;
}
