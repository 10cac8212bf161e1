// SPDX-License-Identifier: GPL-2.0-or-later
#include "maps/pyramidfile.h"

#include "common/atomicfile.h"
#include "common/positionedio.h"
#include "maps/crc32c.h"
#include "maps/levelchain.h"

#include <QFile>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <memory>
#include <thread>
#include <utility>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
using positionedio::readAt;
using positionedio::systemError;
using positionedio::writeAt;

const char kMagic[8] = {'V', 'N', 'D', 'R', 'P', 'Y', 'R', '\n'};
constexpr quint32 kVersion = 2;
constexpr int kKeyBytes = 20;
constexpr int kMaxLevels = 40;
constexpr int kMaxSourceBytes = 2048;
constexpr qint64 kBytesPerTexel = 4;
constexpr qint64 kChecksumBytes = sizeof(quint32);
constexpr qint64 kReadBytes = 256 * 1024;   // a read of a check: well within a core's L2 cache

struct LevelEntry {
    quint32 width, height;
    qint64 offset;
};
/// The header's fields in the order they are stored (no padding between
/// them); headerChecksum covers every field before it.
struct HeaderFields {
    char magic[sizeof kMagic];
    quint32 version;
    quint32 levels;
    char key[kKeyBytes];
    quint32 blockBytes;
    LevelEntry entries[kMaxLevels];
    qint64 checksumOffset;
    quint32 blockCount;
    quint32 tableChecksum;
    quint32 sourceBytes;
    char source[kMaxSourceBytes];
    quint32 headerChecksum;
};
static_assert(sizeof(HeaderFields) <= PyramidFile::kPageBytes, "the header fits its page");
static_assert(offsetof(HeaderFields, headerChecksum) + sizeof(quint32) == sizeof(HeaderFields), "no padding");

qint64 roundUpToPage(qint64 bytes)
{
    return (bytes + PyramidFile::kPageBytes - 1) / PyramidFile::kPageBytes * PyramidFile::kPageBytes;
}

/// The checksums of the layout's blocks as the file at `fd` holds them,
/// read on `threads` threads, each through a buffer of its own that stays
/// in its core's cache (the pages are not mapped, so a check leaves no file
/// pages in the process); the error of the first block that cannot be read.
/// Set, `cancel` stops the reading soon (stopped).
struct BlockChecksums {
    std::vector<quint32> sums;
    std::optional<QByteArray> error;
    bool stopped = false;
};
BlockChecksums blockChecksums(int fd, const PyramidFile::Layout& layout, int threads,
                              const std::atomic<bool>* cancel = nullptr)
{
    BlockChecksums result;
    result.sums.assign(static_cast<std::size_t>(layout.blockCount), 0);
    std::atomic<qint64> next{0};
    std::atomic<bool> failed{false};
    std::atomic<int> failure{0};
    const auto work = [&] {
        std::unique_ptr<char[]> buffer(new char[kReadBytes]);
        for (qint64 b = next++; b < layout.blockCount && !failed.load(std::memory_order_relaxed); b = next++) {
            if (cancel && cancel->load(std::memory_order_relaxed)) {
                failed = true;
                return;
            }
            const qint64 start = PyramidFile::kPageBytes + b * PyramidFile::kBlockBytes;
            const qint64 end = std::min(start + PyramidFile::kBlockBytes, layout.checksumOffset);
            quint32 sum = 0;
            for (qint64 offset = start; offset < end; offset += kReadBytes) {
                const qint64 bytes = std::min(kReadBytes, end - offset);
                if (!readAt(fd, buffer.get(), bytes, offset)) {
                    failure = errno;
                    failed = true;
                    return;
                }
                sum = Crc32c::of(buffer.get(), static_cast<std::size_t>(bytes), sum);
            }
            result.sums[static_cast<std::size_t>(b)] = sum;
        }
    };
    const int helpers = static_cast<int>(std::min<qint64>(std::max(1, threads), layout.blockCount)) - 1;
    std::vector<std::thread> pool;
    for (int t = 0; t < helpers; ++t)
        pool.emplace_back(work);
    work();
    for (std::thread& t : pool)
        t.join();
    result.stopped = cancel && cancel->load();
    if (failed && !result.stopped)
        result.error = failure ? systemError("it cannot be read", failure) : QByteArray("cut short");
    return result;
}

/// What a check of every block saw, for the stamp beside the file: the boot
/// of the machine and the file's identity, size and times. Any write to the
/// file changes its change time, so a file whose stamp still holds has not
/// changed since; a new boot checks again, as a file's pages can have been
/// written to the disk only in part when the machine stopped.
QByteArray stampOf(const struct stat& info)
{
    static const QByteArray boot = [] {
        QFile file(QStringLiteral("/proc/sys/kernel/random/boot_id"));
        return file.open(QIODevice::ReadOnly) ? file.readAll().trimmed() : QByteArray();
    }();
    if (boot.isEmpty())
        return QByteArray();
    const qint64 fields[] = {static_cast<qint64>(info.st_dev), static_cast<qint64>(info.st_ino),
                             static_cast<qint64>(info.st_size), static_cast<qint64>(info.st_mtim.tv_sec),
                             static_cast<qint64>(info.st_mtim.tv_nsec), static_cast<qint64>(info.st_ctim.tv_sec),
                             static_cast<qint64>(info.st_ctim.tv_nsec)};
    QByteArray stamp = boot;
    for (const qint64 f : fields)
        stamp += ' ' + QByteArray::number(f);
    return stamp + '\n';
}

bool stampHolds(const QString& stampPath, const struct stat& info)
{
    QFile file(stampPath);
    const QByteArray wanted = stampOf(info);
    return !wanted.isEmpty() && file.open(QIODevice::ReadOnly) && file.read(wanted.size() + 1) == wanted;
}

quint32 headerChecksum(const HeaderFields& fields)
{
    return Crc32c::of(&fields, offsetof(HeaderFields, headerChecksum));
}

/// The header page of `fd` when it is one of this version with its
/// checksum right; else nothing, and *older says whether it is a pyramid of
/// another version.
std::optional<HeaderFields> readHeader(int fd, bool* older)
{
    auto fields = std::make_unique<HeaderFields>();
    *older = false;
    if (!readAt(fd, fields.get(), sizeof(HeaderFields), 0))
        return std::nullopt;
    if (std::memcmp(fields->magic, kMagic, sizeof kMagic) != 0)
        return std::nullopt;
    if (fields->version != kVersion) {
        *older = true;
        return std::nullopt;
    }
    if (headerChecksum(*fields) != fields->headerChecksum || fields->levels == 0 || fields->levels > kMaxLevels
        || fields->sourceBytes > kMaxSourceBytes)
        return std::nullopt;
    return *fields;
}

/// A mapped file, unmapped with the last map that reads it; the file stays
/// open, and with it its shared lock.
class Mapping
{
public:
    Mapping(void* address, size_t length, int fd) : address(address), length(length), fd(fd) {}
    ~Mapping()
    {
        munmap(address, length);
        ::close(fd);
    }
    Mapping(const Mapping&) = delete;
    Mapping& operator=(const Mapping&) = delete;

private:
    void* address;
    size_t length;
    int fd;
};

/// An open file descriptor, closed unless it is taken.
class Descriptor
{
public:
    explicit Descriptor(int fd) : fd(fd) {}
    ~Descriptor()
    {
        if (fd >= 0)
            ::close(fd);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd; }
    int take() { return std::exchange(fd, -1); }

private:
    int fd;
};
} // namespace

PyramidFile::Layout PyramidFile::layoutFor(QSize full)
{
    Layout layout;
    layout.sizes = LevelChain::levelSizes(full);
    qint64 offset = kPageBytes;
    for (const QSize& s : layout.sizes) {
        layout.offsets.push_back(offset);
        offset = roundUpToPage(offset + kBytesPerTexel * s.width() * s.height());
    }
    layout.checksumOffset = offset;
    layout.blockCount = (offset - kPageBytes + kBlockBytes - 1) / kBlockBytes;
    layout.totalBytes = roundUpToPage(offset + layout.blockCount * kChecksumBytes);
    return layout;
}

std::optional<QByteArray> PyramidFile::finish(int fd, const Layout& layout, const QByteArray& key, const QString& source,
                                              int threads)
{
    BlockChecksums checked = blockChecksums(fd, layout, threads);
    if (checked.error)
        return "cannot read the map's pyramid back: " + *checked.error;
    const qint64 tableBytes = layout.blockCount * kChecksumBytes;
    if (!writeAt(fd, checked.sums.data(), tableBytes, layout.checksumOffset))
        return systemError("cannot write the map's pyramid", errno);

    auto fields = std::make_unique<HeaderFields>();
    std::memset(fields.get(), 0, sizeof(HeaderFields));
    std::memcpy(fields->magic, kMagic, sizeof kMagic);
    fields->version = kVersion;
    fields->levels = static_cast<quint32>(layout.sizes.size());
    std::memcpy(fields->key, key.constData(), static_cast<size_t>(std::min<qsizetype>(key.size(), kKeyBytes)));
    fields->blockBytes = static_cast<quint32>(kBlockBytes);
    for (std::size_t i = 0; i < layout.sizes.size() && i < kMaxLevels; ++i)
        fields->entries[i] = {static_cast<quint32>(layout.sizes[i].width()),
                              static_cast<quint32>(layout.sizes[i].height()), layout.offsets[i]};
    fields->checksumOffset = layout.checksumOffset;
    fields->blockCount = static_cast<quint32>(layout.blockCount);
    fields->tableChecksum = Crc32c::of(checked.sums.data(), static_cast<std::size_t>(tableBytes));
    const QByteArray name = source.toUtf8().left(kMaxSourceBytes);
    fields->sourceBytes = static_cast<quint32>(name.size());
    std::memcpy(fields->source, name.constData(), static_cast<size_t>(name.size()));
    fields->headerChecksum = headerChecksum(*fields);
    if (!writeAt(fd, fields.get(), sizeof(HeaderFields), 0))
        return systemError("cannot write the map's pyramid", errno);
    return std::nullopt;
}

// The checks in the order of their cost: the header, the size, the table,
// then every block.
PyramidFile::Opened PyramidFile::open(const QString& path, const QByteArray& key, int threads,
                                      const std::atomic<bool>* cancel)
{
    Descriptor fd(::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0)
        return {};
    struct stat info{};
    // Locked before it is looked at, so that no cache trimming removes it
    // while it is held; one removed just before has no link left.
    if (::flock(fd.get(), LOCK_SH) != 0 || fstat(fd.get(), &info) != 0 || info.st_nlink == 0)
        return {};
    bool older = false;
    const std::optional<HeaderFields> fields = readHeader(fd.get(), &older);
    if (!fields) {
        if (older)
            return {};
        return {std::nullopt, info.st_size < static_cast<off_t>(sizeof(HeaderFields)) ? QByteArray("cut short")
                                                                                       : QByteArray("not a pyramid file")};
    }
    if (key.size() != kKeyBytes || std::memcmp(fields->key, key.constData(), kKeyBytes) != 0)
        return {std::nullopt, QByteArray("made for another map")};
    const Layout layout = layoutFor(QSize(static_cast<int>(fields->entries[0].width), static_cast<int>(fields->entries[0].height)));
    bool placed = layout.sizes.size() == fields->levels && layout.checksumOffset == fields->checksumOffset
                  && layout.blockCount == fields->blockCount && fields->blockBytes == kBlockBytes;
    for (std::size_t i = 0; placed && i < layout.sizes.size(); ++i)
        placed = fields->entries[i].offset == layout.offsets[i];
    if (!placed)
        return {std::nullopt, QByteArray("not a pyramid file")};
    if (info.st_size < layout.totalBytes)
        return {std::nullopt, QByteArray("cut short")};
    if (info.st_size > layout.totalBytes)
        return {std::nullopt, QByteArray("longer than its levels")};

    std::vector<quint32> table(static_cast<std::size_t>(layout.blockCount));
    const qint64 tableBytes = layout.blockCount * kChecksumBytes;
    if (!readAt(fd.get(), table.data(), tableBytes, layout.checksumOffset))
        return {std::nullopt, errno ? systemError("it cannot be read", errno) : QByteArray("cut short")};
    if (Crc32c::of(table.data(), static_cast<std::size_t>(tableBytes)) != fields->tableChecksum)
        return {std::nullopt, QByteArray("its checksums are damaged")};
    const QString stampPath = stampPathOf(path);
    const bool checkedBefore = stampHolds(stampPath, info);
    if (!checkedBefore) {
        const BlockChecksums found = blockChecksums(fd.get(), layout, threads, cancel);
        if (found.stopped)
            return {};
        if (found.error)
            return {std::nullopt, found.error};
        const auto wrong = std::mismatch(table.begin(), table.end(), found.sums.begin());
        if (wrong.first != table.end())
            return {std::nullopt, "its bytes from " + QByteArray::number(kPageBytes + (wrong.first - table.begin()) * kBlockBytes)
                                      + " on do not match their checksum"};
    }

    void* address = mmap(nullptr, static_cast<size_t>(layout.totalBytes), PROT_READ, MAP_SHARED, fd.get(), 0);
    if (address == MAP_FAILED)
        return {std::nullopt, systemError("it cannot be mapped", errno)};
    // The stamp's modification time is the mark of the use; the pyramid
    // itself is left as it is, so that any later write changes its times. A
    // cache that cannot be written checks again next time.
    const struct timespec touched[2] = {{0, UTIME_OMIT}, {0, UTIME_NOW}};
    if (!checkedBefore || ::utimensat(AT_FDCWD, QFile::encodeName(stampPath).constData(), touched, 0) != 0)
        AtomicFile::write(stampPath, stampOf(info));
    auto mapping = std::make_shared<Mapping>(address, static_cast<size_t>(layout.totalBytes), fd.take());
    std::vector<MapImage> levels;
    for (std::size_t i = 0; i < layout.sizes.size(); ++i) {
        const QSize& s = layout.sizes[i];
        levels.emplace_back(static_cast<const uchar*>(address) + layout.offsets[i], kBytesPerTexel * s.width(),
                            s.width(), s.height(), mapping);
    }
    return {MapPyramid(std::move(levels)), std::nullopt};
}

QString PyramidFile::stampPathOf(const QString& path)
{
    return path + QStringLiteral(".checked");
}

bool PyramidFile::checkedBefore(const QString& path)
{
    struct stat info{};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 && stampHolds(stampPathOf(path), info);
}

void PyramidFile::stampAsChecked(const QString& path)
{
    struct stat info{};
    if (::stat(QFile::encodeName(path).constData(), &info) == 0)
        AtomicFile::write(stampPathOf(path), stampOf(info));
}

std::time_t PyramidFile::lastUse(const QString& path)
{
    struct stat pyramid{}, stamp{};
    const std::time_t built = ::stat(QFile::encodeName(path).constData(), &pyramid) == 0 ? pyramid.st_mtim.tv_sec : 0;
    if (::stat(QFile::encodeName(stampPathOf(path)).constData(), &stamp) != 0)
        return built;
    return std::max<std::time_t>(built, stamp.st_mtim.tv_sec);
}

std::optional<QString> PyramidFile::sourceOf(const QString& path)
{
    Descriptor fd(::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC));
    bool older = false;
    const std::optional<HeaderFields> fields = fd.get() >= 0 ? readHeader(fd.get(), &older) : std::nullopt;
    if (!fields)
        return std::nullopt;
    return QString::fromUtf8(fields->source, static_cast<qsizetype>(fields->sourceBytes));
}
