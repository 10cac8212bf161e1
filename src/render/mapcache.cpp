#include "render/mapcache.h"

#include "common/cachedirectory.h"
#include "render/maprowreader.h"
#include "render/pyramidbuilder.h"
#include "render/pyramidfile.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <future>
#include <map>
#include <mutex>
#include <csignal>
#include <cstring>

#include <sys/stat.h>

namespace {
constexpr int kPathHashChars = 16;
const char* const kSuffix = ".pyramid";
const char* const kPartMarker = ".pyramid.part-";

QByteArray hex(const QByteArray& bytes, int chars) { return bytes.toHex().left(chars); }

/// Whether a process of that id runs (the writer of a temporary file).
bool running(qint64 pid)
{
    return pid > 0 && (::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM);
}
} // namespace

MapCache::MapCache(QString dir)
    : directory(std::move(dir))
{
}

QString MapCache::defaultDirectory()
{
    return CacheDirectory::path() + QStringLiteral("/maps");
}

std::optional<MapCache::Entry> MapCache::entryFor(const QString& source, bool clouds, QByteArray* error) const
{
    const QFileInfo info(source);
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
    identity.addData(clouds ? QByteArrayView("\nclouds") : QByteArrayView("\nmap"));
    const QByteArray pathHash = identity.result();

    QCryptographicHash key(QCryptographicHash::Sha1);
    key.addData(pathHash);
    const qint64 fields[] = {static_cast<qint64>(st.st_size), static_cast<qint64>(st.st_mtim.tv_sec),
                             static_cast<qint64>(st.st_mtim.tv_nsec), static_cast<qint64>(st.st_dev),
                             static_cast<qint64>(st.st_ino)};
    key.addData(QByteArrayView(reinterpret_cast<const char*>(fields), sizeof fields));
    key.addData(file.read(kSampledBytes));
    if (st.st_size > kSampledBytes && file.seek(std::max<qint64>(kSampledBytes, st.st_size - kSampledBytes)))
        key.addData(file.read(kSampledBytes));

    Entry entry{source, clouds, QString(), key.result()};
    entry.path = QDir(directory).filePath(QString::fromLatin1(hex(pathHash, kPathHashChars) + "-"
                                                              + hex(entry.key, 2 * entry.key.size()) + kSuffix));
    return entry;
}

std::optional<MapPyramid> MapCache::open(const Entry& entry)
{
    return PyramidFile::open(entry.path, entry.key);
}

// One build of a pyramid at a time in a process: the day and the night map
// may be the same file, read on two threads at once.
std::optional<QByteArray> MapCache::build(const Entry& entry, qint64 maxWholeBytes, int threads,
                                          const std::atomic<bool>* cancel) const
{
    static std::mutex mutex;
    static std::map<QString, std::shared_future<std::optional<QByteArray>>> running;
    std::promise<std::optional<QByteArray>> mine;
    std::unique_lock<std::mutex> lock(mutex);
    const auto found = running.find(entry.path);
    if (found != running.end()) {
        const std::shared_future<std::optional<QByteArray>> theirs = found->second;
        lock.unlock();
        return theirs.get();
    }
    running.emplace(entry.path, mine.get_future().share());
    lock.unlock();
    const std::optional<QByteArray> result = buildOnce(entry, maxWholeBytes, threads, cancel);
    lock.lock();
    running.erase(entry.path);
    lock.unlock();
    mine.set_value(result);
    return result;
}

std::optional<QByteArray> MapCache::buildOnce(const Entry& entry, qint64 maxWholeBytes, int threads,
                                              const std::atomic<bool>* cancel) const
{
    if (!QDir().mkpath(directory))
        return "cannot create the cache directory " + QFile::encodeName(directory);
    QByteArray error;
    std::unique_ptr<MapRowReader> reader = MapRowReader::open(entry.source, maxWholeBytes, &error);
    if (!reader)
        return error;
    PyramidBuilder::Job job;
    job.path = entry.path;
    job.key = entry.key;
    job.clouds = entry.clouds;
    job.cancel = cancel;
    job.threads = threads;
    if (std::optional<QByteArray> failed = PyramidBuilder::build(*reader, job))
        return failed;
    removeOthers(entry);
    return std::nullopt;
}

// The pyramids of earlier versions of the same map file, and temporary
// files whose writer has ended (a build cut off by the end of its program).
void MapCache::removeOthers(const Entry& kept) const
{
    const QString prefix = QFileInfo(kept.path).fileName().left(kPathHashChars + 1);
    const QDir dir(directory);
    for (const QString& name : dir.entryList({prefix + QStringLiteral("*")}, QDir::Files)) {
        if (dir.filePath(name) == kept.path)
            continue;
        const qsizetype part = name.indexOf(QLatin1String(kPartMarker));
        const QString writer = name.mid(part + static_cast<qsizetype>(std::strlen(kPartMarker))).section(QLatin1Char('-'), 0, 0);
        if (part >= 0 && running(writer.toLongLong()))
            continue;
        QFile::remove(dir.filePath(name));
    }
}
