// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef VANDRI_APP_INSTANCELOCK_H
#define VANDRI_APP_INSTANCELOCK_H

#include <QByteArray>
#include <QString>

#include <chrono>

/// One program a display: the lock file vandri-DISPLAY.lock in the user's
/// runtime directory, locked with flock(2) for as long as the program runs,
/// with the program's process id inside.
///
/// The lock says whether an instance runs; the id only names it, and it is
/// believed only while the lock is held and /proc shows a process of this
/// user that has the file open, so a stale file or an id that has been
/// reused is never signalled. The file is not removed at the end: a start
/// waiting on the removed file would lock it while a later start locks a new
/// one under the same name.
class InstanceLock
{
public:
    /// How long a start or -quit waits for the running instance to end: a
    /// frame cycle in progress is finished first, on a slow machine too.
    static constexpr std::chrono::milliseconds kEndTimeout{30000};
    /// How long -refresh waits for an instance that has just taken the lock
    /// to write its process id.
    static constexpr std::chrono::milliseconds kRequestTimeout{5000};

    /// What ending the running instance came to.
    enum class Outcome {
        NoneRunning,   ///< the lock was free
        Ended,         ///< the instance that held it has ended
        Signalled,     ///< the instance that holds it has been asked for a frame
        NotEnded,      ///< it holds the lock after the time-out, or cannot be identified
        Unavailable,   ///< the lock file cannot be opened, locked or written
    };
    struct Result {
        Outcome outcome = Outcome::NoneRunning;
        QByteArray message;   ///< one line for NotEnded and Unavailable, else empty
    };

    /// The display a session draws on, as a key: the X display `x11Display`
    /// normalised (":0", ":0.0", "unix:0" and "unix/:0" are ":0"; a host
    /// stays, "tcp/host:0" is "host:0"), else `waylandDisplay`, else
    /// "headless".
    static QString displayKey(const QByteArray& x11Display, const QByteArray& waylandDisplay);
    /// runtimeDir/vandri-KEY.lock, with the characters of the key other than
    /// letters, digits and "-._~:" percent-encoded (a Wayland socket may be a
    /// path). Empty when runtimeDir is.
    static QString lockPath(const QString& runtimeDir, const QString& key);
    /// The lock file of this process's display (DISPLAY, WAYLAND_DISPLAY) in
    /// the user's runtime directory (XDG_RUNTIME_DIR, or the toolkit's
    /// fallback when it is unset or unusable).
    static QString sessionLockPath();

    /// Ends the instance holding the lock of `path` without taking the lock
    /// (-quit): SIGTERM to it, then waits up to `timeout` for the lock to be
    /// free. A missing file is NoneRunning.
    static Result endRunning(const QString& path, std::chrono::milliseconds timeout = kEndTimeout);

    /// Asks the instance holding the lock of `path` for a new frame without
    /// taking the lock (-refresh): SIGUSR1 to it, once /proc confirms it
    /// (waiting up to `timeout` for one that has just started). A missing
    /// file or a free lock is NoneRunning; a holder that cannot be
    /// identified in time is NotEnded.
    static Result requestFrame(const QString& path, std::chrono::milliseconds timeout = kRequestTimeout);

    /// A lock on `path`, not taken yet.
    explicit InstanceLock(QString path);
    /// Releases the lock, if taken.
    ~InstanceLock();
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    /// Takes the lock, creating the file, after ending the instance that
    /// holds it as endRunning() does, and writes this process's id into it.
    /// The lock is held after NoneRunning and Ended, and after an
    /// Unavailable that only failed to write the id.
    Result takeOver(std::chrono::milliseconds timeout = kEndTimeout);

    /// Whether this object holds the lock.
    bool held() const { return fd >= 0; }

private:
    QString path;
    int fd = -1;   ///< the locked file; -1 while not held
};

#endif
