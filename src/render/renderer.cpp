// Renderer state, construction, image loading, setters and getters.
#include "render/renderer.h"

#include "common/availablecores.h"
#include "common/mapdirectories.h"
#include "common/softassert.h"
#include "render/renderer_constants.h"
#include "common/tracepool.h"
#include "maps/pyramidbuild.h"
#include "render/textfont.h"

#include <QFile>

#include <algorithm>
#include <cmath>
#include <future>

using namespace render;

namespace {

const char* const kDefaultDayMap = "/map.bmp";
const char* const kDefaultNightMap = "/mapnight.bmp";
const char* const kDefaultBackImage = "/back.bmp";

constexpr double kMaxTransition = 0.9999;
constexpr int kMaxScreenRadius = 1 << 30;        // pixels; its square fits 64 bits

const char* const kNoMemoryForMap = "Not enough memory for map!";

/// Finds map `name` into *path: the name itself where that file exists, else
/// the file of that name in the map directories; a null name is the default
/// there. Returns the message, naming every place looked in, when none has it.
std::optional<QByteArray> resolveMapPath(const char* name, const char* defaultName, QString* path)
{
    const auto places = [] { return MapDirectories::listed().toLocal8Bit(); };
    if (!name) {
        const QString file = QString::fromLatin1(defaultName + 1);   // without the leading '/'
        if (const std::optional<QString> found = MapDirectories::find(file))
            *path = *found;
        else
            return "Cannot find map \"" + file.toLocal8Bit() + "\" in " + places() + ".";
        return std::nullopt;
    }
    const QString own = QString::fromLocal8Bit(name);
    if (QFile::exists(own))
        *path = own;
    else if (const std::optional<QString> found = MapDirectories::find(own))
        *path = *found;
    else
        return QByteArray("File \"") + name + "\" not found, neither as given nor in " + places() + ".";
    return std::nullopt;
}

/// The default map `defaultName` where the map directories have it, else empty.
QString defaultMapPath(const char* defaultName)
{
    QString path;
    if (defaultName && !resolveMapPath(nullptr, defaultName, &path))
        return path;
    return QString();
}

/// MapLoader::load on a thread of its own.
std::future<Renderer::DecodedMap> loadOnAThread(const QString& path, MapLoader::Kind kind, const MapReading& reading,
                                                const QString& fallback)
{
    return std::async(std::launch::async, [=] { return MapLoader::load(path, kind, reading, fallback); });
}

/// The background picture, read whole on a thread of its own.
std::future<Renderer::DecodedMap> readOnAThread(const QString& path)
{
    return std::async(std::launch::async, [=] { return MapLoader::readWhole(path, MapLoader::Kind::Day); });
}

/// resolveMapPath and MapLoader::load.
Renderer::DecodedMap findAndLoad(const char* name, const char* defaultName, MapLoader::Kind kind,
                                 const MapReading& reading)
{
    QString path;
    if (std::optional<QByteArray> error = resolveMapPath(name, defaultName, &path))
        return {MapPyramid(), nullptr, error};
    return MapLoader::load(path, kind, reading, defaultMapPath(defaultName));
}

} // namespace

// The day map's name is checked before the frame is allocated, and the frame
// before the map is read: the first failure in that order is reported.
Renderer::Created Renderer::create(const QSize& size, const char* mapFile, const RenderOptions& options)
{
    QString path;
    if (std::optional<QByteArray> error = resolveMapPath(mapFile, kDefaultDayMap, &path))
        return {nullptr, *error};
    QImage frame(size, QImage::Format_ARGB32);
    if (frame.isNull())
        return {nullptr, "Not enough memory for offscreen image buffer!"};
    const MapReading reading;
    DecodedMap day = MapLoader::load(path, MapLoader::Kind::Day, reading, defaultMapPath(kDefaultDayMap));
    if (day.error)
        return {nullptr, *day.error};
    return {std::unique_ptr<Renderer>(new Renderer(std::move(frame), std::move(day), options, nullptr)), {}};
}

// As create(), with the day map read already: the frame's failure comes
// before the map's.
Renderer::Created Renderer::createFromDecoded(const QSize& size, DecodedMap day, const RenderOptions& options,
                                              const MapReading& reading)
{
    QImage frame(size, QImage::Format_ARGB32);
    if (frame.isNull())
        return {nullptr, "Not enough memory for offscreen image buffer!"};
    if (day.error)
        return {nullptr, *day.error};
    std::unique_ptr<Renderer> r(new Renderer(std::move(frame), std::move(day), options, nullptr));
    r->reading = reading;
    return {std::move(r), {}};
}

// Every map is read on a thread of its own; the results are taken in the
// order of the loaders.
Renderer::Created Renderer::createWithMaps(const QSize& size, const MapFiles& files, const RenderOptions& options,
                                           const MapReading& reading)
{
    if (options.labelVisible || options.markersVisible)
        render::startFontConfiguration();
    QString dayPath;
    if (std::optional<QByteArray> error = resolveMapPath(files.day, kDefaultDayMap, &dayPath))
        return {nullptr, *error};
    // Names are found here, as the toolkit's paths are read on this thread;
    // only the reading and decoding of a file runs on another.
    const auto loadLater = [&reading](const char* name, const char* defaultName, std::optional<MapLoader::Kind> kind) {
        QString path;
        if (std::optional<QByteArray> error = resolveMapPath(name, defaultName, &path)) {
            std::promise<DecodedMap> failed;
            failed.set_value({MapPyramid(), nullptr, error});
            return failed.get_future();
        }
        return kind ? loadOnAThread(path, *kind, reading, defaultMapPath(defaultName)) : readOnAThread(path);
    };
    std::future<DecodedMap> day = loadOnAThread(dayPath, MapLoader::Kind::Day, reading,
                                                defaultMapPath(kDefaultDayMap));
    std::future<DecodedMap> night, clouds, back;
    if (files.night)
        night = loadLater(*files.night, kDefaultNightMap, MapLoader::Kind::Night);
    if (files.clouds && *files.clouds)
        clouds = loadLater(*files.clouds, nullptr, MapLoader::Kind::Clouds);
    if (files.back)
        back = loadLater(*files.back, kDefaultBackImage, std::nullopt);

    Created created = createFromDecoded(size, day.get(), options, reading);
    Renderer* r = created.renderer.get();
    const auto take = [&created](std::future<DecodedMap>& pending, auto use) {
        if (!pending.valid())
            return;
        DecodedMap map = pending.get();
        if (!created.renderer)
            return;
        if (!map.error)
            map.error = use(std::move(map));
        if (map.error) {
            created.renderer.reset();
            created.error = *map.error;
        }
    };
    take(night, [r](DecodedMap map) { return r->useNightMap(std::move(map)); });
    take(clouds, [r](DecodedMap map) { return r->useCloudMap(std::move(map)); });
    take(back, [r, &files](DecodedMap map) { return r->useBackImage(map.map.full().image(), files.backTiled); });
    return created;
}

Renderer::Created Renderer::createSibling(const Renderer& model, const QSize& size, const RenderOptions& options)
{
    QImage frame(size, QImage::Format_ARGB32);
    if (frame.isNull())
        return {nullptr, "Not enough memory for offscreen image buffer!"};
    std::unique_ptr<Renderer> r(
        new Renderer(std::move(frame), {model.dayLevels, model.dayBuild, std::nullopt}, options, model.pool));
    r->reading = model.reading;
    r->nightMap = model.nightMap;
    r->nightLevels = model.nightLevels;
    r->nightBuild = model.nightBuild;
    r->nightMapLoaded = model.nightMapLoaded;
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

Renderer::Renderer(QImage frame, DecodedMap day, const RenderOptions& options, std::shared_ptr<TracePool> threads)
    : offscreenImage(std::make_unique<QImage>(std::move(frame))),
      globeArea(globeAreaFor(offscreenImage->size(), options)),
      pool(std::move(threads))
{
    useDayMap(std::move(day));
    globeRadius = kGlobeRadius;
    viewLat = viewLong = sunLat = sunLong = 0;

    // The defaults first, so that an option the setters ignore leaves the
    // default; the first zoom already needs a field of view.
    const RenderOptions defaults;
    fov = toRadians(defaults.fovDeg);
    configure(defaults);
    configure(options);
    if (!pool)
        setThreadCount(availableCores());
}

// In the order the program has always applied its settings.
void Renderer::configure(const RenderOptions& options)
{
    setZoom(options.zoom);
    setAmbientRGB(options.ambientRed, options.ambientGreen, options.ambientBlue);
    setFov(options.fovDeg);
    showMarkers(options.markersVisible);
    setLabelPos(options.labelXPx, options.labelYPx);
    setShadeArea(options.shadeArea);
    showLabel(options.labelVisible);
    setNumGridLines(options.gridLinesPerQuarter);
    setNumGridDots(options.gridDotsPerCircle);
    setGridType(options.gridType);
    setShift(options.shiftXPx, options.shiftYPx);
    setStarFrequency(options.starFrequency);
    showStars(options.starsVisible);
    setTransition(options.transition);
    setRotation(options.rotationDeg);
    cloudFilter = options.cloudFilter;
    if (options.textScale > 0 && std::isfinite(options.textScale))
        textScale = options.textScale;
    markerOverlay.setTextScale(textScale);
}

Renderer::~Renderer() = default;

std::optional<QByteArray> Renderer::loadNightMap(const char* fileName)
{
    if (nightMapLoaded)
        return std::nullopt;
    DecodedMap map = findAndLoad(fileName, kDefaultNightMap, MapLoader::Kind::Night, reading);
    if (map.error)
        return map.error;
    return useNightMap(std::move(map));
}

void Renderer::useDayMap(DecodedMap map)
{
    dayLevels = std::move(map.map);
    dayMap = dayLevels.isNull() ? MapImage() : dayLevels.full();
    dayBuild = std::move(map.build);
}

std::optional<QByteArray> Renderer::useNightMap(DecodedMap map)
{
    nightLevels = std::move(map.map);
    nightMap = nightLevels.isNull() ? MapImage() : nightLevels.full();
    nightBuild = std::move(map.build);
    nightMapLoaded = true;
    return std::nullopt;
}

std::optional<QByteArray> Renderer::loadCloudMap(const char* fileName)
{
    if (cloudMapLoaded || cloudBuild || !fileName)
        return std::nullopt;
    DecodedMap map = findAndLoad(fileName, nullptr, MapLoader::Kind::Clouds, reading);
    if (map.error)
        return map.error;
    return useCloudMap(std::move(map));
}

// While a cloud map is built there are no clouds.
std::optional<QByteArray> Renderer::useCloudMap(DecodedMap map)
{
    cloudLevels = std::move(map.map);
    cloudMap = cloudLevels.isNull() ? MapImage() : cloudLevels.full();
    cloudBuild = std::move(map.build);
    cloudMapLoaded = !cloudLevels.isNull();
    return std::nullopt;
}

// A map that comes as an image (fetched, not read from a file) is prepared as
// a small map file is, and replaces any other, loaded or on its way.
std::optional<QByteArray> Renderer::setCloudImage(QImage image)
{
    MapImage clouds = MapImage::clouds(std::move(image));
    if (clouds.isNull())
        return kNoMemoryForMap;
    cloudLevels = MapPyramid({clouds});
    cloudMap = cloudLevels.full();
    cloudBuild.reset();
    cloudMapLoaded = true;
    return std::nullopt;
}

void Renderer::shareCloudMap(const Renderer& model)
{
    cloudMap = model.cloudMap;
    cloudLevels = model.cloudLevels;
    cloudBuild = model.cloudBuild;
    cloudMapLoaded = model.cloudMapLoaded;
}

// A finished build that has no map (it failed, and the map cannot be read
// whole) leaves the default map.
void Renderer::adoptBuiltMaps()
{
    const auto adopt = [](std::shared_ptr<PyramidBuild>& build, MapPyramid* levels, MapImage* full) {
        if (!build || !build->finished())
            return false;
        const bool got = !build->result().isNull();
        if (got) {
            *levels = build->result();
            *full = levels->full();
        }
        build.reset();
        return got;
    };
    adopt(dayBuild, &dayLevels, &dayMap);
    adopt(nightBuild, &nightLevels, &nightMap);
    if (adopt(cloudBuild, &cloudLevels, &cloudMap))
        cloudMapLoaded = true;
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

std::optional<QByteArray> Renderer::loadBackImage(const char* fileName, bool tiled)
{
    if (backImageLoaded)
        return std::nullopt;
    QString path;
    if (std::optional<QByteArray> error = resolveMapPath(fileName, kDefaultBackImage, &path))
        return error;
    DecodedMap loaded = MapLoader::readWhole(path, MapLoader::Kind::Day);
    if (loaded.error)
        return loaded.error;
    return useBackImage(loaded.map.full().image(), tiled);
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

void Renderer::setRotation(double degrees)
{
    if (std::isfinite(degrees))
        rotation = toRadians(degrees);
}
double Renderer::getRotation() const { return toDegrees(rotation); }

// The disc radius (zoom times half the shorter side) is held in an int and
// squared in 64 bits: larger magnifications are limited to what fits.
void Renderer::setZoom(double z)
{
    if (!std::isfinite(z) || z <= 0)
        return;
    zoom = limitedZoom(globeArea, z);
    calcDistance();
}

double Renderer::limitedZoom(const QSize& size, double z)
{
    const int m = std::min(size.width(), size.height());
    return std::min(z, 2.0 * kMaxScreenRadius / m);
}
double Renderer::getZoom() const { return zoom; }

void Renderer::setFov(double degrees)
{
    if (!(degrees > 0 && degrees < RenderOptions::kMaxFovDeg))
        return;   // the camera is undefined there
    fov = toRadians(degrees);
    calcDistance();
}

void Renderer::setTime(unsigned long t)
{
    renderTime = t;
    calcLightVector();
}
unsigned long Renderer::getTime() const { return renderTime; }
double Renderer::getSunLat() const { return toDegrees(sunLat); }
double Renderer::getSunLong() const { return toDegrees(sunLong); }
double Renderer::getViewLat() const { return toDegrees(viewLat); }
double Renderer::getViewLong() const { return toDegrees(viewLong); }

void Renderer::setMarkerList(const MarkerList* l)
{
    VANDRI_CHECK(l != NULL, "renderer");
    markerList = l;
}
void Renderer::showMarkers(bool visible) { markersVisible = visible; }
void Renderer::showLabel(bool visible) { labelVisible = visible; }
void Renderer::showStars(bool visible) { starsVisible = visible; }

void Renderer::setLabelPos(int x, int y)
{
    labelX = x;
    labelY = y;
}

void Renderer::setShadeArea(double area) { shadeArea = area; }

void Renderer::setAmbientRGB(double red, double green, double blue)
{
    if (std::isfinite(red))
        ambientRed = red;
    if (std::isfinite(green))
        ambientGreen = green;
    if (std::isfinite(blue))
        ambientBlue = blue;
}

void Renderer::setNumGridLines(int n) { gridOverlay.setLinesPerQuarter(n); }
int Renderer::getNumGridLines() const { return gridOverlay.linesPerQuarter(); }
void Renderer::setNumGridDots(int n) { gridOverlay.setDotsPerCircle(n); }
int Renderer::getNumGridDots() const { return gridOverlay.dotsPerCircle(); }

void Renderer::setGridType(int type) { gridType = (type == 1 || type == 2) ? type : 0; }
int Renderer::getGridType() const { return gridType; }

void Renderer::setShift(int x, int y)
{
    shiftX = x;
    shiftY = y;
}
int Renderer::getShiftX() const { return shiftX; }
int Renderer::getShiftY() const { return shiftY; }

void Renderer::setStarFrequency(double frequency) { starFrequency = frequency; }
double Renderer::getStarFrequency() const { return starFrequency; }

void Renderer::setTransition(double t)
{
    if (t >= 1.0)
        transition = kMaxTransition;
    else if (t < 0)
        transition = 0;
    else
        transition = t;
}
double Renderer::getTransition() const { return transition; }

void Renderer::setThreadCount(int threads)
{
    if (threads < 1)
        threads = 1;
    if (!pool || pool->threadCount() != threads)
        pool = std::make_unique<TracePool>(threads);
}

int Renderer::getThreadCount() const { return pool->threadCount(); }

void Renderer::setRowCallback(std::function<void()> callback)
{
    if (callback)
        rowCallback = std::move(callback);
    else
        rowCallback = [] {};
}

double Renderer::getFocalLength() const { return focalLength; }
double Renderer::getViewDistance() const { return viewDistance; }
int Renderer::getScreenRadius() const { return screenRadius; }
