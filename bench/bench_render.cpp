// Frame rendering with the default maps at desktop sizes.
#include "display/rootbackground.h"
#include "markers/markerlist.h"
#include "support/xvfb.h"
#include "render/markeroverlay.h"
#include "render/mapcache.h"
#include "render/renderer.h"
#include "support/synthmap.h"

#include <QApplication>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QDir>
#include <QFile>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr unsigned long kTime = 1766372400;   // 2025-12-22 03:00 UTC

/// Ends the benchmark run with `error`, if there is one: without its maps
/// there is nothing to measure.
void require(const std::optional<QByteArray>& error)
{
    if (!error)
        return;
    std::fprintf(stderr, "%s\n", error->constData());
    std::exit(1);
}

/// The program's row callback: the pending events, once per row.
void processPendingEvents() { QCoreApplication::processEvents(); }

/// The globe alone (no stars, label or markers), processing events per row
/// as in the program.
std::unique_ptr<Renderer> makeRenderer(int w, int h, bool night)
{
    RenderOptions options;
    options.starsVisible = false;
    options.labelVisible = false;
    options.markersVisible = false;
    Renderer::Created created = Renderer::create(QSize(w, h), VANDRI_SOURCE_DIR "/maps/map.bmp", options);
    if (!created.renderer)
        require(created.error);
    std::unique_ptr<Renderer> r = std::move(created.renderer);
    if (night)
        require(r->loadNightMap(VANDRI_SOURCE_DIR "/maps/mapnight.bmp"));
    r->setRowCallback(processPendingEvents);
    r->setTime(kTime);
    r->setViewPos(r->getSunLat() + 20, r->getSunLong() + 60);
    return r;
}

void BM_RenderFrame(benchmark::State& state)
{
    auto r = makeRenderer(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)),
                          state.range(2) != 0);
    r->setRotation(static_cast<double>(state.range(3)));
    if (state.range(4) > 0)
        r->setThreadCount(static_cast<int>(state.range(4)));   // 0: the renderer's default, one per core
    const int threads = r->getThreadCount();
    for (auto _ : state)
        r->renderFrame();
    state.SetLabel(std::string(state.range(2) ? "night map" : "day map") + ", rotation "
                   + std::to_string(state.range(3)) + ", " + std::to_string(threads) + " threads");
}

// One tick of a desktop of `range(0)` 4K screens (one or two) with the night
// map: the screens' renderers share the maps and the threads and trace one
// after another.
void BM_RenderScreens4K(benchmark::State& state)
{
    constexpr int kW = 3840, kH = 2160;
    std::vector<std::unique_ptr<Renderer>> screens;
    screens.push_back(makeRenderer(kW, kH, true));
    for (int k = 1; k < state.range(0); ++k) {
        RenderOptions options;
        options.starsVisible = options.labelVisible = options.markersVisible = false;
        Renderer::Created sibling = Renderer::createSibling(*screens.front(), QSize(kW, kH), options);
        if (!sibling.renderer)
            require(sibling.error);
        sibling.renderer->setRowCallback(processPendingEvents);
        sibling.renderer->setTime(kTime);
        sibling.renderer->setViewPos(screens.front()->getViewLat(), screens.front()->getViewLong());
        screens.push_back(std::move(sibling.renderer));
    }
    for (auto _ : state)
        for (const auto& r : screens)
            r->renderFrame();
    state.SetLabel(std::to_string(state.range(0)) + " screens of 3840 x 2160, night map, "
                   + std::to_string(screens.front()->getThreadCount()) + " threads");
}
BENCHMARK(BM_RenderScreens4K)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

// The marker overlay alone with the default marker file, on a 1920 x 1080
// frame seen from 40 N 10 E (Europe and Africa: many places in view).
void BM_DrawMarkers(benchmark::State& state)
{
    auto r = makeRenderer(1920, 1080, false);
    MarkerList markers;
    markers.loadMarkerFile(VANDRI_SOURCE_DIR "/maps/vandri-markers");
    r->setViewPos(40, 10);
    r->renderFrame();
    QImage frame = r->getImage().copy();
    const GlobeView view = r->globeView();
    MarkerOverlay overlay;
    for (auto _ : state)
        overlay.draw(frame, view, markers);
}
BENCHMARK(BM_DrawMarkers)->Unit(benchmark::kMillisecond);

// A 1920 x 1080 frame with stars, label and shaded grid, against the plain
// frame of BM_RenderFrame.
void BM_RenderFrameWithOverlays(benchmark::State& state)
{
    auto r = makeRenderer(1920, 1080, false);
    r->setThreadCount(1);
    r->showStars(state.range(0) != 0);
    r->showLabel(state.range(0) != 0);
    r->setGridType(state.range(0) != 0 ? 2 : 0);
    for (auto _ : state)
        r->renderFrame();
    state.SetLabel(state.range(0) ? "stars, label, grid" : "none");
}
BENCHMARK(BM_RenderFrameWithOverlays)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// What the program's row callback, which processes pending events, costs a
// 2160-row frame when no events are waiting.
void BM_EventProcessingPerFrame(benchmark::State& state)
{
    const std::function<void()> rowCallback = processPendingEvents;
    for (auto _ : state)
        for (int row = 0; row < 2160; ++row)
            rowCallback();
}

// --- large maps -----------------------------------------------------------------

constexpr int kLargeW = 21600, kLargeH = 10800;

/// The synthetic 21600 x 10800 day and night maps (JPEG), made once in
/// $TMPDIR/vandri-large-maps and kept for later runs.
QString largeMap(const char* kind)
{
    const QString dir = QDir::tempPath() + "/vandri-large-maps";
    const QString path = dir + "/" + kind + ".jpg";
    QDir().mkpath(dir);
    if (!QFile::exists(path)
        && !synthmap::writeJpeg(path, kLargeW, kLargeH, std::strcmp(kind, "day") == 0 ? synthmap::dayPattern
                                                                                     : synthmap::nightPattern))
        require(QByteArray("cannot write ") + path.toLocal8Bit() + " (is cjpeg installed?)");
    return path;
}

/// The memory of this process that no file backs, in MB.
double anonMegabytes()
{
    QFile status("/proc/self/status");
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (QByteArray line = status.readLine(); !line.isEmpty(); line = status.readLine())
        if (line.startsWith("RssAnon:"))
            return line.mid(8).trimmed().split(' ').front().toDouble() / 1024;
    return 0;
}

// The first use of a 21600 x 10800 JPEG: its pyramid built into an empty
// cache on all cores (or range(0) of them).
void BM_BuildLargePyramid(benchmark::State& state)
{
    const QString map = largeMap("day");
    const QString dir = QDir::tempPath() + "/vandri-bench-cache";
    const int threads = state.range(0) > 0 ? static_cast<int>(state.range(0)) : std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
    for (auto _ : state) {
        state.PauseTiming();
        QDir(dir).removeRecursively();
        const MapCache cache(dir);
        QByteArray error;
        const std::optional<MapCache::Entry> entry = cache.entryFor(map, false, &error);
        if (!entry)
            require(error);
        state.ResumeTiming();
        require(cache.build(*entry, MapReading::kLargestWholeBytes, threads));
    }
    QDir(dir).removeRecursively();
    state.SetLabel("21600 x 10800 JPEG, " + std::to_string(threads) + " threads");
}
BENCHMARK(BM_BuildLargePyramid)->Arg(0)->Arg(2)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

// A 3840 x 2160 frame with the 21600 x 10800 pair drawn from their pyramids
// (built before), against BM_RenderFrame's default maps; the memory that no
// file backs once the frame is drawn.
void BM_RenderLargeMaps4K(benchmark::State& state)
{
    RenderOptions options;
    options.starsVisible = options.labelVisible = options.markersVisible = false;
    const QByteArray day = largeMap("day").toLocal8Bit(), night = largeMap("night").toLocal8Bit();
    Renderer::MapFiles files;
    files.day = day.constData();
    files.night = night.constData();
    MapReading reading;
    reading.cacheDirectory = QDir::tempPath() + "/vandri-large-maps/cache";
    Renderer::Created created = Renderer::createWithMaps(QSize(3840, 2160), files, options, reading);
    if (!created.renderer)
        require(created.error);
    std::unique_ptr<Renderer> r = std::move(created.renderer);
    r->setRowCallback(processPendingEvents);
    r->setTime(kTime);
    r->setViewPos(r->getSunLat() + 20, r->getSunLong() + 60);
    for (auto _ : state)
        r->renderFrame();
    state.counters["anon_MB"] = anonMegabytes();
    state.SetLabel(std::string("21600 x 10800 day and night maps, ") + (r->filtersMaps() ? "filtered" : "full maps")
                   + ", " + std::to_string(r->getThreadCount()) + " threads");
}
BENCHMARK(BM_RenderLargeMaps4K)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

} // namespace

BENCHMARK(BM_EventProcessingPerFrame)->Unit(benchmark::kMillisecond);

// threads 0: one per core.
BENCHMARK(BM_RenderFrame)
    ->ArgNames({"w", "h", "night", "rot", "threads"})
    ->ArgsProduct({{1920}, {1080}, {0, 1}, {0, 30}, {1, 0}})
    ->ArgsProduct({{3840}, {2160}, {0, 1}, {0, 30}, {1, 0}})
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

// Uploading a 3840 x 2160 frame to the root window of a private Xvfb:
// through shared memory, and in PutImage bands.
void BM_RootUpload(benchmark::State& state)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb")) {
        state.SkipWithError("no X server");
        return;
    }
    QImage frame(3840, 2160, QImage::Format_ARGB32);
    frame.fill(qRgb(20, 40, 80));
    RootBackground root(state.range(0) ? RootBackground::Upload::Auto : RootBackground::Upload::PutImage);
    for (auto _ : state)
        root.show(frame);
    state.SetLabel(state.range(0) ? "shared memory" : "PutImage bands");
}
BENCHMARK(BM_RootUpload)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv)
{
    // A private X server of 4K size for the upload; the rendering needs none.
    testsupport::Xvfb xvfb(3840, 2160);
    if (xvfb.running()) {
        qputenv("DISPLAY", xvfb.display().toLocal8Bit());
        qputenv("QT_QPA_PLATFORM", "xcb");
    } else {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
