// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef VANDRI_CODEC_BMPENCODER_H
#define VANDRI_CODEC_BMPENCODER_H

#include <QByteArray>
#include <QImage>

#include <optional>

/// About how many bytes of the file's rows one thread converts at a time (at
/// least one row).
inline constexpr qsizetype kBmpBandBytes = 512 * 1024;

/// `image` (Format_RGB32 or Format_ARGB32) as an uncompressed BMP file: rows
/// of 8-bit blue, green, red (alpha dropped), bottom row first, each padded
/// with zeros to a multiple of four bytes, the header giving the image's dots
/// per meter (2834, 72 dpi, where it has none) -- the bytes Qt's BMP writer
/// gives for such an image. The rows are converted in bands of about
/// kBmpBandBytes on `threads` threads (0: one per core this process may run
/// on, availableCores()) straight into the file's bytes. Nothing for a null
/// image, another format, a file of 4 GiB or more, or when memory runs out.
std::optional<QByteArray> encodeBmp(const QImage& image, unsigned threads = 0);

#endif
