#ifndef VANDRI_RENDER_PYRAMIDFILE_H
#define VANDRI_RENDER_PYRAMIDFILE_H

#include "render/mappyramid.h"

#include <QByteArray>
#include <QSize>
#include <QString>

#include <optional>
#include <vector>

/// The file a map's pyramid is kept in: a header page (magic, version, the
/// key of the map it was made from, the levels' sizes and places), then
/// every level as rows of 0xAARRGGBB words, each level on a page boundary,
/// so that the file is mapped into memory as it is and the frames read the
/// pages they need.
class PyramidFile
{
public:
    /// Where the levels of a map of `full` pixels lie in the file.
    struct Layout {
        std::vector<QSize> sizes;          ///< LevelChain::levelSizes(full)
        std::vector<qint64> offsets;       ///< bytes from the start of the file
        qint64 totalBytes = 0;
    };
    static Layout layoutFor(QSize full);

    /// The header page of a file with `layout`, made for the map `key`.
    static QByteArray header(const Layout& layout, const QByteArray& key);

    /// The pyramid in the file at `path`, mapped read-only, when the file is
    /// complete and was made for `key`; else nothing.
    static std::optional<MapPyramid> open(const QString& path, const QByteArray& key);

    static constexpr qint64 kPageBytes = 4096;
};

#endif
