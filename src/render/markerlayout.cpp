// SPDX-License-Identifier: GPL-2.0-or-later
// Which places of a marker list cover one another in the default views.
#include "render/markerlayout.h"

#include "markers/location.h"
#include "markers/markerlist.h"
#include "render/renderer.h"
#include "render/renderer_constants.h"

#include <QPoint>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <optional>

using namespace render;

namespace {

constexpr double kFullTurnDeg = 360.0;

/// n + 1 values from `from` to `to`, at most `step` apart (n >= 1).
std::vector<double> evenSteps(double from, double to, double step)
{
    const int n = std::max(1, static_cast<int>(std::ceil((to - from) / step)));
    std::vector<double> values;
    for (int k = 0; k <= n; ++k)
        values.push_back(from + (to - from) * k / n);
    return values;
}

} // namespace

MarkerLayout::MarkerLayout(QSize frameSize, const RenderOptions& options)
    : frameSize(frameSize), options(options)
{
    overlay.setTextScale(options.textScale);
}

std::vector<MarkerLayout::Clash> MarkerLayout::clashes(const MarkerList& markers)
{
    const std::vector<const Location*> places(markers.begin(), markers.end());
    const std::size_t n = places.size();
    const double readable = std::cos(toRadians(kReadableDeg));
    const double visible = std::cos(toRadians(kVisibleDeg));
    const QRect frame(QPoint(0, 0), frameSize);

    std::vector<double> longitudes = evenSteps(-kFullTurnDeg / 2, kFullTurnDeg / 2, kViewStepDeg);
    longitudes.pop_back();   // +180 is -180 again
    std::vector<bool> found(n * n, false);
    std::vector<Clash> result;
    std::vector<std::optional<QRect>> areas(n);
    std::vector<double> facing(n);
    for (double lat : evenSteps(-kMaxSunLatDeg, kMaxSunLatDeg, kViewStepDeg))
        for (double lon : longitudes) {
            const GlobeView view = Renderer::cameraFor(frameSize, options, lat, lon);
            for (std::size_t i = 0; i < n; ++i) {
                const auto p = view.projectFinite(toRadians(places[i]->getLatitude()),
                                                  toRadians(places[i]->getLongitude()));
                areas[i].reset();
                if (p && p->facing >= visible) {
                    areas[i] = overlay.area(places[i]->getName(), QPoint(p->x, p->y)).intersected(frame);
                    facing[i] = p->facing;
                }
            }
            for (std::size_t i = 0; i < n; ++i)
                for (std::size_t j = i + 1; j < n; ++j)
                    if (areas[i] && areas[j] && std::max(facing[i], facing[j]) >= readable && !found[i * n + j]
                        && gapBetween(*areas[i], *areas[j]) < kMinGapPx) {
                        found[i * n + j] = true;
                        result.push_back({static_cast<int>(i), static_cast<int>(j), lat, lon});
                    }
        }
    std::sort(result.begin(), result.end(), [](const Clash& a, const Clash& b) {
        return a.first != b.first ? a.first < b.first : a.second < b.second;
    });
    return result;
}

std::vector<int> MarkerLayout::select(int count, const std::vector<Clash>& clashes)
{
    std::vector<bool> kept(static_cast<std::size_t>(std::max(count, 0)), true);
    // Taken in the order of their second place, each clash comes after every
    // clash that decides whether its first place is kept.
    std::vector<Clash> ordered = clashes;
    std::sort(ordered.begin(), ordered.end(), [](const Clash& a, const Clash& b) {
        return a.second != b.second ? a.second < b.second : a.first < b.first;
    });
    for (const Clash& c : ordered)
        if (kept[static_cast<std::size_t>(c.first)])
            kept[static_cast<std::size_t>(c.second)] = false;
    std::vector<int> indices;
    for (int i = 0; i < count; ++i)
        if (kept[static_cast<std::size_t>(i)])
            indices.push_back(i);
    return indices;
}

QFont MarkerLayout::nameFont() const { return overlay.nameFont(); }

int MarkerLayout::gapBetween(const QRect& a, const QRect& b)
{
    const int dx = std::max(b.left() - a.right(), a.left() - b.right()) - 1;
    const int dy = std::max(b.top() - a.bottom(), a.top() - b.bottom()) - 1;
    return std::max(dx, dy);
}
