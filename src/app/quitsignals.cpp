// SPDX-License-Identifier: GPL-2.0-or-later
#include "app/quitsignals.h"

#include <QCoreApplication>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <utility>

#include <fcntl.h>
#include <unistd.h>

namespace {
constexpr size_t kDrainBytes = 64;   // read at a time from the pipe
/// The pipe's write end for the handler, which can reach nothing else.
volatile sig_atomic_t g_writeEnd = -1;
/// What the handler has been asked for since the pipe was last read; the
/// handler may run on any thread.
std::atomic<bool> g_quitRequested{false};
std::atomic<bool> g_frameRequested{false};
static_assert(std::atomic<bool>::is_always_lock_free, "the signal handler needs lock-free flags");
}

std::unique_ptr<QuitSignals> QuitSignals::install(std::function<void()> frameRequested)
{
    if (g_writeEnd >= 0)
        return nullptr;
    int ends[2];
    if (pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) {
        // A frame request must never end the program.
        std::signal(SIGUSR1, SIG_IGN);
        return nullptr;
    }
    return std::unique_ptr<QuitSignals>(new QuitSignals(ends[0], ends[1], std::move(frameRequested)));
}

QuitSignals::QuitSignals(int readEnd, int writeEnd, std::function<void()> frameRequested)
    : readEnd(readEnd), writeEnd(writeEnd), frameRequested(std::move(frameRequested)),
      notifier(readEnd, QSocketNotifier::Read)
{
    QObject::connect(&notifier, &QSocketNotifier::activated, &notifier, [this] { dispatch(); });
    g_writeEnd = writeEnd;
    struct sigaction action {};
    action.sa_handler = &QuitSignals::handle;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, &previousTerm);
    sigaction(SIGHUP, &action, &previousHup);
    sigaction(SIGUSR1, &action, &previousUsr1);
}

QuitSignals::~QuitSignals()
{
    sigaction(SIGTERM, &previousTerm, nullptr);
    sigaction(SIGHUP, &previousHup, nullptr);
    sigaction(SIGUSR1, &previousUsr1, nullptr);
    g_writeEnd = -1;
    g_quitRequested = false;
    g_frameRequested = false;
    close(writeEnd);
    close(readEnd);
}

void QuitSignals::handle(int signal)
{
    const int savedErrno = errno;
    if (signal == SIGUSR1)
        g_frameRequested = true;
    else
        g_quitRequested = true;
    const char byte = 1;
    // A full pipe holds a wake-up already; the flag keeps the request.
    [[maybe_unused]] const ssize_t written = write(g_writeEnd, &byte, 1);
    errno = savedErrno;
}

void QuitSignals::dispatch()
{
    char bytes[kDrainBytes];
    while (read(readEnd, bytes, sizeof bytes) > 0) {
    }
    if (g_quitRequested) {
        endEventLoop();
        return;
    }
    if (g_frameRequested.exchange(false))
        frameRequested();
}

void QuitSignals::endEventLoop()
{
    // exit() before exec() does nothing, and the request would be lost: it
    // waits for the loop.
    if (QThread::currentThread()->loopLevel() == 0) {
        QTimer::singleShot(0, &notifier, [this] { endEventLoop(); });
        return;
    }
    QCoreApplication::exit(0);
}
