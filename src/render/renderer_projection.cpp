// Camera, viewing position, light direction and the frame pipeline.
#include "render/renderer.h"

#include "astro/sunpos.h"
#include "render/renderer_constants.h"

#include <QCoreApplication>

#include <algorithm>
#include <cmath>
#include <cstring>

using namespace render;

namespace {
constexpr double kFullTurnDegrees = 360.0;
constexpr double kHalfTurnDegrees = 180.0;
constexpr double kQuarterTurnDegrees = 90.0;

void processPendingEvents()
{
    if (QCoreApplication::instance())
        QCoreApplication::processEvents();
}
} // namespace

void Renderer::setViewPos(double lat, double lon)
{
    while (lat >= kFullTurnDegrees)
        lat -= kFullTurnDegrees;
    while (lat <= -kFullTurnDegrees)
        lat += kFullTurnDegrees;
    if (lat > kQuarterTurnDegrees) {          // over the north pole
        lat = kHalfTurnDegrees - lat;
        lon += kHalfTurnDegrees;
    }
    if (lat < -kQuarterTurnDegrees) {         // over the south pole
        lat = -kHalfTurnDegrees - lat;
        lon += kHalfTurnDegrees;
    }
    while (lon >= kFullTurnDegrees)
        lon -= kFullTurnDegrees;
    while (lon <= -kFullTurnDegrees)
        lon += kFullTurnDegrees;
    if (lon > kHalfTurnDegrees)
        lon -= kFullTurnDegrees;
    if (lon < -kHalfTurnDegrees)
        lon += kFullTurnDegrees;
    viewLat = toRadians(lat);
    viewLong = toRadians(lon);
}

void Renderer::calcDistance()
{
    const int m = std::min(offscreenImage->width(), offscreenImage->height());
    focalLength = m / std::tan(fov);
    viewDistance = globeRadius / std::sin(std::atan(0.5 * zoom * m / focalLength));
}

void Renderer::calcLightVector()
{
    SunPos::GetSunPos(renderTime, &sunLat, &sunLong);
    lightX = std::sin(sunLong) * std::cos(sunLat);
    lightY = std::sin(sunLat);
    lightZ = std::cos(sunLat) * std::cos(sunLong);
}

// M = Ry(viewLong) * Rx(-viewLat) * Rz(rotation), written out term by term.
Renderer::ViewMatrix Renderer::viewMatrix() const
{
    const double sp = std::sin(viewLat), cp = std::cos(viewLat);
    const double sl = std::sin(viewLong), cl = std::cos(viewLong);
    const double sr = std::sin(rotation), cr = std::cos(rotation);
    ViewMatrix vm;
    vm.m[0][0] = cl * cr - sr * sl * sp;
    vm.m[0][1] = -cl * sr - cr * sl * sp;
    vm.m[0][2] = sl * cp;
    vm.m[1][0] = cp * sr;
    vm.m[1][1] = cr * cp;
    vm.m[1][2] = sp;
    vm.m[2][0] = -sl * cr - sr * cl * sp;
    vm.m[2][1] = sr * sl - cr * cl * sp;
    vm.m[2][2] = cl * cp;
    return vm;
}

void Renderer::renderFrame()
{
    const int H = offscreenImage->height();
    for (int y = 0; y < H; ++y)
        std::memset(offscreenImage->scanLine(y), 0, offscreenImage->bytesPerLine());
    if (backImageLoaded)
        copyBackImage();
    if (starsVisible)
        drawStars();

    const ViewMatrix vm = viewMatrix();
    const double F = focalLength;
    const double D = viewDistance;
    const double R = globeRadius;
    const double K = D * D - R * R;
    const double b = 2 * D * (-F);
    const double r2 = b * b / (4 * K) - F * F;
    screenRadius = static_cast<int>(std::sqrt(r2));

    int startY = H / 2 - screenRadius - 1;
    if (startY < 0)
        startY = 0;
    const int endY = H - startY - 1;
    for (int j = startY; j <= endY; ++j) {
        processPendingEvents();
        traceRow(j, vm, b, K);
    }

    if (gridType != 0)
        drawGrid();
    if (markersVisible)
        drawMarkers();
    if (labelVisible)
        drawLabel();
}

// Traces the disc's span of raster row j. With rotation exactly 0 the view is
// left-right symmetric, so only the left half is traced and each point also
// yields its mirror pixel; only its light and longitude are recomputed.
void Renderer::traceRow(int j, const ViewMatrix& vm, double b, double K)
{
    const int W = offscreenImage->width();
    const int H = offscreenImage->height();
    const int halfW = W / 2;
    const int halfH = H / 2;

    const int s = screenRadius * screenRadius - (j - halfH) * (j - halfH);
    int startX = s < 0 ? halfW : static_cast<int>(halfW - std::sqrt(static_cast<double>(s)));
    if (startX < 0)
        startX = 0;
    int endX = W - startX - 1;

    const int imageRow = j + shiftY;
    if (imageRow < 0 || imageRow >= H)
        return;
    QRgb* out = reinterpret_cast<QRgb*>(offscreenImage->scanLine(imageRow));

    const bool mirror = rotation == 0;
    if (mirror)
        endX = W - halfW - 1;

    const double F = focalLength;
    const double D = viewDistance;
    const double R = globeRadius;
    const double exponent = 1 - transition;
    const double (&m)[3][3] = vm.m;
    const int dy = halfH - j;

    for (int x = startX; x <= endX; ++x) {
        const int dx = x - halfW;
        const double a = static_cast<double>(dx) * dx + static_cast<double>(dy) * dy + F * F;
        const double disc = b * b - 4 * a * K;
        if (disc < 0)
            continue;
        const double root = std::sqrt(disc);
        const double t = std::min((-b + root) / (2 * a), (-b - root) / (2 * a));
        const double px = t * dx;
        const double py = t * dy;
        const double pz = D - t * F;

        const double X = m[0][0] * px + m[0][1] * py + m[0][2] * pz;
        const double Y = m[1][0] * px + m[1][1] * py + m[1][2] * pz;
        const double Z = m[2][0] * px + m[2][1] * py + m[2][2] * pz;

        double lon = std::atan(X / Z);
        if (Z < 0)
            lon += kPi;
        const double row = std::atan(-Y / std::sqrt(X * X + Z * Z));
        const double light = std::pow((lightX * X + lightY * Y + lightZ * Z) / R, exponent);

        const int col = x + shiftX;
        if (col >= 0 && col < W)
            out[col] = getPixelColor(lon, row, light);

        if (!mirror)
            continue;
        const double mpx = -px;
        const double mX = m[0][0] * mpx + m[0][1] * py + m[0][2] * pz;
        const double mY = m[1][0] * mpx + m[1][1] * py + m[1][2] * pz;
        const double mZ = m[2][0] * mpx + m[2][1] * py + m[2][2] * pz;
        const double mLight = std::pow((lightX * mX + lightY * mY + lightZ * mZ) / R, exponent);
        const int mCol = (W - 1 - x) + shiftX;
        if (mCol >= 0 && mCol < W)
            out[mCol] = getPixelColor(2 * viewLong - lon, row, mLight);
    }
}
