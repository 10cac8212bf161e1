// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef VANDRI_CODEC_BMPDECODER_H
#define VANDRI_CODEC_BMPDECODER_H

#include <QImage>

#include <optional>

class QIODevice;

/// The fast way to read the most common map file: an uncompressed 24-bit BMP
/// (the default maps are such files), its rows converted on all cores. The
/// image is the one Qt's own BMP reader gives for the same file (RGB32,
/// rows top to bottom), pixel for pixel; only the rows of a file that was cut
/// short, which Qt leaves undefined, are opaque black.
class BmpDecoder
{
public:
    /// The image of `device`'s content when it is such a BMP; nothing for
    /// any other content (Qt's readers then decide), leaving the device
    /// where it was. Images above `maxBytes` of RGB32 pixels are
    /// left to Qt too, which refuses them by its limit.
    static std::optional<QImage> decode(QIODevice* device, qint64 maxBytes);

    /// What the headers of such a file say.
    struct Layout {
        int width, height;      ///< pixels
        bool topDown;           ///< rows stored from the top (negative height)
        qint64 pixelOffset;     ///< bytes from the start of the file
        qint64 strideBytes;     ///< a stored row with its padding
    };
    /// The layout the first bytes of a file (`head`, at least headerBytes())
    /// give, when the fast path takes the file.
    static std::optional<Layout> layout(const QByteArray& head);
    /// Bytes of the headers layout() reads.
    static int headerBytes();
    /// Converts one stored row of `width` pixels to 0xFFRRGGBB words.
    static void convertRow(const uchar* stored, int width, QRgb* out);
};

#endif
