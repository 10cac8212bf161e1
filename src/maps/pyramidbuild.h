// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef VANDRI_MAPS_PYRAMIDBUILD_H
#define VANDRI_MAPS_PYRAMIDBUILD_H

#include "maps/mapcache.h"
#include "maps/mappyramid.h"

#include <atomic>
#include <functional>
#include <mutex>
#include <thread>

/// A map's pyramid being built on a thread of its own while frames are
/// drawn with another map, or first checked there, when the one in the
/// cache has to be checked whole. When the build fails, the result is what
/// the caller's fallback makes of the failure (MapLoader: the map read whole
/// where it fits, said on standard error), or null. Shared by the renderers
/// of all screens.
class PyramidBuild
{
public:
    /// What to draw after a build that failed (not one stopped); run on the
    /// building thread.
    using Fallback = std::function<MapPyramid(const PyramidBuilder::Failure&)>;
    /// What the building thread does besides the build.
    struct Steps {
        bool openFirst = false;   ///< the pyramid in the cache is used when it is whole
        std::function<void(const QByteArray& damage)> damaged;   ///< it is not: say so, remove it
        Fallback fallback;
    };
    /// Starts building `entry` of `cache` on all cores.
    PyramidBuild(MapCache cache, MapCache::Entry entry, Steps steps);
    /// Stops a build that still runs (its temporary file is removed).
    ~PyramidBuild();
    PyramidBuild(const PyramidBuild&) = delete;
    PyramidBuild& operator=(const PyramidBuild&) = delete;

    /// Whether the build has ended; then result() holds the map.
    bool finished() const { return done.load(std::memory_order_acquire); }
    /// The built map (null when there is none); only once finished().
    const MapPyramid& result() const { return map; }
    /// Runs `callback` on the building thread when the build ends, or at
    /// once on this thread when it has ended already.
    void whenFinished(std::function<void()> callback);

private:
    void run(MapCache cache, MapCache::Entry entry, Steps steps);
    void finish();

    MapPyramid map;
    std::atomic<bool> done{false};
    std::atomic<bool> cancel{false};
    std::mutex mutex;
    std::function<void()> onFinished;
    std::thread thread;   // last: it starts once the rest is ready
};

#endif
