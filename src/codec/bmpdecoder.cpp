// SPDX-License-Identifier: GPL-2.0-or-later
#include "codec/bmpdecoder.h"

#include "common/availablecores.h"

#include <QFile>
#include <QIODevice>

#include <algorithm>
#include <cstdlib>
#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

namespace {

// Turns an uncompressed 24-bit BMP into an RGB32 image, spreading the rows over threads. decode()
// peeks at the headers, lets readLayout() accept or refuse them, maps or reads the file's bytes
// and hands them to convertAll(), whose threads run convertRows() on separate ranges of rows. The
// threads share the stored bytes read-only and write disjoint scan lines, so they need no lock.
// The bytes must stay mapped until convertAll() has joined its threads.
constexpr int kFileHeaderBytes = 14;
constexpr int kInfoHeaderBytes = 40;              // BITMAPINFOHEADER
constexpr int kV4HeaderBytes = 108;
constexpr int kV5HeaderBytes = 124;
constexpr int kBitsPerPixel = 24;
constexpr uint32_t kUncompressed = 0;             // BI_RGB
constexpr int kBytesPerPixel = 3;
constexpr int kRowAlignmentBytes = 4;
constexpr int kMaxSide = 32767;                    // pixels
constexpr qint64 kMaxPixels = 16384LL * 16384;     // the most Qt's BMP reader takes
constexpr int kMinRowsPerThread = 64;
constexpr QRgb kOpaqueBlack = 0xFF000000;

// The top byte is made unsigned before its shift: 0x80 or more moved up 24 bits does not fit a
// signed int.
uint32_t readU32(const uchar* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }
uint16_t readU16(const uchar* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

using Layout = BmpDecoder::Layout;

std::optional<Layout> readLayout(const QByteArray& head)
{
    // The size is tested first, so the signature and the fields read below, the last of which ends
    // at byte 34, lie inside `head` even for the longer headers.
    if (head.size() < kFileHeaderBytes + kInfoHeaderBytes || head[0] != 'B' || head[1] != 'M')
        return std::nullopt;
    const auto* h = reinterpret_cast<const uchar*>(head.constData());
    const uchar* info = h + kFileHeaderBytes;
    const uint32_t infoSize = readU32(info);
    if (infoSize != kInfoHeaderBytes && infoSize != kV4HeaderBytes && infoSize != kV5HeaderBytes)
        return std::nullopt;
    const int32_t width = static_cast<int32_t>(readU32(info + 4));
    const int32_t height = static_cast<int32_t>(readU32(info + 8));
    const uint16_t planes = readU16(info + 12);
    const uint16_t bits = readU16(info + 14);
    const uint32_t compression = readU32(info + 16);
    if (planes != 1 || bits != kBitsPerPixel || compression != kUncompressed)
        return std::nullopt;
    // The range tests run before std::abs(), which has no valid result for the smallest int32_t.
    // The product is taken in 64 bits.
    if (width <= 0 || width > kMaxSide || height == 0 || height < -kMaxSide || height > kMaxSide
        || static_cast<qint64>(width) * std::abs(height) > kMaxPixels)
        return std::nullopt;
    Layout layout;
    layout.width = width;
    layout.height = height < 0 ? -height : height;
    layout.topDown = height < 0;
    layout.pixelOffset = readU32(h + 10);
    const qint64 rowBytes = static_cast<qint64>(width) * kBytesPerPixel;
    // Rounds up to a multiple of four: 5 pixels are 15 bytes, (15 + 3) / 4 * 4 = 16.
    layout.strideBytes = (rowBytes + kRowAlignmentBytes - 1) / kRowAlignmentBytes * kRowAlignmentBytes;
    if (layout.pixelOffset < kFileHeaderBytes + static_cast<qint64>(infoSize))
        return std::nullopt;
    return layout;
}

// Rows the file lacks (it was cut short) are opaque black: Qt's reader
// leaves them as the memory happened to be.
void convertRows(const uchar* pixels, const Layout& layout, int storedRows, QImage& image, int firstRow, int endRow)
{
    for (int y = firstRow; y < endRow; ++y) {
        // In a bottom-up file of 10 rows, image row 0 is stored row 9, so a file cut short loses
        // the top of the picture.
        const int stored = layout.topDown ? y : layout.height - 1 - y;
        auto* dst = reinterpret_cast<QRgb*>(image.scanLine(y));
        if (stored >= storedRows) {
            std::fill(dst, dst + layout.width, kOpaqueBlack);
            continue;
        }
        BmpDecoder::convertRow(pixels + stored * layout.strideBytes, layout.width, dst);
    }
}

/// The rows in bands, one a thread; the calling thread takes the first.
void convertAll(const uchar* pixels, const Layout& layout, int storedRows, QImage& image)
{
    // 1000 rows on 8 cores: 1000 / 64 = 15, clamped to 8 threads of 125 rows. Under 128 rows the
    // calling thread works alone.
    const int threads = std::clamp(layout.height / kMinRowsPerThread, 1, availableCores());
    const int band = (layout.height + threads - 1) / threads;
    std::vector<std::thread> workers;
    for (int t = 1; t < threads; ++t) {
        const int first = t * band;
        const int end = std::min(layout.height, first + band);
        // Rounding the band up can leave the last ones empty: 6401 rows on 100 threads make bands
        // of 65, and band 99 would start at row 6435.
        if (first < end)
            workers.emplace_back([=, &image] { convertRows(pixels, layout, storedRows, image, first, end); });
    }
    convertRows(pixels, layout, storedRows, image, 0, std::min(band, layout.height));
    for (std::thread& w : workers)
        w.join();
}

} // namespace

std::optional<BmpDecoder::Layout> BmpDecoder::layout(const QByteArray& head)
{
    return readLayout(head);
}

int BmpDecoder::headerBytes() { return kFileHeaderBytes + kV5HeaderBytes; }

void BmpDecoder::convertRow(const uchar* stored, int width, QRgb* out)
{
    for (int x = 0; x < width; ++x, stored += kBytesPerPixel)
        out[x] = qRgb(stored[2], stored[1], stored[0]);
}

std::optional<QImage> BmpDecoder::decode(QIODevice* device, qint64 maxBytes)
{
    const std::optional<Layout> layout = readLayout(device->peek(kFileHeaderBytes + kV5HeaderBytes));
    // Sequential devices are refused because size() and seek() are needed below.
    if (!layout || device->isSequential() || static_cast<qint64>(layout->width) * layout->height * 4 > maxBytes)
        return std::nullopt;
    const qint64 start = device->pos();
    const qint64 wanted = layout->pixelOffset + layout->strideBytes * layout->height;
    // With 10 rows of 16 bytes at offset 54, 214 bytes are wanted; if 200 are there, (200 - 54) /
    // 16 gives 9 stored rows. A file that ends before its pixels gives 0.
    const qint64 present = std::min(wanted, device->size() - start);
    // A row counts only when the file holds all of it, padding included.
    const int storedRows = static_cast<int>(
        std::clamp<qint64>((present - layout->pixelOffset) / layout->strideBytes, 0, layout->height));
    auto* file = qobject_cast<QFile*>(device);
    // Any device other than a QFile, or a failed mapping, falls back to reading the bytes into
    // memory.
    uchar* mapped = file && present > 0 ? file->map(start, present) : nullptr;
    QByteArray bytes;
    if (!mapped) {
        bytes = device->read(present);
        // Goes back at once, so that the failures below leave the device where it was, as they do
        // after a mapping, which does not move it.
        device->seek(start);
        if (bytes.size() != present)
            return std::nullopt;
    }
    QImage image(layout->width, layout->height, QImage::Format_RGB32);
    if (!image.isNull()) {
        const uchar* data = mapped ? mapped : reinterpret_cast<const uchar*>(bytes.constData());
        convertAll(data + layout->pixelOffset, *layout, storedRows, image);
    }
    // Done before the null check, so that a failed image allocation releases the mapping too.
    if (mapped)
        file->unmap(mapped);
    if (image.isNull())
        return std::nullopt;
    device->seek(start + present);
    return image;
}
