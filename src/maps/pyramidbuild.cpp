// SPDX-License-Identifier: GPL-2.0-or-later
#include "maps/pyramidbuild.h"

#include "common/availablecores.h"
#include "maps/mapreading.h"

// Checks or builds one pyramid on its own thread and publishes the result once. run() may take the
// cached file, else it builds and reopens it, or asks the fallback; its paths all end in finish().
// `map` is written only before `done` is stored with release order, so whoever sees finished()
// return true also sees the complete map.
PyramidBuild::PyramidBuild(MapCache cache, MapCache::Entry entry, Steps steps)
    : thread(&PyramidBuild::run, this, std::move(cache), std::move(entry), std::move(steps))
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
        // Tested under the lock finish() holds while setting `done`, so a callback is either
        // stored in time or run below, not lost.
        if (!finished()) {
            onFinished = std::move(callback);
            return;
        }
    }
    if (callback)
        callback();
}

void PyramidBuild::run(MapCache cache, MapCache::Entry entry, Steps steps)
{
    if (steps.openFirst) {
        PyramidFile::Opened cached = MapCache::open(entry, availableCores(), &cancel);
        if (cancel.load()) {
            finish();
            return;
        }
        if (cached.map) {
            map = std::move(*cached.map);
            finish();
            return;
        }
        if (cached.damage && steps.damaged)
            steps.damaged(*cached.damage);
    }
    std::optional<PyramidBuilder::Failure> failed = cache.build(entry, MapReading::kLargestWholeBytes, availableCores(), &cancel);
    if (!failed) {
        if (std::optional<MapPyramid> built = MapCache::open(entry, availableCores()).map)
            map = *built;
        else
            failed = PyramidBuilder::Failure{"its pyramid cannot be read back"};
    }
    if (failed && !cancel.load() && steps.fallback)
        map = steps.fallback(*failed);
    finish();
}

void PyramidBuild::finish()
{
    // Called outside the lock, as a callback that itself calls whenFinished() would otherwise
    // deadlock.
    std::function<void()> callback;
    {
        std::lock_guard<std::mutex> lock(mutex);
        done.store(true, std::memory_order_release);
        callback = std::move(onFinished);
    }
    if (callback)
        callback();
}
