// Camera, viewing position, light direction and the frame pipeline.
#include "render/renderer.h"

#include "render/textfont.h"

#include "astro/sunpos.h"
#include "render/gridoverlay.h"
#include "render/label.h"
#include "render/renderer_constants.h"
#include "render/renderer_shading_inline.h"
#include "common/tracepool.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <thread>

using namespace render;

namespace {
constexpr int kBandRows = 8;   // rows a thread traces in one go
constexpr qsizetype kClearBandBytes = 256 * 1024;   // bytes of the frame a thread clears in one go
constexpr double kFullTurnDegrees = 360.0;
constexpr double kHalfTurnDegrees = 180.0;
constexpr double kQuarterTurnDegrees = 90.0;
constexpr QRgb kWhite = 0xFFFFFFFF;
constexpr int kShadedGridGain = 3;    // shaded grid: the globe's colour tripled
constexpr int kMaxChannel = 255;

/// x reduced into (-360, 360) as repeated subtraction or addition of 360
/// would (fmod is exact, and ends where the loops end for any value); a
/// value already inside is left alone, signed zero included.
double reduceTurns(double x)
{
    if (std::fabs(x) < kFullTurnDegrees)
        return x;
    return std::fmod(x, kFullTurnDegrees) + 0.0;   // + 0.0: the loops end on +0, not -0
}
} // namespace

void Renderer::setViewPos(double lat, double lon)
{
    const ViewCentre centre = viewCentre(lat, lon);
    viewLat = centre.latRad;
    viewLong = centre.lonRad;
}

Renderer::ViewCentre Renderer::viewCentre(double lat, double lon)
{
    // A value that is no number (from any source) would poison every pixel.
    if (!std::isfinite(lat))
        lat = 0;
    if (!std::isfinite(lon))
        lon = 0;
    lat = reduceTurns(lat);
    if (lat > kQuarterTurnDegrees) {          // over the north pole
        lat = kHalfTurnDegrees - lat;
        lon += kHalfTurnDegrees;
    }
    if (lat < -kQuarterTurnDegrees) {         // over the south pole
        lat = -kHalfTurnDegrees - lat;
        lon += kHalfTurnDegrees;
    }
    lon = reduceTurns(lon);
    if (lon > kHalfTurnDegrees)
        lon -= kFullTurnDegrees;
    if (lon < -kHalfTurnDegrees)
        lon += kFullTurnDegrees;
    return {toRadians(lat), toRadians(lon)};
}

void Renderer::calcDistance()
{
    const Lens lens = lensFor(globeArea, fov, zoom);
    focalLength = lens.focalLength;
    viewDistance = lens.viewDistance;
}

QSize Renderer::globeAreaFor(const QSize& frameSize, const RenderOptions& options)
{
    return options.globeAreaPx.isEmpty() ? frameSize : options.globeAreaPx.boundedTo(frameSize);
}

Renderer::Lens Renderer::lensFor(const QSize& size, double fovRad, double zoom)
{
    const int m = std::min(size.width(), size.height());
    const double focalLength = m / std::tan(fovRad);
    return {focalLength, kGlobeRadius / std::sin(std::atan(0.5 * zoom * m / focalLength))};
}

void Renderer::calcLightVector()
{
    const SunPos::SubPoint sun = SunPos::subSolarPoint(renderTime);
    sunLat = sun.latRad;
    sunLong = sun.lonRad;
    lightX = std::sin(sunLong) * std::cos(sunLat);
    lightY = std::sin(sunLat);
    lightZ = std::cos(sunLat) * std::cos(sunLong);
}

// As the constructor applies options: one that a setter would ignore keeps
// the default.
GlobeView Renderer::cameraFor(const QSize& size, const RenderOptions& options, double latDeg, double lonDeg)
{
    const RenderOptions defaults;
    const bool zoomValid = std::isfinite(options.zoom) && options.zoom > 0;
    const QSize area = globeAreaFor(size, options);
    const double zoom = limitedZoom(area, zoomValid ? options.zoom : defaults.zoom);
    const bool fovValid = options.fovDeg > 0 && options.fovDeg < RenderOptions::kMaxFovDeg;
    const double fovRad = toRadians(fovValid ? options.fovDeg : defaults.fovDeg);
    const double rotationDeg = std::isfinite(options.rotationDeg) ? options.rotationDeg : defaults.rotationDeg;
    const Lens lens = lensFor(area, fovRad, zoom);
    const ViewCentre centre = viewCentre(latDeg, lonDeg);
    return GlobeView(size, lens.focalLength, lens.viewDistance, kGlobeRadius,
                     GlobeView::worldFromView(centre.latRad, centre.lonRad, toRadians(rotationDeg)),
                     QPoint(options.shiftXPx, options.shiftYPx));
}

GlobeView Renderer::globeView() const
{
    return GlobeView(offscreenImage->size(), focalLength, viewDistance, globeRadius,
                     GlobeView::worldFromView(viewLat, viewLong, rotation), QPoint(shiftX, shiftY));
}

// The first frame that draws text sets up the font while the workers trace
// its first rows: the toolkit keeps a font's glyphs for the thread that draws
// with it, and this thread draws the text.
std::function<void()> Renderer::rowsCallback()
{
    const bool drawsText = labelVisible || (markersVisible && markerList);
    if (textFontPrepared || !drawsText)
        return rowCallback;
    return [this] {
        if (!textFontPrepared) {
            render::prepareTextFont(textScale);
            textFontPrepared = true;
        }
        rowCallback();
    };
}

void Renderer::renderFrame()
{
    adoptBuiltMaps();
    // A frame still held elsewhere (a display that has not let go of it)
    // keeps its pixels; this one is drawn on new ones rather than on a copy
    // of the old, which it overwrites anyway. Without the memory for new
    // ones the image detaches, as before.
    if (!offscreenImage->isDetached()) {
        QImage fresh(offscreenImage->size(), offscreenImage->format());
        if (!fresh.isNull())
            *offscreenImage = std::move(fresh);
    }
    clearFrame();
    const int H = offscreenImage->height();
    if (backImageLoaded)
        copyBackImage();
    if (starsVisible)
        drawStars();

    FrameSetup f;
    f.worldFromView = GlobeView::worldFromView(viewLat, viewLong, rotation);
    f.F = focalLength;
    f.D = viewDistance;
    f.R = globeRadius;
    const double K = f.D * f.D - f.R * f.R;
    f.b = 2 * f.D * (-f.F);
    f.bb = f.b * f.b;
    f.K4 = 4 * K;
    const double r2 = f.bb / (4 * K) - f.F * f.F;
    screenRadius = static_cast<int>(std::sqrt(r2));
    f.exponent = 1 - transition;
    f.W = offscreenImage->width();
    f.H = H;
    // Taken once, on this thread: bits() detaches a shared image here rather
    // than in a worker, and the workers write through the plain pointer.
    f.bits = reinterpret_cast<QRgb*>(offscreenImage->bits());
    f.stride = offscreenImage->bytesPerLine() / static_cast<qsizetype>(sizeof(QRgb));
    f.mirror = rotation == 0;
    // Where a frame of the globe area's own width W' pairs x with W' - 1 - x:
    // the globe area's pixels are those of such a frame for either parity.
    f.mirrorSum = 2 * (f.W / 2) - 1 + globeArea.width() % 2;

    int startY = H / 2 - screenRadius - 1;
    if (startY < 0)
        startY = 0;
    const int endY = H - startY - 1;
    // The sampling is chosen once a frame: a frame that shrinks no map runs
    // the frame loop it always ran.
    const MapScales scales = mapScales();
    makeLevels(scales);
    // Rows go to the threads a band at a time: neighbouring rows read the
    // same rows of the maps, which a band finds in its core's cache. The
    // calling thread still runs the callback before each of its rows.
    const std::function<void()> between = rowsCallback();
    const std::thread::id caller = std::this_thread::get_id();
    const auto traceBands = [&](const auto& traceOne) {
        const int bands = (endY - startY) / kBandRows;
        pool->run(0, bands, [&](int band) {
            const int first = startY + band * kBandRows;
            const bool onCaller = std::this_thread::get_id() == caller;
            for (int j = first; j <= endY && j < first + kBandRows; ++j) {
                if (onCaller && j != first)
                    between();
                traceOne(j);
            }
        }, between);
    };
    if (scales.dayX > 0 || scales.nightX > 0 || scales.cloudsX > 0)
        traceBands([&](int j) { traceRowFiltered(j, f, scales); });
    else
        traceBands([&](int j) { traceRow(j, f); });

    if (gridType != 0)
        drawGrid();
    if (markersVisible && markerList)
        markerOverlay.draw(*offscreenImage, globeView(), *markerList);
    if (labelVisible)
        render::drawLabel(*offscreenImage,
                          render::labelText(renderTime, getViewLat(), getViewLong(), getSunLat(), getSunLong()),
                          labelX, labelY, textScale);
}

// On the trace threads: the first frame on new pixels touches its pages
// there, the kernel's work of handing them out shared by every core.
void Renderer::clearFrame()
{
    uchar* const bits = offscreenImage->bits();   // detached on this thread
    const qsizetype bytes = offscreenImage->sizeInBytes();
    const auto bands = static_cast<int>((bytes + kClearBandBytes - 1) / kClearBandBytes);
    pool->run(0, bands - 1, [bits, bytes](int band) {
        const qsizetype first = band * kClearBandBytes;
        std::memset(bits + first, 0, static_cast<size_t>(std::min(kClearBandBytes, bytes - first)));
    }, [] {});
}

// A plain grid is white; a shaded one takes the globe's colour below the dot, brightened.
void Renderer::drawGrid()
{
    GridOverlay::DotColour colour = [](double, double, const GlobeView::Projection&) { return kWhite; };
    if (gridType == 2) {
        colour = [this](double latRad, double lonRad, const GlobeView::Projection& p) {
            const double light = (lightX * p.X + lightY * p.Y + lightZ * p.Z) / globeRadius;
            const QRgb c = getPixelColor(lonRad, -latRad, light);
            return qRgb(std::min(qRed(c) * kShadedGridGain, kMaxChannel),
                        std::min(qGreen(c) * kShadedGridGain, kMaxChannel),
                        std::min(qBlue(c) * kShadedGridGain, kMaxChannel));
        };
    }
    gridOverlay.draw(*offscreenImage, globeView(), screenRadius, colour);
}

// pow(x, 1) is x itself, exactly; the default transition of 0 saves the call.
double Renderer::lightValue(double X, double Y, double Z, const FrameSetup& f) const
{
    const double cosine = (lightX * X + lightY * Y + lightZ * Z) / f.R;
    return f.exponent == 1.0 ? cosine : std::pow(cosine, f.exponent);
}

std::optional<Renderer::RowSpan> Renderer::rowSpan(int j, const FrameSetup& f) const
{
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
    return RowSpan{startX, endX, dy, static_cast<double>(dy) * dy, f.F * f.F, f.bits + imageRow * f.stride};
}

// Traces the disc's span of raster row j. With rotation exactly 0 the view is
// left-right symmetric, so only the left half is traced and each point also
// yields its mirror pixel; only its light and longitude are recomputed.
void Renderer::traceRow(int j, const FrameSetup& f) const
{
    const std::optional<RowSpan> span = rowSpan(j, f);
    if (!span)
        return;
    const int halfW = f.W / 2;
    for (int x = span->startX; x <= span->endX; ++x) {
        const std::optional<Hit> hit = hitAt(x - halfW, *span, f);
        if (!hit)
            continue;
        MapImage::Cell dayRow;
        dayMap.locateRow(hit->row, &dayRow);
        const int col = x + shiftX;
        if (col >= 0 && col < f.W)
            span->out[col] = shade(hit->lon, hit->row, dayRow, lightValue(hit->X, hit->Y, hit->Z, f));

        if (!f.mirror)
            continue;
        const int mCol = (f.mirrorSum - x) + shiftX;
        if (mCol < 0 || mCol >= f.W)
            continue;
        double mirrored[3];
        mirrorPoint(*hit, f, mirrored);
        span->out[mCol] = shade(2 * viewLong - hit->lon, hit->row, dayRow,
                                lightValue(mirrored[0], mirrored[1], mirrored[2], f));
    }
}
