// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef VANDRI_TESTS_SUPPORT_SYNTHMAP_H
#define VANDRI_TESTS_SUPPORT_SYNTHMAP_H

#include <QByteArray>
#include <QImage>
#include <QRgb>
#include <QString>

#include <functional>

/// Map files made on the spot for the tests and benchmarks, of any size, in
/// little memory: the pixels are computed a row at a time.
namespace synthmap {

/// The colour of pixel x, y of a map.
using Pattern = std::function<QRgb(int x, int y)>;

/// A day map's pattern: smooth colour ramps with finer structure, so that
/// every level of a pyramid differs.
QRgb dayPattern(int x, int y);
/// A night map's pattern: dark, with lit dots.
QRgb nightPattern(int x, int y);

/// Writes a w x h JPEG of `pattern` to `path` with cjpeg (libjpeg-turbo's
/// tool), the rows streamed to it as a PPM; false when cjpeg is missing or
/// fails.
bool writeJpeg(const QString& path, int w, int h, const Pattern& pattern, int quality = 90);

/// Whether cjpeg can be run.
bool haveCjpeg();

/// A w x h image of `pattern` in memory (RGB32).
QImage image(int w, int h, const Pattern& pattern);

// Damage done to map files, as a disk, a download or a careless tool does it.

/// Writes `bytes` over the file at `path` from `offset` on (negative: from
/// the end); false when the file cannot be written there.
bool overwrite(const QString& path, qint64 offset, const QByteArray& bytes);
/// Flips the stored checksum of the first chunk of `type` ("IDAT") of the
/// PNG file at `path`; false when it has none.
bool breakPngChunkChecksum(const QString& path, const char* type);
/// Sets the size the first frame header (SOF) of the JPEG file at `path`
/// claims, leaving its data as they are; false when it has none.
bool setJpegHeaderSize(const QString& path, int w, int h);

} // namespace synthmap

#endif
