// SPDX-License-Identifier: GPL-2.0-or-later
#include "maps/wholeimagereader.h"

#include "maps/mapimage.h"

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
    return std::unique_ptr<WholeImageReader>(new WholeImageReader(std::move(image)));
}

WholeImageReader::WholeImageReader(QImage decoded)
    : image(std::move(decoded))
{
    imageSize = image.size();
}

bool WholeImageReader::readRows(QRgb* rows, qsizetype stride, int count)
{
    if (count > image.height() - nextRow) {
        failure = "read past the last row";
        return false;
    }
    for (int r = 0; r < count; ++r, ++nextRow)
        std::memcpy(rows + r * stride, image.constScanLine(nextRow), static_cast<std::size_t>(image.width()) * sizeof(QRgb));
    return true;
}
