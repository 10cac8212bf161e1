// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef VANDRI_RENDER_MAPSET_H
#define VANDRI_RENDER_MAPSET_H

#include "maps/maploader.h"

#include <optional>

/// The maps of a renderer as read (MapSearch::loadAll), each with its error.
struct MapSet {
    MapLoader::Loaded day;
    std::optional<MapLoader::Loaded> night;    ///< nothing: no night map
    std::optional<MapLoader::Loaded> clouds;   ///< nothing: no cloud map
    std::optional<MapLoader::Loaded> back;     ///< nothing: no background picture
    bool backTiled = false;                    ///< the background tiled, not stretched

    /// The day map `day` alone.
    static MapSet dayOnly(MapLoader::Loaded day)
    {
        MapSet maps;
        maps.day = std::move(day);
        return maps;
    }
};

#endif
