// SPDX-License-Identifier: GPL-2.0-or-later
#include "app/instancelock.h"

#include <QStandardPaths>
#include <QUrl>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;
using Outcome = InstanceLock::Outcome;

/// How often a waiting start looks whether the lock has become free.
constexpr std::chrono::milliseconds kPollInterval{10};
constexpr int kPidTextBytes = 24;   // a decimal pid and a newline, with room to spare
const char* const kHeadlessKey = "headless";
/// Added to a failure before the lock is taken: the program goes on without it.
const char* const kNotEnded = "; a vandri running on this display is not ended.";

/// Closes the file it holds when it goes.
class FileHandle
{
public:
    explicit FileHandle(int fd) : fd(fd) {}
    ~FileHandle()
    {
        if (fd >= 0)
            close(fd);
    }
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;
    int get() const { return fd; }
    int release() { return std::exchange(fd, -1); }

private:
    int fd;
};

QByteArray describe(const QString& path, const char* what)
{
    return "Cannot " + QByteArray(what) + " the lock file " + path.toLocal8Bit() + ": " + std::strerror(errno);
}

/// The process id the file names, if it names one.
std::optional<pid_t> readPid(int fd)
{
    char text[kPidTextBytes] = {};
    const ssize_t n = pread(fd, text, sizeof text - 1, 0);
    if (n <= 0)
        return std::nullopt;
    char* end = nullptr;
    const long pid = std::strtol(text, &end, 10);
    if (end == text || (*end != '\n' && *end != '\0') || pid <= 0 || pid != static_cast<pid_t>(pid))
        return std::nullopt;
    return static_cast<pid_t>(pid);
}

/// Whether `pid` is another process of this user with `lockFile` open: only
/// such a process can be the holder of its lock.
bool holdsFile(pid_t pid, const struct stat& lockFile)
{
    if (pid == getpid())
        return false;
    const std::string proc = "/proc/" + std::to_string(pid);
    struct stat process {};
    if (stat(proc.c_str(), &process) != 0 || process.st_uid != geteuid())
        return false;
    const std::string fds = proc + "/fd/";
    const std::unique_ptr<DIR, int (*)(DIR*)> dir(opendir(fds.c_str()), closedir);
    if (!dir)
        return false;
    while (const dirent* entry = readdir(dir.get())) {
        struct stat target {};
        if (entry->d_name[0] != '.' && stat((fds + entry->d_name).c_str(), &target) == 0
            && target.st_dev == lockFile.st_dev && target.st_ino == lockFile.st_ino)
            return true;
    }
    return false;
}

/// The process id the file names, when /proc confirms that process as the
/// holder of the lock.
std::optional<pid_t> confirmedHolder(int fd, const struct stat& lockFile)
{
    const std::optional<pid_t> holder = readPid(fd);
    if (holder && holdsFile(*holder, lockFile))
        return holder;
    return std::nullopt;
}

QByteArray unidentifiedMessage(const QString& path, const char* what)
{
    return "The lock file " + path.toLocal8Bit() + " is held by a process that its process id does not "
           "name; nothing was " + what + ".";
}

QByteArray notEndedMessage(const QString& path, const std::vector<pid_t>& signalled,
                           std::chrono::milliseconds timeout)
{
    if (signalled.empty())
        return unidentifiedMessage(path, "ended");
    return "The vandri running on this display (process " + QByteArray::number(signalled.back())
           + ") has not ended within " + QByteArray::number(static_cast<long long>(timeout.count() / 1000))
           + " s.";
}

/// Polls until `fd` is locked here or `timeout` has passed; each holder the
/// file names and /proc confirms gets one SIGTERM.
InstanceLock::Result lockEndingHolder(int fd, const QString& path, std::chrono::milliseconds timeout)
{
    struct stat lockFile {};
    if (fstat(fd, &lockFile) != 0)
        return {Outcome::Unavailable, describe(path, "read")};
    const Clock::time_point deadline = Clock::now() + timeout;
    std::vector<pid_t> signalled;
    bool wasHeld = false;
    for (;;) {
        if (flock(fd, LOCK_EX | LOCK_NB) == 0)
            return {wasHeld ? Outcome::Ended : Outcome::NoneRunning, {}};
        if (errno != EWOULDBLOCK && errno != EINTR)
            return {Outcome::Unavailable, describe(path, "lock")};
        wasHeld = true;
        // The holder writes its id just after locking: until then the file
        // may still name an earlier holder, which holdsFile() rules out.
        const std::optional<pid_t> holder = confirmedHolder(fd, lockFile);
        if (holder && std::find(signalled.begin(), signalled.end(), *holder) == signalled.end()
            && kill(*holder, SIGTERM) == 0)
            signalled.push_back(*holder);
        if (Clock::now() >= deadline)
            return {Outcome::NotEnded, notEndedMessage(path, signalled, timeout)};
        std::this_thread::sleep_for(kPollInterval);
    }
}

/// Sends SIGUSR1 to the confirmed holder of `fd`'s lock; polls until there
/// is one, the lock is free or `timeout` has passed. A shared probe: two
/// requests at once do not see each other as the holder.
InstanceLock::Result signalHolder(int fd, const QString& path, std::chrono::milliseconds timeout)
{
    struct stat lockFile {};
    if (fstat(fd, &lockFile) != 0)
        return {Outcome::Unavailable, describe(path, "read")};
    const Clock::time_point deadline = Clock::now() + timeout;
    for (;;) {
        if (flock(fd, LOCK_SH | LOCK_NB) == 0)
            return {Outcome::NoneRunning, {}};
        if (errno != EWOULDBLOCK && errno != EINTR)
            return {Outcome::Unavailable, describe(path, "lock")};
        if (const std::optional<pid_t> holder = confirmedHolder(fd, lockFile); holder && kill(*holder, SIGUSR1) == 0)
            return {Outcome::Signalled, {}};
        if (Clock::now() >= deadline)
            return {Outcome::NotEnded, unidentifiedMessage(path, "signalled")};
        std::this_thread::sleep_for(kPollInterval);
    }
}

/// [protocol/][host]:display[.screen] as host:display; "unix" as protocol or
/// host is the local socket, as an empty host is. Anything else stays.
QByteArray normalisedX11Display(const QByteArray& display)
{
    const int colon = static_cast<int>(display.lastIndexOf(':'));
    if (colon < 0)
        return display;
    QByteArray host = display.left(colon);
    QByteArray protocol;
    if (const int slash = static_cast<int>(host.indexOf('/')); slash >= 0) {
        protocol = host.left(slash);
        host = host.mid(slash + 1);
    }
    if (host == "unix" || (protocol == "unix" && host.isEmpty()))
        host.clear();
    QByteArray number = display.mid(colon + 1);
    if (const int dot = static_cast<int>(number.indexOf('.')); dot >= 0)
        number.truncate(dot);
    return host + ':' + number;
}

} // namespace

QString InstanceLock::displayKey(const QByteArray& x11Display, const QByteArray& waylandDisplay)
{
    if (!x11Display.isEmpty())
        return QString::fromLocal8Bit(normalisedX11Display(x11Display));
    if (!waylandDisplay.isEmpty())
        return QString::fromLocal8Bit(waylandDisplay);
    return QString::fromLatin1(kHeadlessKey);
}

QString InstanceLock::lockPath(const QString& runtimeDir, const QString& key)
{
    if (runtimeDir.isEmpty())
        return QString();
    return runtimeDir + QStringLiteral("/vandri-") + QString::fromLatin1(QUrl::toPercentEncoding(key, ":"))
           + QStringLiteral(".lock");
}

QString InstanceLock::sessionLockPath()
{
    return lockPath(QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation),
                    displayKey(qgetenv("DISPLAY"), qgetenv("WAYLAND_DISPLAY")));
}

namespace {
/// Runs `use` on the lock file `path`, opened without creating it; closing
/// the file afterwards releases any lock `use` took on it. A missing file,
/// or no path, is NoneRunning.
InstanceLock::Result onExistingFile(const QString& path, const std::function<InstanceLock::Result(int)>& use)
{
    const FileHandle file(path.isEmpty() ? -1 : open(path.toLocal8Bit().constData(),
                                                     O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    if (file.get() < 0)
        return errno == ENOENT || path.isEmpty() ? InstanceLock::Result{Outcome::NoneRunning, {}}
                                                 : InstanceLock::Result{Outcome::Unavailable, describe(path, "open")};
    return use(file.get());
}
} // namespace

InstanceLock::Result InstanceLock::endRunning(const QString& path, std::chrono::milliseconds timeout)
{
    return onExistingFile(path, [&](int fd) { return lockEndingHolder(fd, path, timeout); });
}

InstanceLock::Result InstanceLock::requestFrame(const QString& path, std::chrono::milliseconds timeout)
{
    return onExistingFile(path, [&](int fd) { return signalHolder(fd, path, timeout); });
}

InstanceLock::InstanceLock(QString path) : path(std::move(path)) {}

InstanceLock::~InstanceLock()
{
    if (fd >= 0)
        close(fd);
}

InstanceLock::Result InstanceLock::takeOver(std::chrono::milliseconds timeout)
{
    if (path.isEmpty())
        return {Outcome::Unavailable, "Cannot find the user's runtime directory for the lock file."};
    FileHandle file(open(path.toLocal8Bit().constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (file.get() < 0)
        return {Outcome::Unavailable, describe(path, "open") + kNotEnded};
    Result locked = lockEndingHolder(file.get(), path, timeout);
    if (locked.outcome == Outcome::Unavailable)
        locked.message += kNotEnded;
    if (locked.outcome != Outcome::NoneRunning && locked.outcome != Outcome::Ended)
        return locked;
    fd = file.release();
    const QByteArray id = QByteArray::number(static_cast<long long>(getpid())) + '\n';
    if (ftruncate(fd, 0) != 0 || pwrite(fd, id.constData(), static_cast<size_t>(id.size()), 0) != id.size())
        return {Outcome::Unavailable, describe(path, "write")};
    return locked;
}
