// The frame loop of frames that show a map smaller than it is: each pixel
// samples the pyramid levels that match the part of the map it covers.
#include "render/renderer.h"

#include "maps/levelchain.h"
#include "render/renderer_constants.h"
#include "render/renderer_shading_inline.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

using namespace render;

namespace {
constexpr double kHalf = 0.5;
constexpr int kLodColumns = 2;   // pixels of a row that share a footprint

/// How far the surface point of one pixel moves, in radians of longitude
/// and latitude, when the pixel moves one column (x) or one row (y).
struct Footprint {
    double lonX, latX, lonY, latY;
};

/// A mirror pixel, to be shaded: where its ray meets the map, its light
/// value, lods and column.
struct Mirrored {
    double lon, row, light;
    double dayLod, nightLod, cloudsLod;
    int col;
};

/// log2 x for a finite x > 0, within 0.003: the exponent from the bits and
/// log2 of the mantissa m in [1, 2) by a cubic in m - 1 that is exact at
/// both ends, so the result is continuous. Zero gives about -1023, infinity
/// and NaN about 1024. (The level weights need no more; libm's log2 was a
/// tenth of a filtered frame.)
inline double fastLog2(double x)
{
    constexpr int kMantissaBits = 52;
    constexpr std::uint64_t kMantissaMask = (std::uint64_t{1} << kMantissaBits) - 1;
    constexpr std::uint64_t kExponentMask = 0x7FF;
    constexpr int kExponentBias = 1023;
    constexpr double kC1 = 1.45, kC2 = -0.6590255737304688, kC3 = 1 - kC1 - kC2;
    std::uint64_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    const int exponent = static_cast<int>((bits >> kMantissaBits) & kExponentMask) - kExponentBias;
    bits = (bits & kMantissaMask) | (static_cast<std::uint64_t>(kExponentBias) << kMantissaBits);
    double m;
    std::memcpy(&m, &bits, sizeof m);
    const double t = m - 1;
    return exponent + t * (kC1 + t * (kC2 + t * kC3));
}

/// log2 of the longer side, in texels, of a footprint on a map of
/// `perLon` x `perLat` texels a radian; minus infinity for a map not
/// filtered (perLon 0).
inline double lodOf(const Footprint& f, double perLon, double perLat)
{
    if (perLon <= 0)
        return -std::numeric_limits<double>::infinity();
    const double ux = f.lonX * perLon, vx = f.latX * perLat;
    const double uy = f.lonY * perLon, vy = f.latY * perLat;
    return kHalf * fastLog2(std::max(ux * ux + vx * vx, uy * uy + vy * vy));
}
} // namespace

// The choice goes by the map's texels a turn along the equator (the rows of
// a map that is not twice as wide as high do not count); the footprints of
// the filtered frames measure both axes.
double Renderer::filterScale(const MapPyramid& map, double texelsPerRadian) const
{
    // A map too small for smaller levels is never filtered; the levels of
    // one read whole are made when a frame first needs them (makeLevels).
    if (map.isNull() || LevelChain::levelSizes(QSize(map.full().width(), map.full().height())).size() < 2)
        return 0;
    const double pixelsPerRadian = focalLength * globeRadius / (viewDistance - globeRadius);
    return texelsPerRadian / pixelsPerRadian > kFilterAboveTexels ? texelsPerRadian : 0;
}

Renderer::MapScales Renderer::mapScales() const
{
    const auto scale = [this](const MapPyramid& map, double* x, double* y) {
        const bool filtered = filterScale(map, map.texelsPerRadianX()) > 0;
        *x = filtered ? map.texelsPerRadianX() : 0;
        *y = filtered ? map.texelsPerRadianY() : 0;
    };
    MapScales s{};
    scale(dayLevels, &s.dayX, &s.dayY);
    if (nightMapLoaded)
        scale(nightLevels, &s.nightX, &s.nightY);
    if (cloudMapLoaded)
        scale(cloudLevels, &s.cloudsX, &s.cloudsY);
    return s;
}

// A map read whole has only itself; its smaller levels are made by the
// first frame that shrinks it, so that a start-up that never shrinks one
// does not wait for them. Without the memory for them the map is sampled
// from itself alone.
void Renderer::makeLevels(const MapScales& scales)
{
    const auto make = [](MapPyramid& levels, double scale) {
        if (scale > 0 && levels.levelCount() == 1) {
            MapPyramid made = MapPyramid::inMemory(levels.full());
            if (!made.isNull())
                levels = std::move(made);
        }
    };
    make(dayLevels, scales.dayX);
    make(nightLevels, scales.nightX);
    make(cloudLevels, scales.cloudsX);
}

bool Renderer::filtersMaps() const
{
    const MapScales s = mapScales();
    return s.dayX > 0 || s.nightX > 0 || s.cloudsX > 0;
}

// The derivatives of the hit point p = e + t r on the sphere by the pixel
// position (dp = t (dr - (n.dr / n.r) r), n the normal): in the view frame
// t e - k p w (e the unit vector of the column or row, w = (dx, dy, -F),
// k = t / p.w), in the world frame t m e - k p (m w); then in longitude
// and latitude.
Renderer::MapLods Renderer::lodsAt(const Hit& h, const FrameSetup& f, const MapScales& scales)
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
void Renderer::traceRowFiltered(int j, const FrameSetup& f, const MapScales& scales) const
{
    const std::optional<RowSpan> span = rowSpan(j, f);
    if (!span)
        return;
    const int halfW = f.W / 2;
    MapLods lods{};
    int lodColumn = span->startX - kLodColumns;
    // The mirror pixels are shaded after the row's traced half: one pass
    // over each side of the map reads its rows in order, which the cache's
    // prefetching follows better than two sides at once.
    thread_local std::vector<Mirrored> mirrored;
    mirrored.clear();
    for (int x = span->startX; x <= span->endX; ++x) {
        const std::optional<Hit> hit = hitAt(x - halfW, *span, f);
        if (!hit)
            continue;
        // Neighbouring columns cover nearly the same texels: a footprint
        // serves kLodColumns pixels of a row (and their mirror images).
        if (x - lodColumn >= kLodColumns) {
            lods = lodsAt(*hit, f, scales);
            lodColumn = x;
        }
        const int col = x + shiftX;
        if (col >= 0 && col < f.W)
            span->out[col] = shadeFiltered(hit->lon, hit->row, lightValue(hit->X, hit->Y, hit->Z, f), lods);

        // The mirror pixel's footprint is the mirror image of this one's.
        if (!f.mirror)
            continue;
        const int mCol = (f.mirrorSum - x) + shiftX;
        if (mCol < 0 || mCol >= f.W)
            continue;
        double point[3];
        mirrorPoint(*hit, f, point);
        mirrored.push_back({2 * viewLong - hit->lon, hit->row, lightValue(point[0], point[1], point[2], f), lods.day,
                            lods.night, lods.clouds, mCol});
    }
    for (const Mirrored& p : mirrored)
        span->out[p.col] = shadeFiltered(p.lon, p.row, p.light, {p.dayLod, p.nightLod, p.cloudsLod});
}
