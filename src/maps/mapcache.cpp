// SPDX-License-Identifier: GPL-2.0-or-later
#include "maps/mapcache.h"

#include "common/atomicfile.h"
#include "common/cachedirectory.h"
#include "maps/maprowreader.h"
#include "maps/pyramidbuilder.h"
#include "maps/pyramidfile.h"
#include "maps/wholeimagereader.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <future>
#include <map>
#include <mutex>
#include <set>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// Keeps pyramid files made from maps in one directory and decides when they are built and removed.
// entryFor() derives a file name from the map's path, metadata and sampled content; open() looks
// that file up, and build() and convert() create it through buildOrJoin(), which lets one thread
// run buildFrom() while others wait for its result. buildFrom() frees space before writing and
// drops older versions only after success. Other processes may share the directory, so file locks
// and the process id in temporary names show what is still in use.
constexpr int kPathHashChars = 16;
const char* const kSuffix = ".pyramid";
const char* const kPartMarker = ".pyramid.part-";
constexpr qint64 kSecondsPerDay = 24 * 60 * 60;
constexpr qint64 kBytesPerKiB = 1024;

QByteArray hex(const QByteArray& bytes, int chars) { return bytes.toHex().left(chars); }

/// Whether a process of that id runs (the writer of a temporary file).
bool running(qint64 pid)
{
    // Signal 0 is not delivered; it only tests whether the process exists, and EPERM means it does
    // but belongs to another user. Zero and negative ids would address process groups, so they are
    // ruled out first; text that is no number also arrives here as 0.
    return pid > 0 && (::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM);
}

/// A pyramid in the cache, or a file being written there.
struct CachedFile {
    QString path;
    qint64 bytes;
    std::time_t usedAt;   // PyramidFile::lastUse, or when it was last written
    bool complete;        // a pyramid, not a temporary file
};

std::vector<CachedFile> cachedFiles(const QString& directory)
{
    std::vector<CachedFile> files;
    const QDir dir(directory);
    for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden)) {
        const bool complete = name.endsWith(QLatin1String(kSuffix));
        if (!complete && !name.contains(QLatin1String(kPartMarker)))
            continue;
        const QString path = dir.filePath(name);
        struct stat st{};
        // A file that vanished since the listing, perhaps removed by another process, is left out.
        if (::stat(QFile::encodeName(path).constData(), &st) == 0)
            files.push_back({path, static_cast<qint64>(st.st_size),
                             complete ? PyramidFile::lastUse(path) : st.st_mtim.tv_sec, complete});
    }
    return files;
}

/// Removes the pyramid at `path` unless a process has it open (its shared
/// lock); whether it is gone.
bool removeUnused(const QString& path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    // The exclusive lock fails at once while anyone holds a shared one, even this process through
    // another descriptor. It is taken before unlink and held until the close, so a pyramid in use
    // keeps its name.
    const bool removed = ::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::unlink(QFile::encodeName(path).constData()) == 0;
    ::close(fd);
    // The stamp goes only with its pyramid; one that stays keeps its time of last use.
    if (removed)
        QFile::remove(PyramidFile::stampPathOf(path));
    return removed;
}

/// Bytes as the messages give them: whole GiB or MiB where they are, else MB.
QByteArray describeBytes(qint64 bytes)
{
    constexpr qint64 kMiB = kBytesPerKiB * kBytesPerKiB, kGiB = kMiB * kBytesPerKiB;
    if (bytes >= kGiB && bytes % kGiB == 0)
        return QByteArray::number(bytes / kGiB) + " GiB";
    if (bytes >= kMiB && bytes % kMiB == 0)
        return QByteArray::number(bytes / kMiB) + " MiB";
    // Rounded up, so a small file never shows as 0: 1.5 MiB is given as 2 MB.
    return QByteArray::number((bytes + kMiB - 1) / kMiB) + " MB";
}
} // namespace

MapCache::MapCache(QString dir, qint64 budget)
    : directory(std::move(dir)), budgetBytes(budget)
{
}

QString MapCache::defaultDirectory()
{
    return CacheDirectory::path() + QStringLiteral("/maps");
}

std::optional<MapCache::Entry> MapCache::entryFor(const QString& source, bool clouds, QByteArray* error) const
{
    const QFileInfo info(source);
    // Symbolic links are resolved, so a map reached by several links has one pyramid. The result
    // is empty when the file does not exist.
    const QString canonical = info.canonicalFilePath();
    struct stat st{};
    QFile file(source);
    if (canonical.isEmpty() || ::stat(QFile::encodeName(canonical).constData(), &st) != 0
        || !file.open(QIODevice::ReadOnly)) {
        *error = file.errorString().toLocal8Bit();
        return std::nullopt;
    }
    QCryptographicHash identity(QCryptographicHash::Sha1);
    identity.addData(canonical.toUtf8());
    // The same file drawn as clouds and as a plain map gets two hashes, hence two pyramids that do
    // not replace each other.
    identity.addData(clouds ? QByteArrayView("\nclouds") : QByteArrayView("\nmap"));
    const QByteArray pathHash = identity.result();

    QCryptographicHash key(QCryptographicHash::Sha1);
    key.addData(pathHash);
    // The raw bytes are hashed, so the order and width of these fields are part of the key:
    // changing either makes every pyramid in the cache unfindable. With one type throughout there
    // is no padding.
    const qint64 fields[] = {static_cast<qint64>(st.st_size), static_cast<qint64>(st.st_mtim.tv_sec),
                             static_cast<qint64>(st.st_mtim.tv_nsec), static_cast<qint64>(st.st_dev),
                             static_cast<qint64>(st.st_ino)};
    key.addData(QByteArrayView(reinterpret_cast<const char*>(fields), sizeof fields));
    key.addData(file.read(kSampledBytes));
    // The second sample starts no earlier than the first one ended. A file of 100 KiB is read on
    // from 64 KiB, one of 1 MiB from 960 KiB, and one of 64 KiB or less was hashed whole above.
    if (st.st_size > kSampledBytes && file.seek(std::max<qint64>(kSampledBytes, st.st_size - kSampledBytes)))
        key.addData(file.read(kSampledBytes));

    Entry entry{source, clouds, QString(), key.result()};
    // 16 hex digits of the path hash, a dash and the 40 digits of the key; removeOthers() relies
    // on this layout.
    entry.path = QDir(directory).filePath(QString::fromLatin1(hex(pathHash, kPathHashChars) + "-"
                                                              + hex(entry.key, 2 * entry.key.size()) + kSuffix));
    return entry;
}

PyramidFile::Opened MapCache::open(const Entry& entry, int threads, const std::atomic<bool>* cancel)
{
    return PyramidFile::open(entry.path, entry.key, threads, cancel);
}

std::optional<PyramidBuilder::Failure> MapCache::build(const Entry& entry, qint64 maxWholeBytes, int threads,
                                          const std::atomic<bool>* cancel) const
{
    const auto open = [&] { return MapRowReader::open(entry.source, maxWholeBytes); };
    return buildOrJoin(entry, open, entry.clouds, threads, cancel);
}

std::optional<PyramidBuilder::Failure> MapCache::convert(const Entry& entry, const MapImage& read, int threads) const
{
    // The lambda refers to `read` without copying it, which holds because it is called only before
    // convert() returns. Clouds are passed as false whatever the entry says, since the cloud rule
    // has already been applied to these texels.
    const auto open = [&] { return MapRowReader::Opened{WholeImageReader::of(read), QByteArray(), false}; };
    return buildOrJoin(entry, open, false, threads, nullptr);
}

// One build of a pyramid at a time in a process: the day and the night map
// may be the same file, read on two threads at once.
std::optional<PyramidBuilder::Failure> MapCache::buildOrJoin(const Entry& entry, const OpenReader& open, bool clouds,
                                                               int threads, const std::atomic<bool>* cancel) const
{
    // Static, so that all MapCache objects of the process share the table; it is keyed by the
    // pyramid's path.
    static std::mutex mutex;
    static std::map<QString, std::shared_future<std::optional<PyramidBuilder::Failure>>> running;
    std::promise<std::optional<PyramidBuilder::Failure>> mine;
    std::unique_lock<std::mutex> lock(mutex);
    const auto found = running.find(entry.path);
    if (found != running.end()) {
        // The future is copied under the lock because the builder erases the table entry. Waiting
        // must happen unlocked, or the builder could never get the mutex to finish. The waiter
        // receives that build's result, failure included; its own `threads` and `cancel` play no
        // part.
        const std::shared_future<std::optional<PyramidBuilder::Failure>> theirs = found->second;
        lock.unlock();
        return theirs.get();
    }
    running.emplace(entry.path, mine.get_future().share());
    lock.unlock();
    const std::optional<PyramidBuilder::Failure> result = buildFrom(entry, open, clouds, threads, cancel);
    lock.lock();
    // Waiters hold their own copies of the future, so they still get the result set below. A
    // caller arriving after this starts a new build.
    running.erase(entry.path);
    lock.unlock();
    mine.set_value(result);
    return result;
}

std::optional<PyramidBuilder::Failure> MapCache::buildFrom(const Entry& entry, const OpenReader& open, bool clouds,
                                                           int threads, const std::atomic<bool>* cancel) const
{
    if (!QDir().mkpath(directory))
        return PyramidBuilder::Failure{"cannot create the cache directory " + QFile::encodeName(directory)};
    MapRowReader::Opened opened = open();
    if (!opened.reader)
        return PyramidBuilder::Failure{opened.error, opened.corrupt};
    std::unique_ptr<MapRowReader> reader = std::move(opened.reader);
    // The reader comes first because its size gives the bytes needed, and so a map that cannot be
    // read costs no other pyramid its place.
    makeRoom(PyramidFile::layoutFor(reader->size()).totalBytes, entry.path);
    PyramidBuilder::Job job;
    job.path = entry.path;
    job.key = entry.key;
    job.source = QFileInfo(entry.source).absoluteFilePath();
    job.clouds = clouds;
    job.cancel = cancel;
    job.threads = threads;
    if (std::optional<PyramidBuilder::Failure> failed = PyramidBuilder::build(*reader, job))
        return failed;
    // Reached only after a successful build, so a failed one leaves the earlier pyramids of the
    // map alone.
    removeOthers(entry);
    return std::nullopt;
}

// The pyramids of earlier versions of the same map file, and temporary
// files whose writer has ended (a build cut off by the end of its program).
void MapCache::removeOthers(const Entry& kept) const
{
    // The 16 hash digits and the dash, which all versions of one map share whatever their key.
    const QString prefix = QFileInfo(kept.path).fileName().left(kPathHashChars + 1);
    const QDir dir(directory);
    for (const QString& name : dir.entryList({prefix + QStringLiteral("*")}, QDir::Files)) {
        if (dir.filePath(name) == kept.path || dir.filePath(name) == PyramidFile::stampPathOf(kept.path))
            continue;
        // The writer's process id stands between the marker and the next dash: "part-1234-x" gives
        // 1234. For a name without the marker, part is -1 and the text taken as the writer is
        // meaningless, so part is tested before it is used.
        const qsizetype part = name.indexOf(QLatin1String(kPartMarker));
        const QString writer = name.mid(part + static_cast<qsizetype>(std::strlen(kPartMarker))).section(QLatin1Char('-'), 0, 0);
        if (part >= 0 && running(writer.toLongLong()))
            continue;
        QFile::remove(dir.filePath(name));
    }
}

// The budget is kept where the cache grows, when a pyramid is built: at
// start-up the pyramids this run will open are not known yet, and removing
// one of them would only build it again.
void MapCache::trim(std::time_t now) const
{
    for (const CachedFile& file : cachedFiles(directory)) {
        // Temporary files are passed over here; a pyramid used exactly kUnusedDays ago stays.
        if (file.complete && now - file.usedAt > kUnusedDays * kSecondsPerDay)
            removeUnused(file.path);
    }
    const QDir dir(directory);
    // The stamp path of an empty name is the bare suffix. This and the chopped() below hold only
    // as long as stampPathOf() appends to the pyramid's path.
    const QString stampOfNothing = PyramidFile::stampPathOf(QString());
    for (const QString& name : dir.entryList({QStringLiteral("*") + stampOfNothing}, QDir::Files)) {
        if (!QFile::exists(dir.filePath(name.chopped(stampOfNothing.size()))))
            QFile::remove(dir.filePath(name));
    }
    // A stamp's temporary file left by a program that ended while writing
    // it (a writer takes well under a day).
    const QString stampPattern = QStringLiteral(".*") + QRegularExpression::escape(stampOfNothing);
    for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden)) {
        const QFileInfo info(dir.filePath(name));
        if (AtomicFile::isTemporaryName(name, stampPattern) && now - info.lastModified().toSecsSinceEpoch() > kSecondsPerDay)
            QFile::remove(info.filePath());
    }
}

void MapCache::trimAtStart() const
{
    static std::mutex mutex;
    static std::set<QString> trimmed;
    std::lock_guard<std::mutex> lock(mutex);
    // insert() reports true only the first time, and cleanPath() makes "maps/" and "maps" count as
    // one directory. The lock is held during trim(), so a second thread arriving meanwhile waits
    // until the cleaning is done.
    if (trimmed.insert(QDir::cleanPath(directory)).second)
        trim(std::time(nullptr));
}

void MapCache::makeRoom(qint64 incomingBytes, const QString& keep) const
{
    std::vector<CachedFile> files = cachedFiles(directory);
    // Starting from the incoming bytes makes the loop aim at the size after the build: 7 GiB held
    // and 2 GiB to come against a budget of 8 GiB means at least 1 GiB must go.
    qint64 total = incomingBytes;
    for (const CachedFile& file : files)
        total += file.bytes;
    std::sort(files.begin(), files.end(), [](const CachedFile& a, const CachedFile& b) { return a.usedAt < b.usedAt; });
    for (const CachedFile& file : files) {
        if (total <= budgetBytes)
            return;
        // Temporary files and `keep` count towards the total but are not removed. With these or
        // locked pyramids the loop can end above the budget, and the build goes ahead all the
        // same.
        if (!file.complete || file.path == keep)
            continue;
        // Read before the removal, since the name of the map comes from the pyramid itself; the
        // file name stands in when there is none.
        const QString source = PyramidFile::sourceOf(file.path).value_or(QFileInfo(file.path).fileName());
        if (!removeUnused(file.path))
            continue;
        // Only a pyramid really removed lowers the total; one in use makes the loop go on to the
        // next oldest.
        total -= file.bytes;
        const QByteArray used = QDateTime::fromSecsSinceEpoch(file.usedAt).toString(Qt::ISODate).left(10).toLatin1();
        std::fprintf(stderr, "Map cache %s: removed the pyramid of \"%s\" (%s, last used %s) to stay within %s.\n",
                     QFile::encodeName(directory).constData(), QFile::encodeName(source).constData(),
                     describeBytes(file.bytes).constData(), used.constData(), describeBytes(budgetBytes).constData());
    }
}
