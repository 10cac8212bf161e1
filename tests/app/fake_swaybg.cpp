// SPDX-License-Identifier: GPL-2.0-or-later
// Stands in for swaybg. Appends "swaybg PID", its arguments and "--" to the
// file named by VANDRI_FAKE_SWAYBG_LOG; once the file named by
// VANDRI_FAKE_SWAYBG_RELEASE exists (the test creates it after the program
// that started it has ended), writes a log line to its standard output and
// error, as the real one does, and records "survived PID". Then it shows its
// picture until SIGTERM, which it records as "ended PID".
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr unsigned kPollUs = 20000;
constexpr int kMaxWaitPolls = 3000;   // 60 s, then it ends by itself

volatile std::sig_atomic_t terminated = 0;

void record(const std::string& text)
{
    const char* log = std::getenv("VANDRI_FAKE_SWAYBG_LOG");
    const int fd = log ? open(log, O_WRONLY | O_APPEND | O_CREAT, 0644) : -1;
    if (fd < 0)
        return;
    const ssize_t written = write(fd, text.data(), text.size());
    (void)written;
    close(fd);
}

bool exists(const char* path)
{
    struct stat st;
    return path && stat(path, &st) == 0;
}

} // namespace

int main(int argc, char** argv)
{
    std::signal(SIGTERM, [](int) { terminated = 1; });
    const std::string pid = std::to_string(getpid());
    std::string call = "swaybg " + pid + "\n";
    for (int i = 1; i < argc; ++i)
        call += std::string("[") + argv[i] + "]\n";
    record(call + "--\n");

    const char* release = std::getenv("VANDRI_FAKE_SWAYBG_RELEASE");
    int polls = 0;
    while (!terminated && !exists(release) && polls++ < kMaxWaitPolls)
        usleep(kPollUs);
    if (!terminated && exists(release)) {
        std::printf("[swaybg] loaded the image\n");
        std::fflush(stdout);
        std::fprintf(stderr, "[swaybg] a warning\n");
        record("survived " + pid + "\n");
    }
    while (!terminated && polls++ < kMaxWaitPolls)
        usleep(kPollUs);
    if (terminated)
        record("ended " + pid + "\n");
    return 0;
}
