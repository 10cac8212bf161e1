// SPDX-License-Identifier: GPL-2.0-or-later
// Map decoding and the prepared read-out of a map.
#include "maps/mapimage.h"

#include "codec/bmpdecoder.h"
#include "maps/mapconstants.h"

#include <QImageReader>
#include <QIODevice>
#include <QList>

#include <mutex>
#include <utility>

namespace {
// Maps above Qt's default reader limit (128 MB) are real: 8k x 4k is 128 MiB.
constexpr int kImageAllocationLimitMB = 1024;
constexpr qint64 kBytesPerMB = 1024 * 1024;
constexpr QRgb kMagenta = 0x00FF00FF;
constexpr QRgb kWhite = 0xFFFFFFFF;
constexpr int kColourTableSize = 256;
} // namespace

QImage MapImage::decode(QIODevice* device)
{
    // The limit is the reader's global setting: set once, before maps are
    // decoded on several threads.
    static std::once_flag limitSet;
    std::call_once(limitSet, [] { QImageReader::setAllocationLimit(kImageAllocationLimitMB); });
    if (std::optional<QImage> bmp = BmpDecoder::decode(device, kImageAllocationLimitMB * kBytesPerMB))
        return *bmp;
    QImageReader reader(device);
    reader.setDecideFormatFromContent(true);
    QImage image;
    if (!reader.read(&image) || image.isNull() || image.width() <= 0 || image.height() <= 0)
        return QImage();
    if (image.depth() < 8)
        image = image.convertToFormat(QImage::Format_Indexed8);
    // The shading reads 0xAARRGGBB words or colour-table indices, nothing
    // else: greyscale, 16-bit and byte-ordered formats become 32 bits, so a
    // greyscale map shows grey rather than the white of a missing table.
    const QImage::Format f = image.format();
    if (f != QImage::Format_Indexed8 && f != QImage::Format_RGB32 && f != QImage::Format_ARGB32)
        image = image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32
                                                              : QImage::Format_RGB32);
    return image;
}

// Blue-dominated pixels (sea) become black, so they never pass the cloud
// filter; exact magenta marks holes that take the colour carried along the
// rows, from left to right and on from the end of one row to the next.
MapImage MapImage::clouds(QImage image)
{
    if (image.depth() == 8)
        image = image.convertToFormat(QImage::Format_RGB32);
    if (image.isNull())
        return MapImage();
    QRgb carry = maps::kOpaqueBlack;
    for (int y = 0; y < image.height(); ++y)
        cloudRow(reinterpret_cast<QRgb*>(image.scanLine(y)), image.width(), &carry);
    return MapImage(std::move(image));
}

void MapImage::cloudRow(QRgb* row, int count, QRgb* carry)
{
    for (int x = 0; x < count; ++x) {
        const QRgb p = row[x];
        if ((p & RGB_MASK) == kMagenta) {
            row[x] = maps::kOpaqueBlack | *carry;
        } else if (qBlue(p) > qRed(p) && qBlue(p) > qGreen(p)) {
            row[x] = maps::kOpaqueBlack;
            *carry = maps::kOpaqueBlack;
        } else {
            *carry = p & RGB_MASK;
        }
    }
}

MapImage::MapImage(const uchar* bits, qsizetype bytesPerLine, int w, int h, std::shared_ptr<const void> storage)
    : bits(bits), bytesPerLine(bytesPerLine), columns(w), rows(h), mapped(std::move(storage))
{
}

const QRgb* MapImage::rgbTexels() const
{
    if (indexed || bytesPerLine % static_cast<qsizetype>(sizeof(QRgb)) != 0)
        return nullptr;
    return reinterpret_cast<const QRgb*>(bits);
}

MapImage::MapImage(QImage image)
    : pixels(std::move(image))
{
    if (pixels.isNull())
        return;
    bits = pixels.constBits();
    bytesPerLine = pixels.bytesPerLine();
    columns = pixels.width();
    rows = pixels.height();
    indexed = pixels.depth() == 8;
    if (!indexed)
        return;
    const QList<QRgb> table = pixels.colorTable();
    for (int i = 0; i < kColourTableSize; ++i) {
        if (table.isEmpty())
            lut[i] = kWhite;
        else
            lut[i] = i < table.size() ? table[i] : maps::kOpaqueBlack;
    }
}
