// SPDX-License-Identifier: GPL-2.0-or-later
// The globe: its camera, the pixels of its surface points and the frame
// loops that trace its rows.
#include "render/globeprojection.h"

#include "render/footprint.h"
#include "render/lanekernel.h"
#include "render/renderer_constants.h"
#include "render/surface_inline.h"
#include "render/tracepath.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

using namespace render;
using render::footprint::Footprint;
using render::footprint::lodOf;

namespace {
constexpr int kLodColumns = 2;   // pixels of a row that share a footprint

/// A mirror pixel, to be shaded: where its ray meets the map, its light
/// value, lods and column.
struct Mirrored {
    double lon, row, light;
    double dayLod, nightLod, cloudsLod;
    int col;
};

} // namespace

GlobeProjection::GlobeProjection(const FrameView& view)
    : globe(view.sizePx, 0, 0, Surface::kGlobeRadius, GlobeView::Rotation{}, view.shiftPx)
{
    const Lens lens = lensFor(view.globeAreaPx, view.fovRad, view.zoom);
    Setup& f = setup;
    f.worldFromView = GlobeView::worldFromView(view.latRad, view.lonRad, view.rotationRad);
    f.F = lens.focalLength;
    f.D = lens.viewDistance;
    f.R = Surface::kGlobeRadius;
    const double K = f.D * f.D - f.R * f.R;
    f.b = 2 * f.D * (-f.F);
    f.bb = f.b * f.b;
    f.K4 = 4 * K;
    const double r2 = f.bb / (4 * K) - f.F * f.F;
    screenRadius = static_cast<int>(std::sqrt(r2));
    f.W = view.sizePx.width();
    f.H = view.sizePx.height();
    f.mirror = view.rotationRad == 0;
    // Where a frame of the globe area's own width W' pairs x with W' - 1 - x:
    // the globe area's pixels are those of such a frame for either parity.
    f.mirrorSum = 2 * (f.W / 2) - 1 + view.globeAreaPx.width() % 2;
    shiftX = view.shiftPx.x();
    shiftY = view.shiftPx.y();
    viewLong = view.lonRad;
    globe = GlobeView(view.sizePx, f.F, f.D, f.R, f.worldFromView, view.shiftPx);
}

GlobeProjection::Lens GlobeProjection::lensFor(const QSize& size, double fovRad, double zoom)
{
    const int m = std::min(size.width(), size.height());
    const double focalLength = m / std::tan(fovRad);
    return {focalLength, Surface::kGlobeRadius / std::sin(std::atan(0.5 * zoom * m / focalLength))};
}

double GlobeProjection::pixelsPerRadian() const
{
    return setup.F * setup.R / (setup.D - setup.R);
}

std::optional<SurfacePixel> GlobeProjection::pixelOf(double latRad, double lonRad, int) const
{
    return globe.projectFinite(latRad, lonRad);
}

std::optional<Projection::SurfacePoint> GlobeProjection::surfaceAt(int x, int y) const
{
    const RowSpan span = fullSpan(y - shiftY);
    const std::optional<Hit> hit = hitAt(x - shiftX - setup.W / 2, span, setup);
    if (!hit)
        return std::nullopt;
    return SurfacePoint{-hit->row, hit->lon};
}

std::vector<std::optional<Projection::SurfacePoint>> GlobeProjection::tracedPoints(int j) const
{
    std::vector<std::optional<SurfacePoint>> points(static_cast<size_t>(setup.W));
    forEachHit(fullSpan(j), setup, [&](int x, const Hit& hit) { points[static_cast<size_t>(x)] = SurfacePoint{-hit.row, hit.lon}; });
    return points;
}

Projection::RowRange GlobeProjection::tracedRows() const
{
    int startY = setup.H / 2 - screenRadius - 1;
    if (startY < 0)
        startY = 0;
    return {startY, setup.H - startY - 1};
}

GlobeProjection::RowSpan GlobeProjection::fullSpan(int j) const
{
    const int dy = setup.H / 2 - j;
    return RowSpan{0, setup.W - 1, dy, static_cast<double>(dy) * dy, setup.F * setup.F, j + shiftY};
}

std::optional<GlobeProjection::RowSpan> GlobeProjection::rowSpan(int j) const
{
    const Setup& f = setup;
    const int halfW = f.W / 2;
    const int halfH = f.H / 2;
    const long long dj = j - halfH;
    const long long s = static_cast<long long>(screenRadius) * screenRadius - dj * dj;
    int startX = s < 0 ? halfW : static_cast<int>(halfW - std::sqrt(static_cast<double>(s)));
    if (startX < 0)
        startX = 0;
    const int endX = f.mirror ? f.mirrorSum / 2 : f.W - startX - 1;

    const int imageRow = j + shiftY;
    if (imageRow < 0 || imageRow >= f.H)
        return std::nullopt;
    const int dy = halfH - j;
    return RowSpan{startX, endX, dy, static_cast<double>(dy) * dy, f.F * f.F, imageRow};
}

inline std::optional<GlobeProjection::Hit> GlobeProjection::hitAt(int dx, const RowSpan& span, const Setup& f)
{
    const double a = static_cast<double>(dx) * dx + span.dy2 + span.F2;
    const double disc = f.bb - a * f.K4;
    if (disc < 0)
        return std::nullopt;
    Hit h;
    h.dx = dx;
    h.dy = span.dy;
    // -b > 0 and 2a > 0, so the nearer of the two intersections is the one
    // with the minus sign.
    h.t = (-f.b - std::sqrt(disc)) / (2 * a);
    h.px = h.t * dx;
    h.py = h.t * span.dy;
    h.pz = f.D - h.t * f.F;
    const double (&m)[3][3] = f.worldFromView.m;   // world = m * view
    h.X = m[0][0] * h.px + m[0][1] * h.py + m[0][2] * h.pz;
    h.Y = m[1][0] * h.px + m[1][1] * h.py + m[1][2] * h.pz;
    h.Z = m[2][0] * h.px + m[2][1] * h.py + m[2][2] * h.pz;
    h.lon = std::atan(h.X / h.Z);
    if (h.Z < 0)
        h.lon += render::kPi;
    h.rho2 = h.X * h.X + h.Z * h.Z;
    h.rho = std::sqrt(h.rho2);
    h.row = std::atan(-h.Y / h.rho);
    return h;
}

LaneKernel::HitTerms GlobeProjection::hitTerms(const RowSpan& span, const Setup& f)
{
    LaneKernel::HitTerms terms{static_cast<double>(span.dy), span.dy2, span.F2, f.bb, f.K4, -f.b, f.D, f.F, {}};
    std::copy(&f.worldFromView.m[0][0], &f.worldFromView.m[0][0] + 9, &terms.worldFromView[0][0]);
    return terms;
}

LaneKernel::MirrorTerms GlobeProjection::mirrorTerms() const
{
    LaneKernel::MirrorTerms mirror{setup.mirror, 2 * viewLong, {}};
    const double* m = &setup.worldFromView.m[0][0];
    std::copy(m, m + 9, &mirror.worldFromView[0][0]);
    return mirror;
}

// hitAt's two atan steps, which stay scalar: no vector atan gives libm's bits.
void GlobeProjection::setAngles(LaneKernel::HitChunk& chunk, int count, int lanes)
{
    for (int i = 0; i < lanes; ++i) {
        if (i >= count || chunk.disc[i] < 0) {
            chunk.lon[i] = 0;
            chunk.row[i] = 0;
            continue;
        }
        chunk.lon[i] = std::atan(chunk.q[i]);
        if (chunk.Z[i] < 0)
            chunk.lon[i] += render::kPi;
        chunk.row[i] = std::atan(chunk.s[i]);
    }
}

template <typename Each>
void GlobeProjection::forEachHit(const RowSpan& span, const Setup& f, Each&& each)
{
    const int halfW = f.W / 2;
    const LaneKernel* kernel = LaneKernel::forPath(TracePath::active());
    if (!kernel) {
        for (int x = span.startX; x <= span.endX; ++x) {
            const std::optional<Hit> hit = hitAt(x - halfW, span, f);
            if (hit)
                each(x, *hit);
        }
        return;
    }
    const LaneKernel::HitTerms terms = hitTerms(span, f);
    LaneKernel::HitChunk chunk;
    for (int x0 = span.startX; x0 <= span.endX; x0 += LaneKernel::kChunkColumns) {
        const int n = std::min(LaneKernel::kChunkColumns, span.endX - x0 + 1);
        kernel->hits(terms, x0 - halfW, n, chunk);
        setAngles(chunk, n, n);
        for (int i = 0; i < n; ++i)
            if (chunk.disc[i] >= 0)
                each(x0 + i, hitOf(chunk, i, x0 + i - halfW, span.dy));
    }
}

GlobeProjection::Hit GlobeProjection::hitOf(const LaneKernel::HitChunk& chunk, int i, int dx, int dy)
{
    Hit h;
    h.dx = dx;
    h.dy = dy;
    h.t = chunk.t[i];
    h.px = chunk.px[i];
    h.py = chunk.py[i];
    h.pz = chunk.pz[i];
    h.X = chunk.X[i];
    h.Y = chunk.Y[i];
    h.Z = chunk.Z[i];
    h.lon = chunk.lon[i];
    h.rho2 = chunk.rho2[i];
    h.rho = chunk.rho[i];
    h.row = chunk.row[i];
    return h;
}

inline void GlobeProjection::mirrorPoint(const Hit& h, const Setup& f, double mirrored[3])
{
    const double (&m)[3][3] = f.worldFromView.m;
    const double mpx = -h.px;
    for (int i = 0; i < 3; ++i)
        mirrored[i] = m[i][0] * mpx + m[i][1] * h.py + m[i][2] * h.pz;
}

// Traces the disc's span of raster row j; with a mirrored frame each point
// also yields its mirror pixel, of which only the light and longitude are
// recomputed.
void GlobeProjection::traceRow(int j, const Surface& surface, const Pixels& pixels) const
{
    const std::optional<RowSpan> span = rowSpan(j);
    if (!span)
        return;
    const Setup& f = setup;
    QRgb* const out = pixels.bits + span->imageRow * pixels.stride;
    const LaneKernel* kernel = LaneKernel::forPath(TracePath::active());
    const std::optional<LaneKernel::ShadeTerms>& shading = surface.laneTerms();
    if (kernel && shading) {
        traceRowOnLanes(*span, *kernel, *shading, out);
        return;
    }
    forEachHit(*span, f, [&](int x, const Hit& hit) {
        MapImage::Cell dayRow;
        surface.locateDayRow(hit.row, &dayRow);
        const int col = x + shiftX;
        if (col >= 0 && col < f.W)
            out[col] = surface.shade(hit.lon, hit.row, dayRow, surface.lightValue(hit.X, hit.Y, hit.Z));

        if (!f.mirror)
            return;
        const int mCol = (f.mirrorSum - x) + shiftX;
        if (mCol < 0 || mCol >= f.W)
            return;
        double mirrored[3];
        mirrorPoint(hit, f, mirrored);
        out[mCol] = surface.shade(2 * viewLong - hit.lon, hit.row, dayRow,
                                  surface.lightValue(mirrored[0], mirrored[1], mirrored[2]));
    });
}

template <typename Shade>
void GlobeProjection::traceChunks(const RowSpan& span, const LaneKernel& kernel, QRgb* out, Shade&& shade) const
{
    const LaneKernel::HitTerms terms = hitTerms(span, setup);
    const int lanes = kernel.lanes();
    LaneKernel::HitChunk chunk;
    for (int x0 = span.startX; x0 <= span.endX; x0 += LaneKernel::kChunkColumns) {
        const int n = std::min(LaneKernel::kChunkColumns, span.endX - x0 + 1);
        const int whole = (n + lanes - 1) / lanes * lanes;
        kernel.hits(terms, x0 - setup.W / 2, n, chunk);
        setAngles(chunk, n, whole);
        shade(chunk, x0, n, whole);
        storeChunk(chunk, x0, n, out);
    }
}

// As traceRow's scalar loop, a chunk of columns at a time: the hits and the
// shading of the pixels and their mirror images on the kernel's lanes, the
// atan calls between them, then the pixels stored in traceRow's order.
void GlobeProjection::traceRowOnLanes(const RowSpan& span, const LaneKernel& kernel,
                                      const LaneKernel::ShadeTerms& shading, QRgb* out) const
{
    const LaneKernel::MirrorTerms mirror = mirrorTerms();
    traceChunks(span, kernel, out, [&](LaneKernel::HitChunk& chunk, int, int, int whole) {
        kernel.shadeHits(shading, mirror, whole, chunk);
    });
}

// The pixel of each hit and then its mirror image, in column order, as
// traceRow's scalar loop stores them.
void GlobeProjection::storeChunk(const LaneKernel::HitChunk& chunk, int x0, int n, QRgb* out) const
{
    const Setup& f = setup;
    for (int i = 0; i < n; ++i) {
        if (chunk.disc[i] < 0)
            continue;
        const int x = x0 + i;
        const int col = x + shiftX;
        if (col >= 0 && col < f.W)
            out[col] = chunk.colour[i];
        if (!f.mirror)
            continue;
        const int mCol = (f.mirrorSum - x) + shiftX;
        if (mCol >= 0 && mCol < f.W)
            out[mCol] = chunk.mirrorColour[i];
    }
}

// The derivatives of the hit point p = e + t r on the sphere by the pixel
// position (dp = t (dr - (n.dr / n.r) r), n the normal): in the view frame
// t e - k p w (e the unit vector of the column or row, w = (dx, dy, -F),
// k = t / p.w), in the world frame t m e - k p (m w); then in longitude
// and latitude.
Surface::MapLods GlobeProjection::lodsAt(const Hit& h, const Setup& f, const Surface::MapScales& scales)
{
    const double (&m)[3][3] = f.worldFromView.m;
    const double k = h.t / (h.px * h.dx + h.py * h.dy - h.pz * f.F);
    const double w[3] = {m[0][0] * h.dx + m[0][1] * h.dy - m[0][2] * f.F,
                         m[1][0] * h.dx + m[1][1] * h.dy - m[1][2] * f.F,
                         m[2][0] * h.dx + m[2][1] * h.dy - m[2][2] * f.F};
    const double perRho2 = 1 / h.rho2, perR2Rho = 1 / (f.R * f.R * h.rho);
    const auto angles = [&](int axis, double kp, double* dLon, double* dLat) {
        const double dX = h.t * m[0][axis] - kp * w[0];
        const double dY = h.t * m[1][axis] - kp * w[1];
        const double dZ = h.t * m[2][axis] - kp * w[2];
        *dLon = (h.Z * dX - h.X * dZ) * perRho2;
        *dLat = (dY * h.rho2 - h.Y * (h.X * dX + h.Z * dZ)) * perR2Rho;
    };
    Footprint fp;
    angles(0, k * h.px, &fp.lonX, &fp.latX);
    angles(1, k * h.py, &fp.lonY, &fp.latY);
    return {lodOf(fp, scales.dayX, scales.dayY), lodOf(fp, scales.nightX, scales.nightY),
            lodOf(fp, scales.cloudsX, scales.cloudsY)};
}

// As traceRow, each pixel drawn from the levels of its footprint (lodsAt).
void GlobeProjection::traceRowFiltered(int j, const Surface& surface, const Surface::MapScales& scales,
                                       const Pixels& pixels) const
{
    const std::optional<RowSpan> span = rowSpan(j);
    if (!span)
        return;
    const Setup& f = setup;
    QRgb* const out = pixels.bits + span->imageRow * pixels.stride;
    const LaneKernel* kernel = LaneKernel::forPath(TracePath::active());
    const std::optional<LaneKernel::ShadeTerms>& shading = surface.laneTerms();
    const std::optional<LaneKernel::LevelTerms>& levels = surface.laneLevels();
    if (kernel && levels) {
        traceRowFilteredOnLanes(*span, *kernel, *shading, *levels, scales, out);
        return;
    }
    Surface::MapLods lods{};
    int lodColumn = span->startX - kLodColumns;
    // The mirror pixels are shaded after the row's traced half: one pass
    // over each side of the map reads its rows in order, which the cache's
    // prefetching follows better than two sides at once.
    thread_local std::vector<Mirrored> mirrored;
    mirrored.clear();
    forEachHit(*span, f, [&](int x, const Hit& hit) {
        // Neighbouring columns cover nearly the same texels: a footprint
        // serves kLodColumns pixels of a row (and their mirror images).
        if (x - lodColumn >= kLodColumns) {
            lods = lodsAt(hit, f, scales);
            lodColumn = x;
        }
        const int col = x + shiftX;
        if (col >= 0 && col < f.W)
            out[col] = surface.shadeFiltered(hit.lon, hit.row, surface.lightValue(hit.X, hit.Y, hit.Z), lods);

        // The mirror pixel's footprint is the mirror image of this one's.
        if (!f.mirror)
            return;
        const int mCol = (f.mirrorSum - x) + shiftX;
        if (mCol < 0 || mCol >= f.W)
            return;
        double point[3];
        mirrorPoint(hit, f, point);
        mirrored.push_back({2 * viewLong - hit.lon, hit.row, surface.lightValue(point[0], point[1], point[2]),
                            lods.day, lods.night, lods.clouds, mCol});
    });
    for (const Mirrored& p : mirrored)
        out[p.col] = surface.shadeFiltered(p.lon, p.row, p.light, {p.dayLod, p.nightLod, p.cloudsLod});
}

// As traceRowFiltered's scalar loop, a chunk of columns at a time: each
// hit's lods as that loop finds them (a footprint a kLodColumns columns of
// hits), the shading on the kernel's lanes.
void GlobeProjection::traceRowFilteredOnLanes(const RowSpan& span, const LaneKernel& kernel,
                                              const LaneKernel::ShadeTerms& shading,
                                              const LaneKernel::LevelTerms& levels,
                                              const Surface::MapScales& scales, QRgb* out) const
{
    const LaneKernel::MirrorTerms mirror = mirrorTerms();
    constexpr double kUnfiltered = -std::numeric_limits<double>::infinity();   // a lane's lod where it misses
    Surface::MapLods lods{};
    int lodColumn = span.startX - kLodColumns;
    traceChunks(span, kernel, out, [&](LaneKernel::HitChunk& chunk, int x0, int n, int whole) {
        for (int i = 0; i < whole; ++i) {
            const int x = x0 + i;
            const bool hit = i < n && chunk.disc[i] >= 0;
            if (hit && x - lodColumn >= kLodColumns) {
                lods = lodsAt(hitOf(chunk, i, x - setup.W / 2, span.dy), setup, scales);
                lodColumn = x;
            }
            chunk.dayLod[i] = hit ? lods.day : kUnfiltered;
            chunk.nightLod[i] = hit ? lods.night : kUnfiltered;
            chunk.cloudsLod[i] = hit ? lods.clouds : kUnfiltered;
        }
        kernel.shadeFilteredHits(shading, levels, mirror, whole, chunk);
    });
}

namespace {
// The room the shown boxes leave for rounding: relative to an angle, and in
// radians and pixels besides.
constexpr double kBoxRelativeMargin = 1e-6;
constexpr double kBoxMarginRad = 1e-12;
constexpr double kBoxMarginPx = 4.0;

double widened(double angleRad) { return angleRad * (1 + kBoxRelativeMargin) + kBoxMarginRad; }
} // namespace

// Every shown point lies within the angle theta (at the globe's centre) of
// the view centre that belongs to the image's corner farthest from the
// disc's centre, as the angle grows with the distance from the disc's
// centre; beyond half the horizon's angle, where the inverse loses its
// precision, the horizon's angle itself bounds it.
Projection::SurfaceBox GlobeProjection::shownBox() const
{
    const Setup& f = setup;
    // Image column x = trunc(xi) + W/2 + shiftX shows xi in (left - 1, right).
    const double left = -(f.W / 2) - shiftX - 1 - kBoxMarginPx;
    const double right = f.W - f.W / 2 - shiftX + kBoxMarginPx;
    const double top = -(f.H / 2) - shiftY - 1 - kBoxMarginPx;
    const double bottom = f.H - f.H / 2 - shiftY + kBoxMarginPx;
    const double farX = std::max(std::fabs(left), std::fabs(right));
    const double farY = std::max(std::fabs(top), std::fabs(bottom));
    const double r = std::hypot(farX, farY) * (1 + kBoxRelativeMargin);
    const double horizonRad = std::acos(f.R / f.D);
    // r = F R sin(theta) / (D - R cos(theta)): cos(theta - beta) = r D / (R sqrt(r^2 + F^2)), beta = atan2(F, r).
    const double c = r * f.D / (f.R * std::hypot(r, f.F));
    double capRad = horizonRad;
    if (c < 1) {
        const double theta = std::atan2(f.F, r) - std::acos(c);
        if (theta < horizonRad / 2)
            capRad = theta;
    }
    capRad = widened(std::max(capRad, 0.0));
    const double latC = std::asin(std::clamp(f.worldFromView.m[1][2], -1.0, 1.0));
    const double lonC = std::atan2(f.worldFromView.m[0][2], f.worldFromView.m[2][2]);
    SurfaceBox box{latC - capRad, latC + capRad, lonC, kPi};
    if (std::fabs(latC) + capRad < kHalfPi) {
        const double s = std::sin(capRad) / std::cos(latC);
        if (s < 1)
            box.lonHalfWidthRad = widened(std::asin(s));
    }
    return box;
}
