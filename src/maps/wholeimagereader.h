// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef VANDRI_MAPS_WHOLEIMAGEREADER_H
#define VANDRI_MAPS_WHOLEIMAGEREADER_H

#include "maps/mapimage.h"
#include "maps/maprowreader.h"

/// The rows of a map decoded whole: by Qt (MapImage::decode) for the formats
/// no streaming reader takes and for files those refuse, or a map already
/// read as the frames draw it (MapLoader's maps read whole).
class WholeImageReader : public MapRowReader
{
public:
    /// The reader of the file at `path` when its 32-bit pixels take at most
    /// `maxBytes`; else, or when Qt cannot read it, null and *error says why.
    static std::unique_ptr<WholeImageReader> open(const QString& path, qint64 maxBytes, QByteArray* error);
    /// The reader of `map` (not null): its texels as MapImage::texel gives them.
    static std::unique_ptr<WholeImageReader> of(MapImage map);
    bool readRows(QRgb* rows, qsizetype stride, int count) override;

private:
    explicit WholeImageReader(MapImage map);
    MapImage map;
    int nextRow = 0;
};

#endif
