// SPDX-License-Identifier: GPL-2.0-or-later
#include "maps/mappyramid.h"

#include "maps/levelchain.h"
#include "maps/mapimage_inline.h"
#include "maps/mapconstants.h"
#include "common/tracepool.h"

#include <QImage>

#include <cstring>

namespace {
constexpr double kHalfTexel = 0.5;
}

// Level 0's texel k lies at u = k, so it covers [k - 1/2, k + 1/2); a texel
// of level L covers its share of the same span, its centre offset by half
// a texel of level 0 less half a texel of its own.
MapPyramid::MapPyramid(std::vector<MapImage> maps)
    : levels(std::move(maps))
{
    if (isNull())
        return;
    const MapImage& full = levels.front();
    for (const MapImage& m : levels) {
        placements.push_back({kHalfTexel * m.width() / full.width() - kHalfTexel,
                              kHalfTexel * m.height() / full.height() - kHalfTexel});
    }
    columnsPerRadian = full.width() / maps::kTwoPi;
    rowsPerRadian = full.height() / maps::kPi;
}

MapPyramid MapPyramid::inMemory(MapImage full)
{
    if (full.isNull())
        return MapPyramid();
    const std::vector<QSize> sizes = LevelChain::levelSizes(QSize(full.width(), full.height()));
    std::vector<QImage> images;
    for (std::size_t i = 1; i < sizes.size(); ++i) {
        images.emplace_back(sizes[i], QImage::Format_RGB32);
        if (images.back().isNull())
            return MapPyramid();
    }
    TracePool pool(1);
    LevelChain chain(QSize(full.width(), full.height()), [&](int level, int firstRow, const QRgb* rows, int count) {
        QImage& image = images[static_cast<std::size_t>(level - 1)];
        for (int r = 0; r < count; ++r)
            std::memcpy(image.scanLine(firstRow + r), rows + static_cast<qsizetype>(r) * image.width(),
                        static_cast<std::size_t>(image.width()) * sizeof(QRgb));
    }, pool);
    // An 8-bit map is read through its colour table, a row at a time.
    std::vector<QRgb> row(static_cast<std::size_t>(full.width()));
    for (int y = 0; y < full.height(); ++y) {
        for (int x = 0; x < full.width(); ++x)
            row[static_cast<std::size_t>(x)] = full.texel(x, y);
        chain.addRows(row.data(), full.width(), 1);
    }
    std::vector<MapImage> maps = {std::move(full)};
    for (QImage& image : images)
        maps.emplace_back(std::move(image));
    return MapPyramid(std::move(maps));
}
