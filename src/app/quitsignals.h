// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef VANDRI_APP_QUITSIGNALS_H
#define VANDRI_APP_QUITSIGNALS_H

#include <QSocketNotifier>

#include <csignal>
#include <functional>
#include <memory>

/// The signals a desktop run takes, bridged to the event loop: SIGTERM and
/// SIGHUP end the loop with status 0, so that exec() returns and the
/// destructors run on the GUI thread; SIGUSR1 asks for a new frame.
///
/// The handler only sets a flag and writes a byte into a pipe (both
/// async-signal-safe); a socket notifier reads it in the event loop. The
/// flags keep every request when the pipe is full. Ending the loop takes
/// effect once control is back in it: a signal that arrives while a frame
/// cycle processes events lets the cycle finish. (quit() would not do: Qt 6
/// asks the windows first, and the -kde window refuses to close.)
class QuitSignals
{
public:
    /// Catches SIGTERM, SIGHUP and SIGUSR1; `frameRequested` runs in the
    /// event loop for each SIGUSR1 (several at once may count as one). Null
    /// when the pipe cannot be made: SIGUSR1 is then ignored, and SIGTERM and
    /// SIGHUP keep their default action. One at a time.
    static std::unique_ptr<QuitSignals> install(std::function<void()> frameRequested);
    /// Gives the signals their previous actions back and closes the pipe.
    ~QuitSignals();
    QuitSignals(const QuitSignals&) = delete;
    QuitSignals& operator=(const QuitSignals&) = delete;

private:
    QuitSignals(int readEnd, int writeEnd, std::function<void()> frameRequested);
    static void handle(int signal);
    /// Reads what the handler wrote; ends the event loop (before the loop
    /// runs, once it runs) or passes a frame request on.
    void dispatch();
    void endEventLoop();

    int readEnd;
    int writeEnd;
    std::function<void()> frameRequested;
    QSocketNotifier notifier;
    struct sigaction previousTerm {};
    struct sigaction previousHup {};
    struct sigaction previousUsr1 {};
};

#endif
