#include "render/pyramidbuild.h"

#include "common/availablecores.h"
#include "render/maploader.h"
#include "render/mapreading.h"

#include <QImageReader>

namespace {
constexpr qint64 kBytesPerPixel = 4;
}

PyramidBuild::PyramidBuild(MapCache cache, MapCache::Entry entry)
    : thread(&PyramidBuild::run, this, std::move(cache), std::move(entry))
{
}

PyramidBuild::~PyramidBuild()
{
    cancel.store(true);
    thread.join();
}

void PyramidBuild::whenFinished(std::function<void()> callback)
{
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (!finished()) {
            onFinished = std::move(callback);
            return;
        }
    }
    if (callback)
        callback();
}

// A failed build falls back as a waiting load would, except that the
// default map, already drawn, stays.
void PyramidBuild::run(MapCache cache, MapCache::Entry entry)
{
    std::optional<PyramidBuilder::Failure> failed = cache.build(entry, MapReading::kLargestWholeBytes, availableCores(), &cancel);
    if (!failed) {
        if (std::optional<MapPyramid> built = MapCache::open(entry, availableCores()).map)
            map = *built;
        else
            failed = PyramidBuilder::Failure{"its pyramid cannot be read back"};
    }
    if (failed && !cancel.load()) {
        QImageReader probe(entry.source);
        const QSize size = probe.size();
        if (!failed->mapDamaged
            && static_cast<qint64>(size.width()) * size.height() * kBytesPerPixel <= MapReading::kLargestWholeBytes) {
            MapLoader::report(entry.source, failed->message, "reading it whole instead");
            const MapLoader::Kind kind = entry.clouds ? MapLoader::Kind::Clouds : MapLoader::Kind::Day;
            map = MapLoader::readWhole(entry.source, kind).map;
        } else {
            MapLoader::report(entry.source, failed->message, "keeping the default map");
        }
    }
    std::function<void()> callback;
    {
        std::lock_guard<std::mutex> lock(mutex);
        done.store(true, std::memory_order_release);
        callback = std::move(onFinished);
    }
    if (callback)
        callback();
}
