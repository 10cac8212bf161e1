// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef VANDRI_MAPS_MAPROWREADER_H
#define VANDRI_MAPS_MAPROWREADER_H

#include <QByteArray>
#include <QRgb>
#include <QSize>
#include <QString>

#include <memory>

/// Reads a map file from the top row down, a band of rows at a time, so
/// that a map far larger than memory can be turned into a pyramid. JPEG
/// (libjpeg-turbo's scanlines), non-interlaced PNG (libpng's rows) and
/// 24-bit BMP are streamed; any other file Qt reads is decoded whole, up to
/// a limit. The pixels are those MapImage::decode gives for the same file.
class MapRowReader
{
public:
    virtual ~MapRowReader() = default;
    MapRowReader(const MapRowReader&) = delete;
    MapRowReader& operator=(const MapRowReader&) = delete;

    /// A reader, or why there is none.
    struct Opened {
        std::unique_ptr<MapRowReader> reader;
        QByteArray error;       ///< why the file cannot be read (without the file's name)
        bool corrupt = false;   ///< its decoder found corrupt or missing data
    };
    /// A reader of the image file at `path`; files that cannot be streamed
    /// are decoded whole when their 32-bit pixels take at most `maxWholeBytes`.
    /// A file whose streaming decoder finds corrupt data is not read whole.
    static Opened open(const QString& path, qint64 maxWholeBytes);

    /// The image's size in pixels.
    QSize size() const { return imageSize; }

    /// Reads the next `count` rows as 0xAARRGGBB words into `rows`, rows
    /// `stride` words apart. False when the file is cut short or corrupt, or
    /// more rows are asked for than are left; error() then says why.
    virtual bool readRows(QRgb* rows, qsizetype stride, int count) = 0;
    const QByteArray& error() const { return failure; }

protected:
    MapRowReader() = default;
    QSize imageSize;
    QByteArray failure;
};

#endif
