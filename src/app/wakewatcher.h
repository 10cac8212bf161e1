// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef VANDRI_APP_WAKEWATCHER_H
#define VANDRI_APP_WAKEWATCHER_H

#include <QObject>
#include <QSocketNotifier>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <memory>

/// Tells when the wall clock or the time zone has changed under the program:
/// a resume after sleep, a step of the clock (NTP, a user), a new time zone.
/// Everything waits in the event loop; nothing polls.
///
/// - A timerfd on CLOCK_REALTIME armed far ahead with TFD_TIMER_CANCEL_ON_SET:
///   the kernel cancels it whenever the clock is set, and on resume.
/// - logind's PrepareForSleep(false) on the system bus
///   (org.freedesktop.login1.Manager).
/// - timedated's PropertiesChanged of Timezone (org.freedesktop.timedate1).
/// Without a system bus the timerfd alone still sees resumes and steps.
class WakeWatcher : public QObject
{
    Q_OBJECT

public:
    /// Starts watching: arms the timer and subscribes to the system bus's
    /// signals where there is one.
    WakeWatcher();
    ~WakeWatcher() override;
    WakeWatcher(const WakeWatcher&) = delete;
    WakeWatcher& operator=(const WakeWatcher&) = delete;

    /// Whether resumes and clock steps are seen at all (the timer could be
    /// armed, or the system bus answers).
    bool watchesClock() const { return clockTimer >= 0 || onSystemBus; }

signals:
    /// The machine has resumed, the clock was stepped or the time zone has
    /// changed: the frame shown is no longer the frame of this moment.
    void timeChanged();

private slots:
    void prepareForSleep(bool goingToSleep);
    void timedateChanged(const QString& interface, const QVariantMap& changed, const QStringList& invalidated);

private:
    /// Arms the timer again; the cancellation stays until it is re-armed.
    bool armClockTimer();
    void readClockTimer();
    void subscribeToSystemBus();

    int clockTimer = -1;   ///< the timerfd; -1 without one
    std::unique_ptr<QSocketNotifier> clockNotifier;
    bool onSystemBus = false;
};

#endif
