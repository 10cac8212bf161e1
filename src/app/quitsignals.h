#ifndef VANDRI_APP_QUITSIGNALS_H
#define VANDRI_APP_QUITSIGNALS_H

#include <QSocketNotifier>

#include <csignal>
#include <memory>

/// SIGTERM and SIGHUP end the event loop with status 0, so that exec()
/// returns and the destructors run on the GUI thread.
///
/// The handler only writes a byte into a pipe (async-signal-safe); a socket
/// notifier reads it in the event loop and calls QCoreApplication::exit(0).
/// That ends the loop once control is back in it: a signal that arrives while
/// a frame cycle processes events lets the cycle finish. (quit() would not
/// do: Qt 6 asks the windows first, and the -kde window refuses to close.)
class QuitSignals
{
public:
    /// Catches SIGTERM and SIGHUP; null when the pipe cannot be made (the
    /// signals then keep their default action). One at a time.
    static std::unique_ptr<QuitSignals> install();
    /// Gives the signals their previous actions back and closes the pipe.
    ~QuitSignals();
    QuitSignals(const QuitSignals&) = delete;
    QuitSignals& operator=(const QuitSignals&) = delete;

private:
    QuitSignals(int readEnd, int writeEnd);
    static void handle(int signal);
    /// Reads what the handler wrote and ends the event loop; before the loop
    /// runs, once it runs.
    void endEventLoop();

    int readEnd;
    int writeEnd;
    QSocketNotifier notifier;
    struct sigaction previousTerm {};
    struct sigaction previousHup {};
};

#endif
