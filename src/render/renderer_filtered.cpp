// The frame loop of frames that show a map smaller than it is: each pixel
// samples the pyramid levels that match the part of the map it covers.
#include "render/renderer.h"

#include "render/levelchain.h"
#include "render/renderer_constants.h"
#include "render/renderer_shading_inline.h"

#include <cmath>
#include <limits>

using namespace render;

namespace {
constexpr double kHalf = 0.5;

/// How far the surface point of one pixel moves, in radians of longitude
/// and latitude, when the pixel moves one column (x) or one row (y).
struct Footprint {
    double lonX, latX, lonY, latY;
};

/// log2 of the longer side, in texels, of a footprint on a map of
/// `perLon` x `perLat` texels a radian; minus infinity for a map not
/// filtered (perLon 0).
inline double lodOf(const Footprint& f, double perLon, double perLat)
{
    if (perLon <= 0)
        return -std::numeric_limits<double>::infinity();
    const double ux = f.lonX * perLon, vx = f.latX * perLat;
    const double uy = f.lonY * perLon, vy = f.latY * perLat;
    return kHalf * std::log2(std::max(ux * ux + vx * vx, uy * uy + vy * vy));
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

// As traceRow, with each pixel's footprint: the derivatives of the ray's hit
// point p = e + t r on the sphere by the pixel position (dp = t (dr - (n.dr /
// n.r) r), n the normal), turned into the world frame and into longitude
// and latitude.
void Renderer::traceRowFiltered(int j, const FrameSetup& f, const MapScales& scales) const
{
    const int halfW = f.W / 2;
    const int halfH = f.H / 2;
    const long long dj = j - halfH;
    const long long s = static_cast<long long>(screenRadius) * screenRadius - dj * dj;
    int startX = s < 0 ? halfW : static_cast<int>(halfW - std::sqrt(static_cast<double>(s)));
    if (startX < 0)
        startX = 0;
    const int endX = f.mirror ? f.W - halfW - 1 : f.W - startX - 1;

    const int imageRow = j + shiftY;
    if (imageRow < 0 || imageRow >= f.H)
        return;
    QRgb* out = f.bits + imageRow * f.stride;

    const double (&m)[3][3] = f.worldFromView.m;   // world = m * view
    const int dy = halfH - j;
    const double dy2 = static_cast<double>(dy) * dy;
    const double F2 = f.F * f.F;
    const double R2 = f.R * f.R;
    for (int x = startX; x <= endX; ++x) {
        const int dx = x - halfW;
        const double a = static_cast<double>(dx) * dx + dy2 + F2;
        const double disc = f.bb - a * f.K4;
        if (disc < 0)
            continue;
        const double t = (-f.b - std::sqrt(disc)) / (2 * a);
        const double px = t * dx;
        const double py = t * dy;
        const double pz = f.D - t * f.F;

        const double X = m[0][0] * px + m[0][1] * py + m[0][2] * pz;
        const double Y = m[1][0] * px + m[1][1] * py + m[1][2] * pz;
        const double Z = m[2][0] * px + m[2][1] * py + m[2][2] * pz;

        double lon = std::atan(X / Z);
        if (Z < 0)
            lon += kPi;
        const double rowAngle = std::atan(-Y / std::sqrt(X * X + Z * Z));

        // The hit point's derivatives by the column (x) and the row (y) in
        // the view frame, then in the world frame.
        const double nr = px * dx + py * dy - pz * f.F;
        const double vx[3] = {t * (1 - px * dx / nr), -t * px * dy / nr, t * px * f.F / nr};
        const double vy[3] = {-t * py * dx / nr, t * (1 - py * dy / nr), t * py * f.F / nr};
        const double rho2 = X * X + Z * Z;
        const double rho = std::sqrt(rho2);
        const auto angles = [&](const double v[3], double* dLon, double* dLat) {
            const double dX = m[0][0] * v[0] + m[0][1] * v[1] + m[0][2] * v[2];
            const double dY = m[1][0] * v[0] + m[1][1] * v[1] + m[1][2] * v[2];
            const double dZ = m[2][0] * v[0] + m[2][1] * v[1] + m[2][2] * v[2];
            *dLon = (Z * dX - X * dZ) / rho2;
            *dLat = (dY * rho2 - Y * (X * dX + Z * dZ)) / (R2 * rho);
        };
        Footprint fp;
        angles(vx, &fp.lonX, &fp.latX);
        angles(vy, &fp.lonY, &fp.latY);
        const MapLods lods{lodOf(fp, scales.dayX, scales.dayY), lodOf(fp, scales.nightX, scales.nightY),
                           lodOf(fp, scales.cloudsX, scales.cloudsY)};

        const int col = x + shiftX;
        if (col >= 0 && col < f.W)
            out[col] = shadeFiltered(lon, rowAngle, lightValue(X, Y, Z, f), lods);

        // The mirror pixel's footprint is the mirror image of this one's.
        if (!f.mirror)
            continue;
        const int mCol = (f.W - 1 - x) + shiftX;
        if (mCol < 0 || mCol >= f.W)
            continue;
        const double mpx = -px;
        const double mX = m[0][0] * mpx + m[0][1] * py + m[0][2] * pz;
        const double mY = m[1][0] * mpx + m[1][1] * py + m[1][2] * pz;
        const double mZ = m[2][0] * mpx + m[2][1] * py + m[2][2] * pz;
        out[mCol] = shadeFiltered(2 * viewLong - lon, rowAngle, lightValue(mX, mY, mZ, f), lods);
    }
}
