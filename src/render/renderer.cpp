// SPDX-License-Identifier: GPL-2.0-or-later
// Renderer state, construction, image loading and the frame.
#include "render/renderer.h"

#include "common/availablecores.h"
#include "common/softassert.h"
#include "render/backgroundlayer.h"
#include "render/frame.h"
#include "render/globeprojection.h"
#include "render/gridlayer.h"
#include "render/labellayer.h"
#include "render/placeslayer.h"
#include "render/satellitelayer.h"
#include "maps/pyramidbuild.h"
#include "render/renderer_constants.h"
#include "render/surface_inline.h"
#include "render/surfacelayer.h"
#include "render/textfont.h"
#include "common/tracepool.h"

#include <algorithm>
#include <cmath>

using namespace render;

namespace {
const char* const kNoMemoryForMap = "Not enough memory for map!";
} // namespace

// The frame's failure comes first, then the maps' in the order of the loaders.
Renderer::Created Renderer::create(const QSize& size, MapSet maps, const RenderOptions& options)
{
    QImage frame(size, QImage::Format_ARGB32);
    if (frame.isNull())
        return {nullptr, "Not enough memory for offscreen image buffer!"};
    if (maps.day.error)
        return {nullptr, *maps.day.error};
    std::unique_ptr<Renderer> r(new Renderer(std::move(frame), std::move(maps.day), options, nullptr));
    std::optional<QByteArray> error;
    if (maps.night)
        error = r->addNightMap(std::move(*maps.night));
    if (!error && maps.clouds)
        error = r->addCloudMap(std::move(*maps.clouds));
    if (!error && maps.back)
        error = r->addBackImage(std::move(*maps.back), maps.backTiled);
    if (error)
        return {nullptr, *error};
    return {std::move(r), {}};
}

Renderer::Created Renderer::createSibling(const Renderer& model, const QSize& size, const RenderOptions& options)
{
    QImage frame(size, QImage::Format_ARGB32);
    if (frame.isNull())
        return {nullptr, "Not enough memory for offscreen image buffer!"};
    std::unique_ptr<Renderer> r(
        new Renderer(std::move(frame), {model.surface.dayLevels(), model.dayBuild, std::nullopt}, options, model.pool));
    r->surface = model.surface;
    r->surface.configure(r->drawing);
    r->nightBuild = model.nightBuild;
    r->shareCloudMap(model);
    if (model.backImageLoaded) {
        r->backSource = model.backSource;
        r->backTiled = model.backTiled;
        r->backMap = model.backTiled ? model.backMap : MapImage(scaledBackground(model.backSource, size));
        if (r->backMap.isNull())
            return {nullptr, kNoMemoryForMap};
        r->backImageLoaded = true;
    }
    return {std::move(r), {}};
}

// A value the options cannot use is the default; the list of layers is the
// frame's order of drawing.
Renderer::Renderer(QImage frame, DecodedMap day, const RenderOptions& options, std::shared_ptr<TracePool> threads)
    : offscreenImage(std::make_unique<QImage>(std::move(frame))),
      pool(std::move(threads))
{
    useDayMap(std::move(day));
    layers.push_back(std::make_unique<BackgroundLayer>());
    layers.push_back(std::make_unique<SurfaceLayer>());
    layers.push_back(std::make_unique<GridLayer>());
    layers.push_back(std::make_unique<PlacesLayer>());
    layers.push_back(std::make_unique<SatelliteLayer>());
    layers.push_back(std::make_unique<LabelLayer>());
    const RenderOptions defaults;
    drawing = defaults.usableFor(offscreenImage->size(), defaults);
    configure(options);
}

void Renderer::configure(const RenderOptions& options)
{
    drawing = options.usableFor(offscreenImage->size(), drawing);
    surface.configure(drawing);
    const int threads = std::max(drawing.threads > 0 ? drawing.threads : availableCores(), 1);
    if (!pool || pool->threadCount() != threads)
        pool = std::make_shared<TracePool>(threads);
    frameOn(centre);
}

void Renderer::frameOn(const GroundPointDeg& wanted)
{
    centre = wanted;
    view = FrameView::of(offscreenImage->size(), drawing, centre);
    frameProjection = Projection::create(drawing.projection, view);
}

Renderer::~Renderer() = default;

std::optional<QByteArray> Renderer::addNightMap(DecodedMap map)
{
    if (surface.hasNightMap())
        return std::nullopt;
    if (map.error)
        return map.error;
    return useNightMap(std::move(map));
}

void Renderer::useDayMap(DecodedMap map)
{
    surface.setDayMap(std::move(map.map));
    dayBuild = std::move(map.build);
}

std::optional<QByteArray> Renderer::useNightMap(DecodedMap map)
{
    surface.setNightMap(std::move(map.map));
    nightBuild = std::move(map.build);
    return std::nullopt;
}

std::optional<QByteArray> Renderer::addCloudMap(DecodedMap map)
{
    if (surface.hasClouds() || cloudBuild)
        return std::nullopt;
    if (map.error)
        return map.error;
    if (map.map.isNull() && !map.build)
        return std::nullopt;
    return useCloudMap(std::move(map));
}

// While a cloud map is built there are no clouds.
std::optional<QByteArray> Renderer::useCloudMap(DecodedMap map)
{
    const bool loaded = !map.map.isNull();
    surface.setCloudMap(std::move(map.map), loaded);
    cloudBuild = std::move(map.build);
    return std::nullopt;
}

// A map that comes as an image (fetched, not read from a file) is prepared as
// a small map file is, and replaces any other, loaded or on its way.
std::optional<QByteArray> Renderer::setCloudImage(QImage image)
{
    MapImage clouds = MapImage::clouds(std::move(image));
    if (clouds.isNull())
        return kNoMemoryForMap;
    surface.setCloudMap(MapPyramid({clouds}), true);
    cloudBuild.reset();
    return std::nullopt;
}

void Renderer::shareCloudMap(const Renderer& model)
{
    surface.setCloudMap(model.surface.cloudLevels(), model.surface.hasClouds());
    cloudBuild = model.cloudBuild;
}

// A finished build that has no map (it failed, and the map cannot be read
// whole) leaves the default map.
void Renderer::adoptBuiltMaps()
{
    const auto adopt = [](std::shared_ptr<PyramidBuild>& build) -> std::optional<MapPyramid> {
        if (!build || !build->finished())
            return std::nullopt;
        std::optional<MapPyramid> got;
        if (!build->result().isNull())
            got = build->result();
        build.reset();
        return got;
    };
    if (std::optional<MapPyramid> day = adopt(dayBuild))
        surface.setDayMap(std::move(*day));
    if (std::optional<MapPyramid> night = adopt(nightBuild))
        surface.setNightMap(std::move(*night));
    if (std::optional<MapPyramid> clouds = adopt(cloudBuild))
        surface.setCloudMap(std::move(*clouds), true);
}

bool Renderer::mapsPending() const
{
    return dayBuild || nightBuild || cloudBuild;
}

void Renderer::setMapsReadyCallback(const std::function<void()>& callback)
{
    for (const std::shared_ptr<PyramidBuild>& build : {dayBuild, nightBuild, cloudBuild}) {
        if (build)
            build->whenFinished(callback);
    }
}

std::optional<QByteArray> Renderer::addBackImage(DecodedMap map, bool tiled)
{
    if (backImageLoaded)
        return std::nullopt;
    if (map.error)
        return map.error;
    return useBackImage(map.map.full().image(), tiled);
}

std::optional<QByteArray> Renderer::useBackImage(QImage loaded, bool tiled)
{
    QImage image = tiled ? loaded : scaledBackground(loaded, offscreenImage->size());
    if (image.isNull())
        return kNoMemoryForMap;
    backMap = MapImage(std::move(image));
    backSource = std::move(loaded);
    backTiled = tiled;
    backImageLoaded = true;
    return std::nullopt;
}

// Smooth scaling may hand back premultiplied pixels; the frame copies plain
// 0xAARRGGBB words.
QImage Renderer::scaledBackground(const QImage& source, const QSize& size)
{
    const QImage scaled = source.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return scaled.convertToFormat(scaled.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32);
}

QImage Renderer::getImage() const { return *offscreenImage; }

void Renderer::drawInto(QImage pixels)
{
    if (pixels.size() != offscreenImage->size() || pixels.format() != offscreenImage->format())
        return;
    *offscreenImage = std::move(pixels);
    pixelsDrawn = false;
}

void Renderer::setMarkerList(const MarkerList* l)
{
    VANDRI_CHECK(l != NULL, "renderer");
    markerList = l;
}

void Renderer::setSatellites(const SatelliteSky* sky) { satellites = sky; }

int Renderer::getThreadCount() const { return pool->threadCount(); }

void Renderer::setRowCallback(std::function<void()> callback)
{
    if (callback)
        rowCallback = std::move(callback);
    else
        rowCallback = [] {};
}

bool Renderer::filtersMaps() const
{
    return surface.mapScales(frameProjection->pixelsPerRadian()).filtered();
}

QRgb Renderer::getPixelColor(double lon, double row, double light) const
{
    return surface.shade(lon, row, light);
}

GlobeView Renderer::globeView() const
{
    return GlobeProjection(view).camera();
}

// As the constructor takes options: one it cannot use is the default.
GlobeView Renderer::cameraFor(const QSize& size, const RenderOptions& options, double latDeg, double lonDeg)
{
    const RenderOptions defaults;
    const RenderOptions usable = options.usableFor(size, defaults.usableFor(size, defaults));
    return GlobeProjection(FrameView::of(size, usable, {latDeg, lonDeg})).camera();
}

double Renderer::getFocalLength() const { return GlobeProjection(view).focalLength(); }
double Renderer::getViewDistance() const { return GlobeProjection(view).viewDistance(); }
int Renderer::getScreenRadius() const { return frameProjection->radiusPx(); }

// The first frame that draws text sets up the font while the workers trace
// its first rows: the toolkit keeps a font's glyphs for the thread that draws
// with it, and this thread draws the text.
std::function<void()> Renderer::rowsCallback()
{
    const bool drawsText = drawing.labelVisible || (drawing.markersVisible && markerList) || satellites;
    if (textFontPrepared || !drawsText)
        return rowCallback;
    return [this] {
        if (!textFontPrepared) {
            render::prepareTextFont(drawing.textScale);
            textFontPrepared = true;
        }
        rowCallback();
    };
}

void Renderer::renderFrame(const Sky& sky, const GroundPointDeg& wanted)
{
    adoptBuiltMaps();
    // A frame still held elsewhere (a display that has not let go of it)
    // keeps its pixels; this one is drawn on new ones rather than on a copy
    // of the old, which it overwrites anyway. Without the memory for new
    // ones the image detaches.
    if (!offscreenImage->isDetached()) {
        QImage fresh(offscreenImage->size(), offscreenImage->format());
        if (!fresh.isNull()) {
            *offscreenImage = std::move(fresh);
            pixelsDrawn = false;
        }
    }
    frameOn(wanted);
    surface.lightFrom(sky.sun);
    const std::function<void()> between = rowsCallback();
    Frame frame{*offscreenImage, view, *frameProjection, sky, drawing, surface,
                backImageLoaded ? &backMap : nullptr, markerList, satellites, *pool, between, !pixelsDrawn};
    for (const std::unique_ptr<Layer>& layer : layers)
        layer->draw(frame);
    pixelsDrawn = true;
}
