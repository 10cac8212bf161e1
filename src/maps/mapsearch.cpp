// SPDX-License-Identifier: GPL-2.0-or-later
#include "maps/mapsearch.h"

#include "common/mapdirectories.h"

#include <QFile>

#include <future>

namespace {
/// The default file of each kind of map (MapSearch::Map); null: none.
const char* defaultName(MapSearch::Map map)
{
    switch (map) {
    case MapSearch::Map::Day:
        return "map.bmp";
    case MapSearch::Map::Night:
        return "mapnight.bmp";
    case MapSearch::Map::Background:
        return "back.bmp";
    case MapSearch::Map::Clouds:
        break;
    }
    return nullptr;
}

/// A map that is no map for `error`.
MapLoader::Loaded failed(const QByteArray& error) { return {MapPyramid(), nullptr, error}; }
} // namespace

// Looks for a given name as a path first and in the map directories second, so a file at the path
// wins over a listed one of the same name. A null name goes straight to the directories with the
// default file. Clouds have no default, so a null name must not come here with Map::Clouds; the
// callers sort that case out beforehand.
MapSearch::Found MapSearch::find(const char* name, Map map)
{
    // A lambda, so that the list of directories is put together only when a message needs it.
    const auto places = [] { return MapDirectories::listed().toLocal8Bit(); };
    if (!name) {
        const QString file = QString::fromLatin1(defaultName(map));
        if (const std::optional<QString> found = MapDirectories::find(file))
            return {*found, std::nullopt};
        return {QString(), "Cannot find map \"" + file.toLocal8Bit() + "\" in " + places() + "."};
    }
    const QString own = QString::fromLocal8Bit(name);
    if (QFile::exists(own))
        return {own, std::nullopt};
    if (const std::optional<QString> found = MapDirectories::find(own))
        return {*found, std::nullopt};
    return {QString(), QByteArray("File \"") + name + "\" not found, neither as given nor in " + places() + "."};
}

QString MapSearch::defaultPath(Map map)
{
    // Returns before find() would be asked for a default that does not exist.
    if (!defaultName(map))
        return QString();
    const Found found = find(nullptr, map);
    return found.error ? QString() : found.path;
}

MapLoader::Kind MapSearch::kindOf(Map map)
{
    switch (map) {
    case Map::Night:
        return MapLoader::Kind::Night;
    case Map::Clouds:
        return MapLoader::Kind::Clouds;
    case Map::Day:
    case Map::Background:
        break;
    }
    return MapLoader::Kind::Day;
}

MapLoader::Loaded MapSearch::read(const QString& path, Map map, const MapReading& reading)
{
    // The background uses neither the limits in `reading` nor a fallback path.
    if (map == Map::Background)
        return MapLoader::readWhole(path, MapLoader::Kind::Day);
    return MapLoader::load(path, kindOf(map), reading, defaultPath(map));
}

MapLoader::Loaded MapSearch::load(const char* name, Map map, const MapReading& reading)
{
    if (!name && map == Map::Clouds)
        return {};
    const Found found = find(name, map);
    if (found.error)
        return failed(*found.error);
    return read(found.path, map, reading);
}

// Names are found here, as the toolkit's paths are read on this thread; only
// the reading and decoding of a file runs on another.
MapSet MapSearch::loadAll(const Files& files, const MapReading& reading)
{
    const auto later = [&reading](const char* name, Map map) {
        const Found found = find(name, map);
        if (found.error) {
            // A failed search gives a future that is ready at once, so the collecting code below
            // treats it like a finished read.
            std::promise<MapLoader::Loaded> none;
            none.set_value(failed(*found.error));
            return none.get_future();
        }
        // Looked up before the task starts; calling read() inside the task would run
        // defaultPath(), and so the directory search, on the other thread.
        const QString fallback = map == Map::Background ? QString() : defaultPath(map);
        const QString path = found.path;
        // The task holds its own copies, including one of `reading`, and so does not depend on
        // this lambda's locals. The async policy forces a thread; a deferred task would only run
        // inside get(), one after another.
        return std::async(std::launch::async, [path, map, reading, fallback] {
            if (map == Map::Background)
                return MapLoader::readWhole(path, MapLoader::Kind::Day);
            return MapLoader::load(path, kindOf(map), reading, fallback);
        });
    };
    std::future<MapLoader::Loaded> day = later(files.day, Map::Day);
    std::future<MapLoader::Loaded> night, clouds, back;
    if (files.night)
        night = later(*files.night, Map::Night);
    if (files.clouds && *files.clouds)
        clouds = later(*files.clouds, Map::Clouds);
    if (files.back)
        back = later(*files.back, Map::Background);
    MapSet maps;
    // Results are collected only after every task has started, so the wait is about that of the
    // slowest map, not the sum. A kind that was not asked for has an invalid future, and its
    // optional stays empty.
    maps.day = day.get();
    if (night.valid())
        maps.night = night.get();
    if (clouds.valid())
        maps.clouds = clouds.get();
    if (back.valid())
        maps.back = back.get();
    maps.backTiled = files.backTiled;
    return maps;
}
