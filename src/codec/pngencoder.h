// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef VANDRI_CODEC_PNGENCODER_H
#define VANDRI_CODEC_PNGENCODER_H

#include <QByteArray>
#include <QImage>

#include <optional>

/// About how many bytes of rows a band holds (at least one row): the unit
/// that one thread filters and compresses on its own.
inline constexpr qsizetype kPngBandBytes = 256 * 1024;

/// `image` as a PNG file of 8-bit RGB without alpha (every pixel keeps its
/// red, green and blue; alpha is dropped), lossless, made for a frame at
/// the speed of the frame: the rows are split into bands of about
/// kPngBandBytes, each band is filtered (Up: each byte less the one above
/// it) and compressed on its own (BandDeflater: runs of a byte and
/// literals, with Huffman codes of the band's own, or stored when that is
/// smaller), on `threads` threads (0: one per core this process may run
/// on, availableCores()), and the bands' blocks are joined into the one
/// zlib stream of the file. The bytes are the same for every thread count.
/// Nothing for a null image or when memory runs out.
std::optional<QByteArray> encodePng(const QImage& image, unsigned threads = 0);

#endif
