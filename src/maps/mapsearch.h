// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef VANDRI_RENDER_MAPSEARCH_H
#define VANDRI_RENDER_MAPSEARCH_H

#include "maps/maploader.h"
#include "maps/mapreading.h"
#include "maps/mapset.h"

#include <QImage>
#include <QString>

#include <optional>

/// Finds and reads the map files a renderer draws: a name is looked up as
/// given, then in the map directories (MapDirectories); no name is the
/// default file of its kind there. A map that cannot be found or read
/// carries the message (without a newline) that says why, naming every
/// place looked in.
class MapSearch
{
public:
    /// The kinds of map, each with its default file.
    enum class Map {
        Day,          ///< map.bmp
        Night,        ///< mapnight.bmp
        Clouds,       ///< no default: no name is no clouds
        Background,   ///< back.bmp, read whole
    };

    /// The map files of a renderer; a null name is the default file.
    struct Files {
        const char* day = nullptr;
        std::optional<const char*> night;    ///< nothing: no night map
        std::optional<const char*> clouds;   ///< nothing or a null name: no cloud map
        std::optional<const char*> back;     ///< nothing: no background picture
        bool backTiled = false;
    };

    /// The map `name` of kind `map` read as `reading` says (the background
    /// picture always whole). Clouds without a name are no map and no error.
    static MapLoader::Loaded load(const char* name, Map map, const MapReading& reading = MapReading());
    /// Every map `files` names, the files decoded at the same time on
    /// threads of their own.
    static MapSet loadAll(const Files& files, const MapReading& reading = MapReading());

private:
    /// The file of map `name` of kind `map`, or the message naming every
    /// place looked in.
    struct Found {
        QString path;
        std::optional<QByteArray> error;
    };
    static Found find(const char* name, Map map);
    /// The default file of `map` where the map directories have it, else empty.
    static QString defaultPath(Map map);
    /// The loader's kind of `map` (the background is read as a day map).
    static MapLoader::Kind kindOf(Map map);
    /// Reads the file `path` was found at, as `map` is read.
    static MapLoader::Loaded read(const QString& path, Map map, const MapReading& reading);
};

#endif
