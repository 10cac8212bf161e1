// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef VANDRI_MAPS_MAPREADING_H
#define VANDRI_MAPS_MAPREADING_H

#include <QString>

/// How a renderer reads its map files.
struct MapReading {
    /// Maps of at most this many pixels are read whole: decoded on their
    /// first use and mapped from their copy in the cache after; larger ones
    /// are drawn from their pyramid in the cache.
    qint64 largestInMemoryPixels = 4096LL * 2048;
    /// Where the pyramids and copies are kept; empty: MapCache::defaultDirectory().
    QString cacheDirectory;
    /// The most the pyramids may take there together (MapCache).
    qint64 cacheBudgetBytes = 8LL * 1024 * 1024 * 1024;
    /// Whether loading waits for a pyramid that is not built yet (-dump,
    /// -once); else the default map of its kind is drawn while it is built
    /// on other threads.
    bool waitForPyramids = true;
    /// The most a map that cannot be streamed may take read whole: Qt's
    /// reader limit the program sets.
    static constexpr qint64 kLargestWholeBytes = 1024LL * 1024 * 1024;
    /// The largest map read at all, in pixels: a header that claims more
    /// is refused before anything is read or reserved.
    static constexpr int kLargestWidth = 43200;
    static constexpr int kLargestHeight = 21600;
};

#endif
