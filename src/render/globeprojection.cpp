// SPDX-License-Identifier: GPL-2.0-or-later
// The globe: its camera, the pixels of its surface points and the frame
// loops that trace its rows.
#include "render/globeprojection.h"

#include "render/footprint.h"
#include "render/renderer_constants.h"
#include "render/surface_inline.h"
#include "render/tracepath.h"

#include <algorithm>
#include <cmath>
#include <vector>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define VANDRI_TRACE_X86 1
#include <immintrin.h>
#endif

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

constexpr int kChunkColumns = 64;   // columns whose arithmetic is done before their atan calls

/// The ray-sphere arithmetic of up to kChunkColumns consecutive columns, a
/// lane per column, for hitAt's remaining steps: q = X / Z and s = -Y / rho
/// are the arguments of its two atan calls. Padded to a whole register.
struct HitChunk {
    alignas(32) double t[kChunkColumns], px[kChunkColumns], py[kChunkColumns], pz[kChunkColumns];
    alignas(32) double X[kChunkColumns], Y[kChunkColumns], Z[kChunkColumns];
    alignas(32) double q[kChunkColumns], rho2[kChunkColumns], rho[kChunkColumns], s[kChunkColumns];
    alignas(32) double disc[kChunkColumns];
};

/// The terms of one row that every column of a chunk shares.
struct ChunkTerms {
    double dy, dy2, F2, bb, K4, minusB, D, F;
    const double (*m)[3];
};
} // namespace

#ifdef VANDRI_TRACE_X86
namespace {
// hitAt's operations in its order, two columns a register: SSE2 rounds each
// double operation as the scalar code does, so every lane is bit for bit
// hitAt's value.
void chunkSse2(double dx0, int n, const ChunkTerms& c, HitChunk& h)
{
    const __m128d two = _mm_set1_pd(2.0), step = _mm_set1_pd(2.0);
    const __m128d signBit = _mm_set1_pd(-0.0);
    const __m128d dy = _mm_set1_pd(c.dy), dy2 = _mm_set1_pd(c.dy2), F2 = _mm_set1_pd(c.F2);
    const __m128d bb = _mm_set1_pd(c.bb), K4 = _mm_set1_pd(c.K4), minusB = _mm_set1_pd(c.minusB);
    const __m128d D = _mm_set1_pd(c.D), F = _mm_set1_pd(c.F);
    __m128d m[3][3];
    for (int i = 0; i < 3; ++i)
        for (int k = 0; k < 3; ++k)
            m[i][k] = _mm_set1_pd(c.m[i][k]);
    __m128d dx = _mm_set_pd(dx0 + 1, dx0);
    for (int i = 0; i < n; i += 2, dx = _mm_add_pd(dx, step)) {
        const __m128d a = _mm_add_pd(_mm_add_pd(_mm_mul_pd(dx, dx), dy2), F2);
        const __m128d disc = _mm_sub_pd(bb, _mm_mul_pd(a, K4));
        const __m128d t = _mm_div_pd(_mm_sub_pd(minusB, _mm_sqrt_pd(disc)), _mm_mul_pd(two, a));
        const __m128d px = _mm_mul_pd(t, dx), py = _mm_mul_pd(t, dy);
        const __m128d pz = _mm_sub_pd(D, _mm_mul_pd(t, F));
        const auto row = [&](int r) {
            return _mm_add_pd(_mm_add_pd(_mm_mul_pd(m[r][0], px), _mm_mul_pd(m[r][1], py)), _mm_mul_pd(m[r][2], pz));
        };
        const __m128d X = row(0), Y = row(1), Z = row(2);
        const __m128d rho2 = _mm_add_pd(_mm_mul_pd(X, X), _mm_mul_pd(Z, Z));
        const __m128d rho = _mm_sqrt_pd(rho2);
        _mm_store_pd(h.disc + i, disc);
        _mm_store_pd(h.t + i, t);
        _mm_store_pd(h.px + i, px);
        _mm_store_pd(h.py + i, py);
        _mm_store_pd(h.pz + i, pz);
        _mm_store_pd(h.X + i, X);
        _mm_store_pd(h.Y + i, Y);
        _mm_store_pd(h.Z + i, Z);
        _mm_store_pd(h.q + i, _mm_div_pd(X, Z));
        _mm_store_pd(h.rho2 + i, rho2);
        _mm_store_pd(h.rho + i, rho);
        _mm_store_pd(h.s + i, _mm_div_pd(_mm_xor_pd(Y, signBit), rho));
    }
}

// As chunkSse2, four columns a register.
__attribute__((target("avx2"))) void chunkAvx2(double dx0, int n, const ChunkTerms& c, HitChunk& h)
{
    const __m256d two = _mm256_set1_pd(2.0), step = _mm256_set1_pd(4.0);
    const __m256d signBit = _mm256_set1_pd(-0.0);
    const __m256d dy = _mm256_set1_pd(c.dy), dy2 = _mm256_set1_pd(c.dy2), F2 = _mm256_set1_pd(c.F2);
    const __m256d bb = _mm256_set1_pd(c.bb), K4 = _mm256_set1_pd(c.K4), minusB = _mm256_set1_pd(c.minusB);
    const __m256d D = _mm256_set1_pd(c.D), F = _mm256_set1_pd(c.F);
    __m256d m[3][3];
    for (int i = 0; i < 3; ++i)
        for (int k = 0; k < 3; ++k)
            m[i][k] = _mm256_set1_pd(c.m[i][k]);
    __m256d dx = _mm256_set_pd(dx0 + 3, dx0 + 2, dx0 + 1, dx0);
    for (int i = 0; i < n; i += 4, dx = _mm256_add_pd(dx, step)) {
        const __m256d a = _mm256_add_pd(_mm256_add_pd(_mm256_mul_pd(dx, dx), dy2), F2);
        const __m256d disc = _mm256_sub_pd(bb, _mm256_mul_pd(a, K4));
        const __m256d t = _mm256_div_pd(_mm256_sub_pd(minusB, _mm256_sqrt_pd(disc)), _mm256_mul_pd(two, a));
        const __m256d px = _mm256_mul_pd(t, dx), py = _mm256_mul_pd(t, dy);
        const __m256d pz = _mm256_sub_pd(D, _mm256_mul_pd(t, F));
        // (A lambda would not inherit the target.)
        __m256d world[3];
        for (int r = 0; r < 3; ++r)
            world[r] = _mm256_add_pd(_mm256_add_pd(_mm256_mul_pd(m[r][0], px), _mm256_mul_pd(m[r][1], py)),
                                     _mm256_mul_pd(m[r][2], pz));
        const __m256d X = world[0], Y = world[1], Z = world[2];
        const __m256d rho2 = _mm256_add_pd(_mm256_mul_pd(X, X), _mm256_mul_pd(Z, Z));
        const __m256d rho = _mm256_sqrt_pd(rho2);
        _mm256_store_pd(h.disc + i, disc);
        _mm256_store_pd(h.t + i, t);
        _mm256_store_pd(h.px + i, px);
        _mm256_store_pd(h.py + i, py);
        _mm256_store_pd(h.pz + i, pz);
        _mm256_store_pd(h.X + i, X);
        _mm256_store_pd(h.Y + i, Y);
        _mm256_store_pd(h.Z + i, Z);
        _mm256_store_pd(h.q + i, _mm256_div_pd(X, Z));
        _mm256_store_pd(h.rho2 + i, rho2);
        _mm256_store_pd(h.rho + i, rho);
        _mm256_store_pd(h.s + i, _mm256_div_pd(_mm256_xor_pd(Y, signBit), rho));
    }
}
} // namespace
#endif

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

template <typename Each>
void GlobeProjection::forEachHit(const RowSpan& span, const Setup& f, Each&& each)
{
    const int halfW = f.W / 2;
    const TracePath::Kind path = TracePath::active();
#ifdef VANDRI_TRACE_X86
    if (path != TracePath::Kind::Scalar) {
        const ChunkTerms terms{static_cast<double>(span.dy), span.dy2, span.F2, f.bb, f.K4, -f.b, f.D, f.F,
                               f.worldFromView.m};
        HitChunk chunk;
        for (int x0 = span.startX; x0 <= span.endX; x0 += kChunkColumns) {
            const int n = std::min(kChunkColumns, span.endX - x0 + 1);
            const double dx0 = x0 - halfW;
            if (path == TracePath::Kind::Avx2)
                chunkAvx2(dx0, n, terms, chunk);
            else
                chunkSse2(dx0, n, terms, chunk);
            for (int i = 0; i < n; ++i) {
                if (chunk.disc[i] < 0)
                    continue;
                Hit h;
                h.dx = x0 + i - halfW;
                h.dy = span.dy;
                h.t = chunk.t[i];
                h.px = chunk.px[i];
                h.py = chunk.py[i];
                h.pz = chunk.pz[i];
                h.X = chunk.X[i];
                h.Y = chunk.Y[i];
                h.Z = chunk.Z[i];
                h.lon = std::atan(chunk.q[i]);
                if (h.Z < 0)
                    h.lon += render::kPi;
                h.rho2 = chunk.rho2[i];
                h.rho = chunk.rho[i];
                h.row = std::atan(chunk.s[i]);
                each(x0 + i, h);
            }
        }
        return;
    }
#else
    (void)path;
#endif
    for (int x = span.startX; x <= span.endX; ++x) {
        const std::optional<Hit> hit = hitAt(x - halfW, span, f);
        if (hit)
            each(x, *hit);
    }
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
