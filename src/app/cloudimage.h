// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef VANDRI_APP_CLOUDIMAGE_H
#define VANDRI_APP_CLOUDIMAGE_H

#include <QByteArray>
#include <QImage>
#include <QString>

/// The check and decoding of a cloud image that came from outside (a
/// download or the cache): the size its header declares is checked before a
/// pixel is decoded, so that a small body cannot make the program allocate
/// gigabytes. Safe to call on any thread.
class CloudImage
{
public:
    /// At most this many pixels (256 MB at 32 bits a pixel): 8192 x 8192, or
    /// a 11584 x 5792 equirectangular map.
    static constexpr qint64 kMaxPixels = qint64(8192) * 8192;

    /// The image, or why there is none.
    struct Decoded {
        QImage image;    ///< as MapImage::decode gives it; null on failure
        QString error;   ///< the cause, one line without a newline; empty on success
    };

    /// Decodes `body` (any format Qt reads, detected from the content) as a
    /// map file is decoded, after checking that it is an image whose header
    /// declares a size of at most kMaxPixels.
    static Decoded decode(const QByteArray& body);
};

#endif
