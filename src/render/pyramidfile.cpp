#include "render/pyramidfile.h"

#include "render/levelchain.h"

#include <QFile>

#include <cstring>
#include <memory>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
const char kMagic[8] = {'V', 'N', 'D', 'R', 'P', 'Y', 'R', '\n'};
constexpr quint32 kVersion = 1;
constexpr int kKeyBytes = 20;
constexpr int kMaxLevels = 40;
constexpr qint64 kBytesPerTexel = 4;

struct LevelEntry {
    quint32 width, height;
    qint64 offset;
};
/// The header's fields in the order they are stored.
struct HeaderFields {
    char magic[sizeof kMagic];
    quint32 version;
    quint32 levels;
    char key[kKeyBytes];
    LevelEntry entries[kMaxLevels];
};
static_assert(sizeof(HeaderFields) <= PyramidFile::kPageBytes, "the header fits its page");

qint64 roundUpToPage(qint64 bytes)
{
    return (bytes + PyramidFile::kPageBytes - 1) / PyramidFile::kPageBytes * PyramidFile::kPageBytes;
}

/// A mapped file, unmapped with the last map that reads it.
class Mapping
{
public:
    Mapping(void* address, size_t length) : address(address), length(length) {}
    ~Mapping() { munmap(address, length); }
    Mapping(const Mapping&) = delete;
    Mapping& operator=(const Mapping&) = delete;

private:
    void* address;
    size_t length;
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
    layout.totalBytes = offset;
    return layout;
}

QByteArray PyramidFile::header(const Layout& layout, const QByteArray& key)
{
    HeaderFields fields{};
    std::memcpy(fields.magic, kMagic, sizeof kMagic);
    fields.version = kVersion;
    fields.levels = static_cast<quint32>(layout.sizes.size());
    std::memcpy(fields.key, key.constData(), static_cast<size_t>(std::min<qsizetype>(key.size(), kKeyBytes)));
    for (std::size_t i = 0; i < layout.sizes.size() && i < kMaxLevels; ++i)
        fields.entries[i] = {static_cast<quint32>(layout.sizes[i].width()), static_cast<quint32>(layout.sizes[i].height()),
                             layout.offsets[i]};
    QByteArray page(kPageBytes, '\0');
    std::memcpy(page.data(), &fields, sizeof fields);
    return page;
}

std::optional<MapPyramid> PyramidFile::open(const QString& path, const QByteArray& key)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    HeaderFields fields{};
    struct stat info{};
    const bool read = ::pread(fd, &fields, sizeof fields, 0) == static_cast<ssize_t>(sizeof fields) && fstat(fd, &info) == 0;
    std::optional<Layout> layout;
    if (read && std::memcmp(fields.magic, kMagic, sizeof kMagic) == 0 && fields.version == kVersion
        && fields.levels > 0 && fields.levels <= kMaxLevels && key.size() == kKeyBytes
        && std::memcmp(fields.key, key.constData(), kKeyBytes) == 0) {
        layout = layoutFor(QSize(static_cast<int>(fields.entries[0].width), static_cast<int>(fields.entries[0].height)));
        if (layout->sizes.size() != fields.levels || info.st_size != layout->totalBytes)
            layout.reset();
    }
    void* address = layout ? mmap(nullptr, static_cast<size_t>(layout->totalBytes), PROT_READ, MAP_SHARED, fd, 0)
                           : MAP_FAILED;
    ::close(fd);
    if (address == MAP_FAILED)
        return std::nullopt;
    auto mapping = std::make_shared<Mapping>(address, static_cast<size_t>(layout->totalBytes));
    std::vector<MapImage> levels;
    for (std::size_t i = 0; i < layout->sizes.size(); ++i) {
        const QSize& s = layout->sizes[i];
        levels.emplace_back(static_cast<const uchar*>(address) + layout->offsets[i], kBytesPerTexel * s.width(),
                            s.width(), s.height(), mapping);
    }
    return MapPyramid(std::move(levels));
}
