// SPDX-License-Identifier: GPL-2.0-or-later
#include "render/surfacelayer.h"

#include "render/frame.h"
#include "common/tracepool.h"

#include <thread>

namespace {
constexpr int kBandRows = 8;   // rows a thread traces in one go
} // namespace

void SurfaceLayer::draw(Frame& frame)
{
    const Projection& projection = frame.projection;
    const Projection::RowRange rows = projection.tracedRows();
    // Taken once, on this thread: bits() detaches a shared image here rather
    // than in a worker, and the workers write through the plain pointer.
    const Projection::Pixels pixels{reinterpret_cast<QRgb*>(frame.image.bits()),
                                    frame.image.bytesPerLine() / static_cast<qsizetype>(sizeof(QRgb))};
    // The sampling is chosen once a frame: a frame that shrinks no map reads
    // the full levels alone.
    const Surface::MapScales scales = frame.surface.mapScales(projection.pixelsPerRadian());
    frame.surface.makeLevels(scales);
    const Surface& surface = frame.surface;
    // Rows go to the threads a band at a time: neighbouring rows read the
    // same rows of the maps, which a band finds in its core's cache. The
    // calling thread still runs the callback before each of its rows.
    const std::function<void()>& between = frame.betweenRows;
    const std::thread::id caller = std::this_thread::get_id();
    const auto traceBands = [&](const auto& traceOne) {
        const int bands = (rows.last - rows.first) / kBandRows;
        frame.pool.run(0, bands, [&](int band) {
            const int first = rows.first + band * kBandRows;
            const bool onCaller = std::this_thread::get_id() == caller;
            for (int j = first; j <= rows.last && j < first + kBandRows; ++j) {
                if (onCaller && j != first)
                    between();
                traceOne(j);
            }
        }, between);
    };
    if (scales.filtered())
        traceBands([&](int j) { projection.traceRowFiltered(j, surface, scales, pixels); });
    else
        traceBands([&](int j) { projection.traceRow(j, surface, pixels); });
}
