// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef VANDRI_MAPS_MAPIMAGE_H
#define VANDRI_MAPS_MAPIMAGE_H

#include <QImage>
#include <QRgb>

#include <memory>

class QIODevice;

/// A map of the whole globe in plate carree, prepared for fast reads.
///
/// Positions are lon in radians (east positive, any multiple of a turn off)
/// and row = minus the latitude in radians (-pi/2 at the north pole, the top
/// of the image). Both axes wrap: the columns at the date line, the last row
/// into the first.
///
/// The map owns its image (a value, shared with copies as QImage is). The
/// sampling functions are inline for the frame loop and defined in
/// maps/mapimage_inline.h: include that header to call them.
class MapImage
{
public:
    /// The four map pixels around a position and the weights between them:
    /// columns c0, c1 (fx towards c1) and rows r0, r1 (fy towards r1).
    struct Cell {
        int c0, c1, r0, r1;
        double fx, fy;
    };

    /// Decodes an image from `device` (format detected from the content) as
    /// every map is read: 32 bits per pixel (0xAARRGGBB) or 8 bits with a
    /// colour table. A null image when it cannot be read.
    static QImage decode(QIODevice* device);

    /// The cloud map of `image` (decoded as above): 32 bits, rows top to
    /// bottom, left to right, blue-dominated pixels black, exact magenta the
    /// colour carried from the last other pixel (black at the start). Null
    /// when memory runs out.
    static MapImage clouds(QImage image);
    /// The cloud rule above for `count` pixels of a row in place; *carry is
    /// the colour carried in from the pixels before (opaque black at the
    /// start of the map) and is updated for the pixels after.
    static void cloudRow(QRgb* row, int count, QRgb* carry);

    /// No map: null, 0 x 0 pixels.
    MapImage() = default;
    /// The map of `image`, which has 32 bits per pixel (0xAARRGGBB) or 8 bits
    /// with a colour table (white where it has none; indices past the end of
    /// a short table read as opaque black).
    explicit MapImage(QImage image);
    /// The map of w x h pixels 0xAARRGGBB at `bits`, rows `bytesPerLine`
    /// apart, that `storage` keeps readable (a mapped pyramid file) for as
    /// long as a copy of the map lives. image() is null for such a map.
    MapImage(const uchar* bits, qsizetype bytesPerLine, int w, int h, std::shared_ptr<const void> storage);

    bool isNull() const { return bits == nullptr; }
    int width() const { return columns; }    ///< pixels
    int height() const { return rows; }      ///< pixels
    const QImage& image() const { return pixels; }

    /// The pixels 0xAARRGGBB of a 32-bit map, rows texelsPerLine() apart,
    /// for readers that locate and interpolate on their own; null for an
    /// 8-bit map, whose pixels are indices into its colour table.
    const QRgb* rgbTexels() const;
    /// Pixels from the start of one row of rgbTexels() to the next.
    qsizetype texelsPerLine() const { return bytesPerLine / static_cast<qsizetype>(sizeof(QRgb)); }

    /// The pixel at column x, row y (both inside the image), 0xAARRGGBB.
    inline QRgb texel(int x, int y) const;

    /// The cell of the position lon, row (radians, see above).
    inline Cell locate(double lon, double row) const;
    /// Sets the column half (c0, c1, fx) of *cell for lon (radians).
    inline void locateColumn(double lon, Cell* cell) const;
    /// Sets the row half (r0, r1, fy) of *cell for row (radians).
    inline void locateRow(double row, Cell* cell) const;
    /// Bilinearly interpolated red, green and blue (0 ... 255) of `cell`.
    inline void sampleCell(const Cell& cell, int* r, int* g, int* b) const;
    /// sampleCell(locate(lon, row), r, g, b).
    inline void sampleLinear(double lon, double row, int* r, int* g, int* b) const;

private:
    // The read-out first: the frame loop finds it at the start of the object.
    const uchar* bits = nullptr;   // pixels' data: read only, so never detached
    qsizetype bytesPerLine = 0;
    int columns = 0;
    int rows = 0;
    bool indexed = false;
    QRgb lut[256] = {};            // the colour table of an 8-bit map
    QImage pixels;
    std::shared_ptr<const void> mapped;   // the pixels when they are not an image's
};

#endif
