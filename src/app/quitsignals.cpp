#include "app/quitsignals.h"

#include <QCoreApplication>
#include <QThread>
#include <QTimer>

#include <cerrno>
#include <cstddef>

#include <fcntl.h>
#include <unistd.h>

namespace {
constexpr size_t kDrainBytes = 64;   // read at a time from the pipe
/// The pipe's write end for the handler, which can reach nothing else.
volatile sig_atomic_t g_writeEnd = -1;
}

std::unique_ptr<QuitSignals> QuitSignals::install()
{
    if (g_writeEnd >= 0)
        return nullptr;
    int ends[2];
    if (pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0)
        return nullptr;
    return std::unique_ptr<QuitSignals>(new QuitSignals(ends[0], ends[1]));
}

QuitSignals::QuitSignals(int readEnd, int writeEnd)
    : readEnd(readEnd), writeEnd(writeEnd), notifier(readEnd, QSocketNotifier::Read)
{
    QObject::connect(&notifier, &QSocketNotifier::activated, &notifier, [this] { endEventLoop(); });
    g_writeEnd = writeEnd;
    struct sigaction action {};
    action.sa_handler = &QuitSignals::handle;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, &previousTerm);
    sigaction(SIGHUP, &action, &previousHup);
}

QuitSignals::~QuitSignals()
{
    sigaction(SIGTERM, &previousTerm, nullptr);
    sigaction(SIGHUP, &previousHup, nullptr);
    g_writeEnd = -1;
    close(writeEnd);
    close(readEnd);
}

void QuitSignals::handle(int)
{
    const int savedErrno = errno;
    const char byte = 1;
    // A full pipe holds a request already.
    [[maybe_unused]] const ssize_t written = write(g_writeEnd, &byte, 1);
    errno = savedErrno;
}

void QuitSignals::endEventLoop()
{
    char bytes[kDrainBytes];
    while (read(readEnd, bytes, sizeof bytes) > 0) {
    }
    // exit() before exec() does nothing, and the request would be lost: it
    // waits for the loop.
    if (QThread::currentThread()->loopLevel() == 0) {
        QTimer::singleShot(0, &notifier, [this] { endEventLoop(); });
        return;
    }
    QCoreApplication::exit(0);
}
