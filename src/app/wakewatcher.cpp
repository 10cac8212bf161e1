// SPDX-License-Identifier: GPL-2.0-or-later
#include "app/wakewatcher.h"

#include <QDBusConnection>

#include <cerrno>
#include <cstdint>
#include <ctime>

#include <sys/timerfd.h>
#include <unistd.h>

namespace {

// The timer only waits to be cancelled: it expires a year ahead (then it is
// armed again), near enough that a faked clock's offset cannot overflow it.
constexpr std::time_t kArmAheadS = 365L * 24 * 3600;

const char* const kLogindService = "org.freedesktop.login1";
const char* const kLogindPath = "/org/freedesktop/login1";
const char* const kLogindInterface = "org.freedesktop.login1.Manager";
const char* const kTimedateService = "org.freedesktop.timedate1";
const char* const kTimedatePath = "/org/freedesktop/timedate1";
const char* const kPropertiesInterface = "org.freedesktop.DBus.Properties";
const char* const kTimezoneProperty = "Timezone";

} // namespace

WakeWatcher::WakeWatcher()
{
    clockTimer = timerfd_create(CLOCK_REALTIME, TFD_NONBLOCK | TFD_CLOEXEC);
    if (clockTimer >= 0 && !armClockTimer()) {
        close(clockTimer);
        clockTimer = -1;
    }
    if (clockTimer >= 0) {
        clockNotifier = std::make_unique<QSocketNotifier>(clockTimer, QSocketNotifier::Read);
        connect(clockNotifier.get(), &QSocketNotifier::activated, this, &WakeWatcher::readClockTimer);
    }
    subscribeToSystemBus();
}

WakeWatcher::~WakeWatcher()
{
    clockNotifier.reset();
    if (clockTimer >= 0)
        close(clockTimer);
}

bool WakeWatcher::armClockTimer()
{
    struct timespec now {};
    clock_gettime(CLOCK_REALTIME, &now);
    struct itimerspec ahead {};
    ahead.it_value.tv_sec = now.tv_sec + kArmAheadS;
    return timerfd_settime(clockTimer, TFD_TIMER_ABSTIME | TFD_TIMER_CANCEL_ON_SET, &ahead, nullptr) == 0;
}

// ECANCELED: the clock was set (or the machine resumed). A count: the year
// ahead has passed. Either way the timer waits again.
void WakeWatcher::readClockTimer()
{
    std::uint64_t expirations = 0;
    const ssize_t n = read(clockTimer, &expirations, sizeof expirations);
    if (n < 0 && errno == EAGAIN)
        return;
    const bool stepped = n < 0 && errno == ECANCELED;
    if (!armClockTimer()) {
        clockNotifier.reset();   // a timer that cannot wait again would wake the loop for ever
        close(clockTimer);
        clockTimer = -1;
    }
    if (stepped)
        emit timeChanged();
}

// Signals of a well-known name reach the subscriber whenever its owner
// sends them, also when the service starts later (timedated is started on
// demand).
void WakeWatcher::subscribeToSystemBus()
{
    QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.isConnected())
        return;
    onSystemBus = bus.connect(QString::fromLatin1(kLogindService), QString::fromLatin1(kLogindPath),
                              QString::fromLatin1(kLogindInterface), QStringLiteral("PrepareForSleep"), this,
                              SLOT(prepareForSleep(bool)));
    bus.connect(QString::fromLatin1(kTimedateService), QString::fromLatin1(kTimedatePath),
                QString::fromLatin1(kPropertiesInterface), QStringLiteral("PropertiesChanged"), this,
                SLOT(timedateChanged(QString, QVariantMap, QStringList)));
}

void WakeWatcher::prepareForSleep(bool goingToSleep)
{
    if (!goingToSleep)
        emit timeChanged();
}

void WakeWatcher::timedateChanged(const QString& interface, const QVariantMap& changed,
                                  const QStringList& invalidated)
{
    const QString zone = QString::fromLatin1(kTimezoneProperty);
    if (interface == QLatin1String(kTimedateService) && (changed.contains(zone) || invalidated.contains(zone)))
        emit timeChanged();
}
