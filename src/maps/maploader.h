// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef VANDRI_MAPS_MAPLOADER_H
#define VANDRI_MAPS_MAPLOADER_H

#include "maps/mapcache.h"
#include "maps/mappyramid.h"
#include "maps/mapreading.h"

#include <QByteArray>
#include <QString>

#include <memory>
#include <optional>

class PyramidBuild;

/// Reads a map file into the pyramid the frames draw from: a small map whole,
/// mapped from its pyramid file in the cache where that is whole, else
/// decoded into memory and written there for the next run; a large one from
/// its pyramid file in the cache, built first where there is none. A pyramid
/// that cannot be built (the cache cannot be written, the file is cut short)
/// is said on standard error in one line, and the map is read whole where
/// it fits, else the default map of its kind is drawn.
class MapLoader
{
public:
    /// What the map's kind is drawn as.
    enum class Kind { Day, Night, Clouds };

    /// A map read, or on its way.
    struct Loaded {
        MapPyramid map;                        ///< what to draw now
        std::shared_ptr<PyramidBuild> build;   ///< the map to draw once it is built, or null
        std::optional<QByteArray> error;       ///< why nothing can be drawn
    };

    /// Loads the map file at `path` as `kind` as `reading` says;
    /// `fallback` is the default map of the kind (empty: none).
    static Loaded load(const QString& path, Kind kind, const MapReading& reading, const QString& fallback);

    /// Reads the file at `path` whole, as every map was read (clouds
    /// prepared); its smaller levels are made by the first frame that needs
    /// them (Renderer).
    static Loaded readWhole(const QString& path, Kind kind);

    /// Says on standard error that the map file at `path` has no pyramid for
    /// `cause` and what is drawn `instead`.
    static void report(const QString& path, const QByteArray& cause, const char* instead);
};

#endif
