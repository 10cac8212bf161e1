#ifndef VANDRI_TESTS_SUPPORT_SYNTHMAP_H
#define VANDRI_TESTS_SUPPORT_SYNTHMAP_H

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

} // namespace synthmap

#endif
