// SPDX-License-Identifier: GPL-2.0-or-later
#include "maps/wholeimagereader.h"

#include "maps/mapimage_inline.h"

#include <QFile>
#include <QImageReader>

#include <cstring>

namespace {
constexpr qint64 kBytesPerPixel = 4;
constexpr qint64 kBytesPerMB = 1024 * 1024;
}

std::unique_ptr<WholeImageReader> WholeImageReader::open(const QString& path, qint64 maxBytes, QByteArray* error)
{
    QImageReader probe(path);
    probe.setDecideFormatFromContent(true);
    const QSize size = probe.size();
    if (size.isValid() && static_cast<qint64>(size.width()) * size.height() * kBytesPerPixel > maxBytes) {
        *error = QByteArray::number(size.width()) + "x" + QByteArray::number(size.height()) + " pixels of "
                 + probe.format().toUpper() + " take more than " + QByteArray::number(maxBytes / kBytesPerMB)
                 + " MB to read whole (JPEG, PNG and 24-bit BMP are read in parts)";
        return nullptr;
    }
    QFile file(path);
    QImage image;
    if (file.open(QIODevice::ReadOnly))
        image = MapImage::decode(&file);
    if (image.depth() == 8)
        image = image.convertToFormat(QImage::Format_RGB32);
    if (image.isNull()) {
        *error = file.isOpen() ? "not an image this program can read, or cut short"
                               : file.errorString().toLocal8Bit();
        return nullptr;
    }
    return of(MapImage(std::move(image)));
}

std::unique_ptr<WholeImageReader> WholeImageReader::of(MapImage map)
{
    return std::unique_ptr<WholeImageReader>(new WholeImageReader(std::move(map)));
}

WholeImageReader::WholeImageReader(MapImage read)
    : map(std::move(read))
{
    imageSize = QSize(map.width(), map.height());
}

bool WholeImageReader::readRows(QRgb* rows, qsizetype stride, int count)
{
    if (count > map.height() - nextRow) {
        failure = "read past the last row";
        return false;
    }
    // 32-bit rows are the texels as they are; an 8-bit map's go through its
    // colour table as the frames read them.
    const bool words = map.image().depth() == 32;
    for (int r = 0; r < count; ++r, ++nextRow) {
        QRgb* row = rows + r * stride;
        if (words) {
            std::memcpy(row, map.image().constScanLine(nextRow), static_cast<std::size_t>(map.width()) * sizeof(QRgb));
            continue;
        }
        for (int x = 0; x < map.width(); ++x)
            row[x] = map.texel(x, nextRow);
    }
    return true;
}
