// SPDX-License-Identifier: GPL-2.0-or-later
#include "maps/maploader.h"

#include "common/availablecores.h"
#include "maps/pyramidbuild.h"

#include <QFile>
#include <QImageReader>

#include <cstdio>

namespace {
constexpr qint64 kBytesPerPixel = 4;
const char* const kNoMemoryForMap = "Not enough memory for map!";

/// The map's size from its header, without decoding it; invalid when the
/// header cannot be read.
QSize headerSize(const QString& path)
{
    QImageReader probe(path);
    probe.setDecideFormatFromContent(true);
    return probe.size();
}

bool fitsWhole(QSize size)
{
    return static_cast<qint64>(size.width()) * size.height() * kBytesPerPixel <= MapReading::kLargestWholeBytes;
}

/// The default map of its kind (or no clouds) for the map at `path` that
/// cannot be drawn for `cause`; without a default, the map read whole.
MapLoader::Loaded withDefault(const QString& path, MapLoader::Kind kind, const QByteArray& cause, const QString& fallback)
{
    if (fallback.isEmpty() && kind != MapLoader::Kind::Clouds) {
        MapLoader::report(path, cause, "reading it whole instead");
        return MapLoader::readWhole(path, kind);
    }
    if (fallback.isEmpty()) {
        MapLoader::report(path, cause, "drawing no clouds instead");
        return {};
    }
    MapLoader::report(path, cause, "drawing the default map instead");
    return MapLoader::readWhole(fallback, kind);
}

/// After a pyramid failed: the map read whole where it fits and the map
/// file is not at fault, else the default map of its kind.
MapLoader::Loaded withoutPyramid(const QString& path, MapLoader::Kind kind, const PyramidBuilder::Failure& failure,
                                 const QString& fallback)
{
    if (!failure.mapDamaged && fitsWhole(headerSize(path))) {
        MapLoader::report(path, failure.message, "reading it whole instead");
        return MapLoader::readWhole(path, kind);
    }
    return withDefault(path, kind, failure.message, fallback);
}

/// What a running program draws after the pyramid built while it drew the
/// default map failed: the map read whole where it fits and is not at
/// fault, else the default map it has (null).
MapPyramid afterFailedBuild(const MapCache::Entry& entry, const PyramidBuilder::Failure& failure)
{
    if (!failure.mapDamaged && fitsWhole(headerSize(entry.source))) {
        MapLoader::report(entry.source, failure.message, "reading it whole instead");
        return MapLoader::readWhole(entry.source, entry.clouds ? MapLoader::Kind::Clouds : MapLoader::Kind::Day).map;
    }
    MapLoader::report(entry.source, failure.message, "keeping the default map");
    return MapPyramid();
}

/// Why the map of `size` is not read at all: more pixels than any map may have.
std::optional<QByteArray> oversized(QSize size)
{
    if (size.width() <= MapReading::kLargestWidth && size.height() <= MapReading::kLargestHeight)
        return std::nullopt;
    return QByteArray::number(size.width()) + " x " + QByteArray::number(size.height()) + " pixels, more than the "
           + QByteArray::number(MapReading::kLargestWidth) + " x " + QByteArray::number(MapReading::kLargestHeight)
           + " a map may have";
}
} // namespace

void MapLoader::report(const QString& path, const QByteArray& cause, const char* instead)
{
    std::fprintf(stderr, "Map \"%s\": %s; %s.\n", QFile::encodeName(path).constData(), cause.constData(), instead);
}

MapLoader::Loaded MapLoader::readWhole(const QString& path, Kind kind)
{
    QFile file(path);
    QImage image;
    if (file.open(QIODevice::ReadOnly))
        image = MapImage::decode(&file);
    Loaded loaded;
    if (image.isNull()) {
        loaded.error = "Error while opening map \"" + path.toLocal8Bit() + "\"!";
        return loaded;
    }
    MapImage map = kind == Kind::Clouds ? MapImage::clouds(std::move(image)) : MapImage(std::move(image));
    if (map.isNull()) {
        loaded.error = kNoMemoryForMap;
        return loaded;
    }
    loaded.map = MapPyramid({map});
    return loaded;
}

/// Says that the pyramid of the map at `path` is damaged and removes it.
void discardDamaged(const QString& path, const MapCache::Entry& entry, const QByteArray& damage)
{
    MapLoader::report(path, "its pyramid " + QFile::encodeName(entry.path) + " is damaged (" + damage + ")",
                      "building it again");
    QFile::remove(entry.path);
    QFile::remove(PyramidFile::stampPathOf(entry.path));
}

/// The map at `path` read whole, from its copy in the cache where that is
/// whole (a damaged one said and removed), else decoded and copied there for
/// the runs after. A cache that cannot take it costs only that decoding
/// again: the map is drawn as read, without a word.
MapLoader::Loaded readThroughCache(const QString& path, MapLoader::Kind kind, const MapCache& cache)
{
    QByteArray cause;
    const std::optional<MapCache::Entry> entry = cache.entryFor(path, kind == MapLoader::Kind::Clouds, &cause);
    if (!entry)
        return MapLoader::readWhole(path, kind);
    const PyramidFile::Opened cached = MapCache::open(*entry, availableCores());
    if (cached.map)
        return {*cached.map, nullptr, std::nullopt};
    if (cached.damage)
        discardDamaged(path, *entry, *cached.damage);
    MapLoader::Loaded read = MapLoader::readWhole(path, kind);
    if (read.error || cache.convert(*entry, read.map.full(), availableCores()))
        return read;
    if (std::optional<MapPyramid> mapped = MapCache::open(*entry, availableCores()).map)
        return {*mapped, nullptr, std::nullopt};
    return read;
}

// A pyramid built while the program waits, or on a thread of its own while
// the default map is drawn; clouds have no default and are left out
// meanwhile. A damaged pyramid is built again in the same way. Where the
// frames need not wait, a pyramid that has to be checked whole (the first
// use after a boot or a change) is checked on that thread too, so that the
// first frame never waits for the disk to read it all.
MapLoader::Loaded MapLoader::load(const QString& path, Kind kind, const MapReading& reading, const QString& fallback)
{
    const MapCache cache(reading.cacheDirectory.isEmpty() ? MapCache::defaultDirectory() : reading.cacheDirectory,
                         reading.cacheBudgetBytes);
    cache.trimAtStart();
    const QSize size = headerSize(path);
    if (std::optional<QByteArray> refused = oversized(size)) {
        if (fallback.isEmpty() && kind != Kind::Clouds)
            return {MapPyramid(), nullptr, "Map \"" + QFile::encodeName(path) + "\": " + *refused + "."};
        return withDefault(path, kind, *refused, fallback);
    }
    if (!size.isValid())
        return readWhole(path, kind);
    if (static_cast<qint64>(size.width()) * size.height() <= reading.largestInMemoryPixels)
        return readThroughCache(path, kind, cache);
    QByteArray cause;
    const std::optional<MapCache::Entry> entry = cache.entryFor(path, kind == Kind::Clouds, &cause);
    if (!entry)
        return withoutPyramid(path, kind, {cause}, fallback);
    // The default map now, the pyramid from a thread of its own; nothing
    // when the default map cannot be read.
    const auto meanwhile = [&](bool openFirst) -> std::optional<Loaded> {
        if (reading.waitForPyramids || (fallback.isEmpty() && kind != Kind::Clouds))
            return std::nullopt;
        Loaded loaded = fallback.isEmpty() ? Loaded() : readWhole(fallback, kind);
        if (loaded.error)
            return std::nullopt;
        const MapCache::Entry built = *entry;
        PyramidBuild::Steps steps;
        steps.openFirst = openFirst;
        steps.damaged = [path, built](const QByteArray& damage) { discardDamaged(path, built, damage); };
        steps.fallback = [built](const PyramidBuilder::Failure& failure) { return afterFailedBuild(built, failure); };
        loaded.build = std::make_shared<PyramidBuild>(cache, built, std::move(steps));
        return loaded;
    };
    if (QFile::exists(entry->path) && !PyramidFile::checkedBefore(entry->path)) {
        if (std::optional<Loaded> later = meanwhile(true))
            return std::move(*later);
    }
    const PyramidFile::Opened cached = MapCache::open(*entry, availableCores());
    if (cached.map)
        return {*cached.map, nullptr, std::nullopt};
    if (cached.damage)
        discardDamaged(path, *entry, *cached.damage);
    if (std::optional<Loaded> later = meanwhile(false))
        return std::move(*later);
    if (std::optional<PyramidBuilder::Failure> failed = cache.build(*entry, MapReading::kLargestWholeBytes, availableCores()))
        return withoutPyramid(path, kind, *failed, fallback);
    if (std::optional<MapPyramid> built = MapCache::open(*entry, availableCores()).map)
        return {*built, nullptr, std::nullopt};
    return withoutPyramid(path, kind, {"its pyramid cannot be read back"}, fallback);
}
