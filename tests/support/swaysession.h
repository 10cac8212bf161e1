// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef VANDRI_TESTS_SUPPORT_SWAYSESSION_H
#define VANDRI_TESTS_SUPPORT_SWAYSESSION_H

#include "support/testsupport.h"

#include <QImage>
#include <QProcess>
#include <QRgb>
#include <QSize>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <sys/types.h>

namespace testsupport {

/// A headless sway compositor (pixman renderer, no input devices) with one
/// output, run as an ordinary user: nobody when this process is root, as
/// sway refuses root. Its home, runtime directory and config live in a
/// directory of their own.
class SwaySession
{
public:
    /// Starts sway in a new directory `dir` (its parent must be readable by
    /// that user) and waits until its one output runs at `outputSize`. With
    /// a `background` colour sway shows it through its own swaybg; without,
    /// sway starts no swaybg and shows its bare clear colour.
    SwaySession(const QString& dir, QSize outputSize, std::optional<QRgb> background);
    /// Stops sway. Its helpers (swaybg) end with their connection.
    ~SwaySession();
    /// Stops sway now (SIGTERM, SIGKILL after a grace period), as the end of
    /// the session does.
    void stop();
    SwaySession(const SwaySession&) = delete;
    SwaySession& operator=(const SwaySession&) = delete;

    /// Empty once sway runs with its output; else why it does not, in a line.
    QString failure() const { return why; }
    /// The output's name, e.g. HEADLESS-1.
    QString output() const { return outputName; }
    /// The session user's basic environment: HOME, PATH, XDG_RUNTIME_DIR.
    QStringList userEnvironment() const;
    /// What a client of the session needs: userEnvironment() and
    /// WAYLAND_DISPLAY. sway's IPC socket is swaySocket().
    QStringList clientEnvironment() const;
    /// SWAYSOCK=..., for swaymsg.
    QString swaySocket() const;

    /// Makes `path` the session user's, so the session's programs may write there.
    void handOver(const QString& path) const;
    /// Runs `program` as the session's user with exactly the environment
    /// `env` ("NAME=value"); kills it after timeoutMs.
    RunResult run(const QString& program, const QStringList& args, const QString& workDir,
                  const QStringList& env, int timeoutMs = 60000) const;
    /// Starts `program` as run() does, in `process`, without waiting for it.
    void startClient(QProcess& process, const QString& program, const QStringList& args, const QString& workDir,
                     const QStringList& env) const;
    /// The whole output as grim saves it; a null image when grim fails.
    QImage screenshot() const;
    /// Takes screenshots until `done` accepts one or timeoutMs has passed;
    /// returns the last one.
    QImage waitForScreen(const std::function<bool(const QImage&)>& done, int timeoutMs) const;

private:
    QStringList userCommand(const QStringList& env, const QString& program, const QStringList& args) const;
    bool writeConfig(QSize outputSize, std::optional<QRgb> background) const;
    void start();
    bool waitForSockets();
    bool waitForOutput(QSize outputSize);
    QString outputAt(QSize outputSize) const;
    QString logTail() const;

    QString root, home, runtime, shots;
    QString waylandName, ipcSocket, outputName, why;
    pid_t pid = -1;
};

} // namespace testsupport

#endif
