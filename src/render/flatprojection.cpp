// SPDX-License-Identifier: GPL-2.0-or-later
// The world map: pixels to surface points and back, and its frame loops.
#include "render/flatprojection.h"

#include "render/footprint.h"
#include "render/lanekernel.h"
#include "render/renderer_constants.h"
#include "render/surface_inline.h"
#include "render/tracepath.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

using namespace render;

namespace {
constexpr double kFullTurnDeg = 360.0;
constexpr double kHalfTurnDeg = 180.0;
constexpr double kQuarterTurnDeg = 90.0;
// More repetitions than this (a magnification below about 1/1000) are not
// drawn by the overlays.
constexpr int kMaxRepeatTurns = 1000;

/// deg wrapped into [-180, 180).
double wrapDeg(double deg)
{
    return deg - kFullTurnDeg * std::floor((deg + kHalfTurnDeg) / kFullTurnDeg);
}

/// The whole number below x, for the pixels of surface points; nothing
/// outside [0, limit).
std::optional<int> pixelIndex(double x, int limit)
{
    const double f = std::floor(x);
    if (!(f >= 0 && f < limit))
        return std::nullopt;
    return static_cast<int>(f);
}
} // namespace

FlatProjection::FlatProjection(const FrameView& view)
    : width(view.sizePx.width()), height(view.sizePx.height()), halfW(view.sizePx.width() / 2.0),
      halfH(view.sizePx.height() / 2.0), magW(view.zoom * view.sizePx.width()), lonCentreDeg(view.lonDeg),
      shiftX(view.shiftPx.x()), shiftY(view.shiftPx.y())
{
    // The image spans W / (mag W) turns, and the shift moves it by |DX| / (mag W).
    const double spanTurns = (width + std::fabs(static_cast<double>(shiftX))) / magW;
    turns = std::isfinite(spanTurns) ? static_cast<int>(std::min(std::ceil(spanTurns), double{kMaxRepeatTurns})) : 0;
    columns.reserve(static_cast<std::size_t>(std::max(width, 0)));
    for (int x = 0; x < width; ++x) {
        const double lon = columnLonRad(x);
        columns.push_back({lon, std::sin(lon), std::cos(lon)});
    }
}

double FlatProjection::columnLonDeg(int x) const
{
    return lonCentreDeg + (static_cast<double>(x) - shiftX + 0.5 - halfW) * kFullTurnDeg / magW;
}

double FlatProjection::rowLatDeg(int y) const
{
    return (halfH - (static_cast<double>(y) - shiftY) - 0.5) * kFullTurnDeg / magW;
}

double FlatProjection::columnLonRad(int x) const
{
    return toRadians(wrapDeg(columnLonDeg(x)));
}

std::optional<FlatProjection::Row> FlatProjection::row(int j) const
{
    const double latDeg = rowLatDeg(j);
    if (!(latDeg >= -kQuarterTurnDeg && latDeg <= kQuarterTurnDeg))
        return std::nullopt;
    const double lat = toRadians(latDeg);
    return Row{lat, std::sin(lat), std::cos(lat)};
}

std::optional<Projection::SurfacePoint> FlatProjection::surfaceAt(int x, int y) const
{
    if (x < 0 || x >= width || y < 0 || y >= height)
        return std::nullopt;
    const std::optional<Row> r = row(y);
    if (!r)
        return std::nullopt;
    return SurfacePoint{r->latRad, columnLonRad(x)};
}

// The centre of column x lies at x + 0.5 of the inverse mapping, so the
// floor of it is the pixel whose area holds the point.
std::optional<SurfacePixel> FlatProjection::pixelOf(double latRad, double lonRad, int turn) const
{
    const double latDeg = toDegrees(latRad);
    const double lonDeg = wrapDeg(toDegrees(lonRad) - lonCentreDeg) + kFullTurnDeg * turn;
    const std::optional<int> x = pixelIndex(lonDeg * magW / kFullTurnDeg + halfW + shiftX, width);
    const std::optional<int> y = pixelIndex(halfH - latDeg * magW / kFullTurnDeg + shiftY, height);
    if (!x || !y || !(std::fabs(latDeg) <= kQuarterTurnDeg))
        return std::nullopt;
    const double R = Surface::kGlobeRadius;
    const double X = R * std::cos(latRad) * std::sin(lonRad);
    const double Y = R * std::sin(latRad);
    const double Z = R * std::cos(latRad) * std::cos(lonRad);
    const double facing = std::cos(latRad) * std::cos(toRadians(lonDeg));
    return SurfacePixel{X, Y, Z, facing, *x, *y};
}

double FlatProjection::pixelsPerRadian() const
{
    return magW / kTwoPi;
}

int FlatProjection::radiusPx() const
{
    const double r = pixelsPerRadian();
    return r < double{1 << 30} ? static_cast<int>(r) : 1 << 30;
}

Projection::RowRange FlatProjection::tracedRows() const
{
    return {0, height - 1};
}

// A row shares its latitude (its sine, cosine and the day map's row), a
// column its longitude: each is worked out once.
void FlatProjection::traceRow(int j, const Surface& surface, const Pixels& pixels) const
{
    const std::optional<Row> r = row(j);
    if (!r)
        return;
    QRgb* const out = pixels.bits + j * pixels.stride;
    const double R = Surface::kGlobeRadius;
    const double mapRow = -r->latRad;
    const double Y = R * r->sinLat;
    const double Rc = R * r->cosLat;
    const LaneKernel* kernel = LaneKernel::forPath(TracePath::active());
    const std::optional<LaneKernel::ShadeTerms>& shading = surface.laneTerms();
    if (kernel && shading) {
        // The light values here, the shading on the kernel's lanes.
        constexpr int kChunk = LaneKernel::kChunkColumns;
        double lon[kChunk], rows[kChunk], light[kChunk];
        std::fill(rows, rows + kChunk, mapRow);
        for (int x0 = 0; x0 < width; x0 += kChunk) {
            const int n = std::min(kChunk, width - x0);
            for (int i = 0; i < n; ++i) {
                const Column& c = columns[static_cast<std::size_t>(x0 + i)];
                lon[i] = c.lonRad;
                light[i] = surface.lightValue(Rc * c.sinLon, Y, Rc * c.cosLon);
            }
            kernel->shade(*shading, {lon, rows, light, out + x0, n});
        }
        return;
    }
    MapImage::Cell dayRow{};
    surface.locateDayRow(mapRow, &dayRow);
    for (int x = 0; x < width; ++x) {
        const Column& c = columns[static_cast<std::size_t>(x)];
        const double light = surface.lightValue(Rc * c.sinLon, Y, Rc * c.cosLon);
        out[x] = surface.shade(c.lonRad, mapRow, dayRow, light);
    }
}

// A pixel covers 360 / (mag W) degrees of longitude and of latitude
// everywhere on the map, so one footprint serves the whole frame.
void FlatProjection::traceRowFiltered(int j, const Surface& surface, const Surface::MapScales& scales,
                                      const Pixels& pixels) const
{
    const std::optional<Row> r = row(j);
    if (!r)
        return;
    const double step = kTwoPi / magW;   // rad a pixel
    const footprint::Footprint fp{step, 0, 0, step};
    const Surface::MapLods lods{footprint::lodOf(fp, scales.dayX, scales.dayY),
                                footprint::lodOf(fp, scales.nightX, scales.nightY),
                                footprint::lodOf(fp, scales.cloudsX, scales.cloudsY)};
    QRgb* const out = pixels.bits + j * pixels.stride;
    const double R = Surface::kGlobeRadius;
    const double mapRow = -r->latRad;
    const double Y = R * r->sinLat;
    const double Rc = R * r->cosLat;
    const LaneKernel* kernel = LaneKernel::forPath(TracePath::active());
    const std::optional<LaneKernel::ShadeTerms>& shading = surface.laneTerms();
    const std::optional<LaneKernel::LevelTerms>& levels = surface.laneLevels();
    if (kernel && levels) {
        // The surface points here, their light and shading on the kernel's
        // lanes (none mirrored); lanes past the row's end are the point 0, 0.
        const int lanes = kernel->lanes();
        const LaneKernel::MirrorTerms noMirror{false, 0, {}};
        LaneKernel::HitChunk chunk{};
        std::fill(chunk.Y, chunk.Y + LaneKernel::kChunkColumns, Y);
        std::fill(chunk.dayLod, chunk.dayLod + LaneKernel::kChunkColumns, lods.day);
        std::fill(chunk.nightLod, chunk.nightLod + LaneKernel::kChunkColumns, lods.night);
        std::fill(chunk.cloudsLod, chunk.cloudsLod + LaneKernel::kChunkColumns, lods.clouds);
        for (int x0 = 0; x0 < width; x0 += LaneKernel::kChunkColumns) {
            const int n = std::min(LaneKernel::kChunkColumns, width - x0);
            const int whole = (n + lanes - 1) / lanes * lanes;
            for (int i = 0; i < whole; ++i) {
                const bool inside = i < n;
                const Column& c = columns[static_cast<std::size_t>(inside ? x0 + i : 0)];
                chunk.lon[i] = inside ? c.lonRad : 0;
                chunk.row[i] = inside ? mapRow : 0;
                chunk.X[i] = inside ? Rc * c.sinLon : 0;
                chunk.Z[i] = inside ? Rc * c.cosLon : 0;
            }
            kernel->shadeFilteredHits(*shading, *levels, noMirror, whole, chunk);
            std::copy(chunk.colour, chunk.colour + n, out + x0);
        }
        return;
    }
    for (int x = 0; x < width; ++x) {
        const Column& c = columns[static_cast<std::size_t>(x)];
        const double light = surface.lightValue(Rc * c.sinLon, Y, Rc * c.cosLon);
        out[x] = surface.shadeFiltered(c.lonRad, mapRow, light, lods);
    }
}

namespace {
constexpr double kBoxRelativeMargin = 1e-6;
constexpr double kBoxMarginRad = 1e-12;
constexpr double kBoxMarginPx = 2.0;
} // namespace

// From pixelOf's inverse: row y = floor(H/2 - lat * magW / 360 + DY) and
// column x = floor(lon' * magW / 360 + W/2 + DX), lon' the longitude from
// lonC, wrapped, plus any of the repeated turns.
Projection::SurfaceBox FlatProjection::shownBox() const
{
    const double degPerPx = kFullTurnDeg / magW;
    const double latMaxDeg = (halfH + shiftY + kBoxMarginPx) * degPerPx;
    const double latMinDeg = (halfH + shiftY - height - kBoxMarginPx) * degPerPx;
    const double lonMinDeg = (-halfW - shiftX - kBoxMarginPx) * degPerPx;
    const double lonMaxDeg = (width - halfW - shiftX + kBoxMarginPx) * degPerPx;
    const auto widen = [](double rad, double sign) { return rad + sign * (std::fabs(rad) * kBoxRelativeMargin + kBoxMarginRad); };
    SurfaceBox box{widen(toRadians(latMinDeg), -1), widen(toRadians(latMaxDeg), 1), 0, kPi};
    const double halfWidthDeg = (lonMaxDeg - lonMinDeg) / 2;
    if (halfWidthDeg < kHalfTurnDeg) {
        box.lonCentreRad = toRadians(wrapDeg(lonCentreDeg + (lonMinDeg + lonMaxDeg) / 2));
        box.lonHalfWidthRad = widen(toRadians(halfWidthDeg), 1);
    }
    return box;
}
