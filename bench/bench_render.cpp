// SPDX-License-Identifier: GPL-2.0-or-later
// Frame rendering with the default maps at desktop sizes, and writing the
// frames as PNG files for the desktops that read them.
#include "codec/bmpencoder.h"
#include "codec/pngencoder.h"
#include "common/availablecores.h"
#include "display/rootbackground.h"
#include "maps/mapcache.h"
#include "maps/mapsearch.h"
#include "markers/markerlist.h"
#include "render/gridoverlay.h"
#include "render/markeroverlay.h"
#include "render/renderer.h"
#include "render/renderer_constants.h"
#include "render/tracepath.h"
#include "support/synthmap.h"
#include "support/xvfb.h"

#include <QApplication>
#include <QBuffer>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <benchmark/benchmark.h>
#include <spng.h>
#include <zlib.h>

#include <algorithm>
#include <climits>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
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

/// The sky of the benchmarks' frames.
const Sky& benchSky()
{
    static const Sky sky = Sky::at(kTime);
    return sky;
}

/// The point `latDeg`, `lonDeg` north and east of the sub-solar point.
GroundPointDeg fromTheSun(double latDeg, double lonDeg)
{
    return {render::toDegrees(benchSky().sun.latRad) + latDeg, render::toDegrees(benchSky().sun.lonRad) + lonDeg};
}

/// The view of most benchmarks: 20 N and 60 E of the sub-solar point.
GroundPointDeg benchView() { return fromTheSun(20, 60); }

/// The options of the benchmarks: the Earth alone (no stars, label or markers).
RenderOptions benchOptions()
{
    RenderOptions options;
    options.starsVisible = false;
    options.labelVisible = false;
    options.markersVisible = false;
    return options;
}

/// A renderer of w x h with `options`, processing events per row as in the
/// program.
std::unique_ptr<Renderer> makeRenderer(int w, int h, bool night, const RenderOptions& options = benchOptions())
{
    Renderer::Created created = Renderer::create(QSize(w, h), MapSet::dayOnly(MapSearch::load(VANDRI_SOURCE_DIR "/maps/map.bmp", MapSearch::Map::Day)), options);
    if (!created.renderer)
        require(created.error);
    std::unique_ptr<Renderer> r = std::move(created.renderer);
    if (night)
        require(r->addNightMap(MapSearch::load(VANDRI_SOURCE_DIR "/maps/mapnight.bmp", MapSearch::Map::Night)));
    r->setRowCallback(processPendingEvents);
    return r;
}

void BM_RenderFrame(benchmark::State& state)
{
    RenderOptions options = benchOptions();
    options.rotationDeg = static_cast<double>(state.range(3));
    options.threads = static_cast<int>(state.range(4));   // 0: the renderer's default, one per core
    auto r = makeRenderer(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)), state.range(2) != 0,
                          options);
    const int threads = r->getThreadCount();
    for (auto _ : state)
        r->renderFrame(benchSky(), benchView());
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
        Renderer::Created sibling = Renderer::createSibling(*screens.front(), QSize(kW, kH), benchOptions());
        if (!sibling.renderer)
            require(sibling.error);
        sibling.renderer->setRowCallback(processPendingEvents);
        screens.push_back(std::move(sibling.renderer));
    }
    for (auto _ : state)
        for (const auto& r : screens)
            r->renderFrame(benchSky(), benchView());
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
    r->renderFrame(benchSky(), {40, 10});
    QImage frame = r->getImage().copy();
    MarkerOverlay overlay;
    for (auto _ : state)
        overlay.draw(frame, r->projection(), markers);
}
BENCHMARK(BM_DrawMarkers)->Unit(benchmark::kMillisecond);

// The finest grid (-grid1, -grid2 of 2 000 000 000) on a 1920 x 1080 frame
// at -mag 1 (the front of the globe: some 1.2e7 dots), 30 (the part in view)
// and 1e9 (a few millionths of a degree in view).
void BM_DrawFinestGrid(benchmark::State& state)
{
    RenderOptions options = benchOptions();
    options.zoom = static_cast<double>(state.range(0));
    auto r = makeRenderer(1920, 1080, false, options);
    r->renderFrame(benchSky(), benchView());
    QImage frame = r->getImage().copy();
    GridOverlay grid;
    grid.setLinesPerQuarter(2000000000);
    grid.setDotsPerCircle(INT_MAX);
    const auto white = [](double, double, const SurfacePixel&) { return QRgb(0xFFFFFFFF); };
    for (auto _ : state)
        benchmark::DoNotOptimize(grid.draw(frame, r->projection(), r->projection().radiusPx(), white));
}
BENCHMARK(BM_DrawFinestGrid)->Arg(1)->Arg(30)->Arg(1000000000)->Unit(benchmark::kMillisecond);

// A 1920 x 1080 frame with stars, label and shaded grid, against the plain
// frame of BM_RenderFrame.
void BM_RenderFrameWithOverlays(benchmark::State& state)
{
    RenderOptions options = benchOptions();
    options.threads = 1;
    options.starsVisible = state.range(0) != 0;
    options.labelVisible = state.range(0) != 0;
    options.gridType = state.range(0) != 0 ? 2 : 0;
    auto r = makeRenderer(1920, 1080, false, options);
    for (auto _ : state)
        r->renderFrame(benchSky(), benchView());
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
        const std::optional<PyramidBuilder::Failure> failed = cache.build(*entry, MapReading::kLargestWholeBytes, threads);
        require(failed ? std::optional<QByteArray>(failed->message) : std::nullopt);
    }
    QDir(dir).removeRecursively();
    state.SetLabel("21600 x 10800 JPEG, " + std::to_string(threads) + " threads");
}
BENCHMARK(BM_BuildLargePyramid)->Arg(0)->Arg(2)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

// The check of every block of a 21600 x 10800 map's pyramid (1.2 GB, in
// the page cache) before it is mapped, on range(0) threads (0: all cores):
// what the first start after a boot adds for each large map. Its stamp is
// removed before each check.
void BM_CheckLargePyramid(benchmark::State& state)
{
    const QString map = largeMap("day");
    const QString dir = QDir::tempPath() + "/vandri-bench-check";
    const int threads = state.range(0) > 0 ? static_cast<int>(state.range(0)) : availableCores();
    const MapCache cache(dir);
    QByteArray error;
    const std::optional<MapCache::Entry> entry = cache.entryFor(map, false, &error);
    if (!entry)
        require(error);
    if (!QFile::exists(entry->path)) {
        const std::optional<PyramidBuilder::Failure> failed = cache.build(*entry, MapReading::kLargestWholeBytes, availableCores());
        require(failed ? std::optional<QByteArray>(failed->message) : std::nullopt);
    }
    for (auto _ : state) {
        state.PauseTiming();
        QFile::remove(PyramidFile::stampPathOf(entry->path));
        state.ResumeTiming();
        if (!MapCache::open(*entry, threads).map)
            require(QByteArray("the pyramid does not pass its check"));
    }
    state.SetBytesProcessed(state.iterations() * QFileInfo(entry->path).size());
    state.SetLabel("1.2 GB, " + std::to_string(threads) + " threads");
}
BENCHMARK(BM_CheckLargePyramid)->Arg(1)->Arg(2)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

// A 3840 x 2160 frame with the 21600 x 10800 pair drawn from their pyramids
// (built before; large:1) against the same frame with the default maps
// (large:0), both with the night map, seen from the sun (sunlit:1, the
// program's default view: the whole disc lit) or from 20 degrees north and
// 60 east of it (sunlit:0, BM_RenderFrame's view); the memory that no file
// backs once the frame is drawn.
void BM_RenderLargeMaps4K(benchmark::State& state)
{
    const bool large = state.range(0) != 0, sunlit = state.range(1) != 0;
    RenderOptions options = benchOptions();
    options.threads = static_cast<int>(state.range(2));
    const QByteArray day = large ? largeMap("day").toLocal8Bit() : QByteArray(VANDRI_SOURCE_DIR "/maps/map.bmp");
    const QByteArray night = large ? largeMap("night").toLocal8Bit() : QByteArray(VANDRI_SOURCE_DIR "/maps/mapnight.bmp");
    MapSearch::Files files;
    files.day = day.constData();
    files.night = night.constData();
    MapReading reading;
    reading.cacheDirectory = QDir::tempPath() + "/vandri-large-maps/cache";
    Renderer::Created created = Renderer::create(QSize(3840, 2160), MapSearch::loadAll(files, reading), options);
    if (!created.renderer)
        require(created.error);
    std::unique_ptr<Renderer> r = std::move(created.renderer);
    r->setRowCallback(processPendingEvents);
    const GroundPointDeg view = fromTheSun(sunlit ? 0 : 20, sunlit ? 0 : 60);
    for (auto _ : state)
        r->renderFrame(benchSky(), view);
    state.counters["anon_MB"] = anonMegabytes();
    state.SetLabel(std::string(large ? "21600 x 10800" : "default") + " day and night maps, "
                   + (r->filtersMaps() ? "filtered" : "not filtered") + ", " + std::to_string(r->getThreadCount())
                   + " threads");
}
// threads 0: one per core.
BENCHMARK(BM_RenderLargeMaps4K)
    ->ArgNames({"large", "sunlit", "threads"})
    ->ArgsProduct({{0, 1}, {1, 0}, {0}})
    ->Args({0, 1, 1})
    ->Args({1, 1, 1})
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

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

// The frames of BM_RenderFrame on the scalar trace (path:0), SSE2 (path:1),
// AVX2 (path:2) and AVX-512 (path:3; on a processor without one, the best
// path it has), to be
// alternated in one run
// (--benchmark_enable_random_interleaving=true).
void BM_RenderFramePath(benchmark::State& state)
{
    const auto path = static_cast<TracePath::Kind>(state.range(5));   // 0 scalar, 1 SSE2, 2 AVX2, 3 AVX-512
    TracePath::force(path);
    RenderOptions options = benchOptions();
    options.rotationDeg = static_cast<double>(state.range(3));
    options.threads = static_cast<int>(state.range(4));   // 0: one per core
    auto r = makeRenderer(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)), state.range(2) != 0,
                          options);
    const int threads = r->getThreadCount();
    for (auto _ : state)
        r->renderFrame(benchSky(), benchView());
    TracePath::force(TracePath::best());
    state.SetLabel(std::string(state.range(2) ? "night map" : "day map") + ", rotation "
                   + std::to_string(state.range(3)) + ", " + std::to_string(threads) + " threads, "
                   + TracePath::name(path));
}
BENCHMARK(BM_RenderFramePath)
    ->ArgNames({"w", "h", "night", "rot", "threads", "path"})
    ->ArgsProduct({{1920}, {1080}, {1}, {0}, {1, 0}, {0, 1, 2, 3}})
    ->ArgsProduct({{3840}, {2160}, {0, 1}, {0, 30}, {1, 0}, {0, 1, 2, 3}})
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

// The flat world map of the same frames: every pixel traced, none mirrored.
void BM_RenderFlatFrame(benchmark::State& state)
{
    RenderOptions options = benchOptions();
    options.projection = RenderOptions::Projection::Flat;
    options.threads = static_cast<int>(state.range(2));   // 0: one per core
    auto r = makeRenderer(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)), true, options);
    for (auto _ : state)
        r->renderFrame(benchSky(), benchView());
    state.SetLabel("night map, " + std::to_string(r->getThreadCount()) + " threads");
}
BENCHMARK(BM_RenderFlatFrame)
    ->ArgNames({"w", "h", "threads"})
    ->ArgsProduct({{1920}, {1080}, {1, 0}})
    ->ArgsProduct({{3840}, {2160}, {1, 0}})
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

// A frame as the desktops get it, with the most detail: the whole sunlit
// disc in view, stars and label; one of each size, so that every encoder
// gets the same stars.
const QImage& pngFrame(int w, int h)
{
    constexpr unsigned kStarSeed = 1;   // the stars' places: the same whichever benchmarks ran before
    static std::map<std::pair<int, int>, QImage> frames;
    QImage& frame = frames[{w, h}];
    if (frame.isNull()) {
        RenderOptions options = benchOptions();
        options.starsVisible = true;
        options.labelVisible = true;
        auto r = makeRenderer(w, h, true, options);
        std::srand(kStarSeed);
        r->renderFrame(benchSky(), fromTheSun(0, 0));
        frame = r->getImage();
    }
    return frame;
}

/// The spread of the repetitions: their fastest and slowest run besides
/// the median and deviation.
void withRange(benchmark::internal::Benchmark* b)
{
    b->ComputeStatistics("min", [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); });
    b->ComputeStatistics("max", [](const std::vector<double>& v) { return *std::max_element(v.begin(), v.end()); });
}

void reportPng(benchmark::State& state, qsizetype bytes, const std::string& label)
{
    state.counters["bytes"] = static_cast<double>(bytes);
    state.SetLabel(label);
}

/// Both frame sizes on one thread and on one per core (threads 0), timed
/// by the clock, with the CPU time of the whole process: all the threads.
void onThreads(benchmark::internal::Benchmark* b)
{
    withRange(b);
    b->ArgNames({"w", "h", "threads"})
        ->ArgsProduct({{1920}, {1080}, {1, 0}})
        ->ArgsProduct({{3840}, {2160}, {1, 0}})
        ->Unit(benchmark::kMillisecond)
        ->MeasureProcessCPUTime()
        ->UseRealTime();
}

/// Both frame sizes, for the encoders that take one thread.
void onSizes(benchmark::internal::Benchmark* b)
{
    withRange(b);
    b->ArgNames({"w", "h"})->Args({1920, 1080})->Args({3840, 2160})->Unit(benchmark::kMillisecond)->UseRealTime();
}

/// Times `encode` (a frame, its threads: the file) on the frame and
/// threads of `state`.
void encodeFrame(benchmark::State& state, const std::function<QByteArray(const QImage&, unsigned)>& encode,
                 const std::string& name)
{
    const QImage& frame = pngFrame(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    const auto threads = static_cast<unsigned>(state.range(2));
    qsizetype bytes = 0;
    for (auto _ : state) {
        bytes = encode(frame, threads).size();
        benchmark::DoNotOptimize(bytes);
    }
    reportPng(state, bytes, name + (threads == 0 ? "every core" : std::to_string(threads) + " thread"));
}

// The frame files' encoder.
void BM_EncodePng(benchmark::State& state)
{
    encodeFrame(state, [](const QImage& frame, unsigned threads) { return encodePng(frame, threads).value_or(QByteArray()); }, "");
}
BENCHMARK(BM_EncodePng)->Apply(onThreads);

QByteArray bigEndian(quint32 v)
{
    const char bytes[] = {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
    return QByteArray(bytes, sizeof bytes);
}

/// A chunk of a PNG file: length, type, data, CRC.
void appendPngChunk(QByteArray& png, const char* type, const QByteArray& data)
{
    const QByteArray typed = type + data;
    png.append(bigEndian(static_cast<quint32>(data.size()))).append(typed);
    png.append(bigEndian(static_cast<quint32>(crc32_z(0, reinterpret_cast<const Bytef*>(typed.constData()), typed.size()))));
}

/// PNG's Paeth filter of `n` bytes of RGB `row` under `above` (each with a
/// zero pixel in front), without branches so that the compiler vectorizes it.
void paethFilter(const unsigned char* row, const unsigned char* above, qsizetype n, unsigned char* out)
{
    for (qsizetype i = 0; i < n; ++i) {
        const int a = row[i - 3], b = above[i], c = above[i - 3];
        const int pa = std::abs(b - c), pb = std::abs(a - c), pc = std::abs(a + b - 2 * c);
        out[i] = static_cast<unsigned char>(row[i] - ((pa <= pb && pa <= pc) ? a : (pb <= pc ? b : c)));
    }
}

/// The bands of the zlib encoder below, one thread's: Paeth rows, deflated
/// with zlib's fastest level and run-length strategy, ended by a sync flush
/// (the last band by the stream's end), each as an IDAT chunk.
class ZlibBands
{
public:
    explicit ZlibBands(const QImage& frame)
        : frame(frame), rowBytes(3 * qsizetype(frame.width())), above(3 + rowBytes), row(3 + rowBytes)
    {
    }

    QByteArray chunk(int firstRow, int endRow, uLong* adler)
    {
        filter(firstRow, endRow);
        *adler = adler32_z(1, filtered.data(), filtered.size());
        return deflated(firstRow == 0, endRow == frame.height());
    }

private:
    static constexpr qsizetype kHeadBytes = 8, kCrcBytes = 4;   // a chunk's length and type; CRC
    static constexpr qsizetype kFlushBytes = 16;                // a sync flush, which deflateBound() leaves out

    void filter(int firstRow, int endRow)
    {
        filtered.resize(static_cast<size_t>((1 + rowBytes) * (endRow - firstRow)));
        std::fill(above.begin(), above.end(), 0);
        if (firstRow > 0)
            toRgb(firstRow - 1, above);
        for (int y = firstRow; y < endRow; ++y) {
            toRgb(y, row);
            unsigned char* line = filtered.data() + (1 + rowBytes) * (y - firstRow);
            line[0] = 4;   // Paeth
            paethFilter(row.data() + 3, above.data() + 3, rowBytes, line + 1);
            std::swap(row, above);
        }
    }

    /// The filtered rows as an IDAT chunk, with the zlib header if `first`.
    QByteArray deflated(bool first, bool last) const
    {
        z_stream z{};
        deflateInit2(&z, Z_BEST_SPEED, Z_DEFLATED, -15, 8, Z_RLE);   // raw deflate, zlib's default memory
        const qsizetype header = first ? 2 : 0;
        QByteArray chunk;
        chunk.resize(kHeadBytes + header + static_cast<qsizetype>(deflateBound(&z, filtered.size())) + kFlushBytes + kCrcBytes);
        std::memcpy(chunk.data() + 4, "IDAT\x78\x01", 4 + header);
        z.next_in = const_cast<Bytef*>(filtered.data());
        z.avail_in = static_cast<uInt>(filtered.size());
        z.next_out = reinterpret_cast<Bytef*>(chunk.data() + kHeadBytes + header);
        z.avail_out = static_cast<uInt>(chunk.size() - kHeadBytes - header - kCrcBytes);
        deflate(&z, last ? Z_FINISH : Z_SYNC_FLUSH);
        const qsizetype dataBytes = header + static_cast<qsizetype>(z.total_out);
        deflateEnd(&z);
        chunk.resize(kHeadBytes + dataBytes + kCrcBytes);
        const auto crc = static_cast<quint32>(crc32_z(0, reinterpret_cast<const Bytef*>(chunk.constData() + 4), 4 + dataBytes));
        std::memcpy(chunk.data(), bigEndian(static_cast<quint32>(dataBytes)).constData(), 4);
        std::memcpy(chunk.data() + kHeadBytes + dataBytes, bigEndian(crc).constData(), kCrcBytes);
        return chunk;
    }

    void toRgb(int y, std::vector<unsigned char>& to) const
    {
        const auto* from = reinterpret_cast<const QRgb*>(frame.constScanLine(y));
        unsigned char* rgb = to.data() + 3;
        for (int x = 0, w = frame.width(); x < w; ++x, rgb += 3)
            rgb[0] = qRed(from[x]), rgb[1] = qGreen(from[x]), rgb[2] = qBlue(from[x]);
    }

    const QImage& frame;
    const qsizetype rowBytes;
    std::vector<unsigned char> above, row, filtered;
};

/// What the frame files' encoder did before it had a deflate of its own:
/// the same bands on `threads` threads (0: one per core it may run on), each band
/// compressed by zlib, the streams joined and their adler32 combined.
QByteArray zlibPng(const QImage& frame, unsigned threads)
{
    const int rowsPerBand = static_cast<int>(std::max<qsizetype>(1, kPngBandBytes / (1 + 3 * qsizetype(frame.width()))));
    const int bands = (frame.height() + rowsPerBand - 1) / rowsPerBand;
    const auto endOf = [&](int band) { return std::min(frame.height(), (band + 1) * rowsPerBand); };
    std::vector<QByteArray> chunks(static_cast<size_t>(bands));
    std::vector<uLong> adlers(static_cast<size_t>(bands));
    std::atomic<int> next{0};
    const auto work = [&] {
        ZlibBands worker(frame);
        for (int b = next++; b < bands; b = next++)
            chunks[size_t(b)] = worker.chunk(b * rowsPerBand, endOf(b), &adlers[size_t(b)]);
    };
    std::vector<std::thread> helpers;
    for (unsigned t = 1; t < std::min<unsigned>(threads == 0 ? unsigned(availableCores()) : threads, bands); ++t)
        helpers.emplace_back(work);
    work();
    for (std::thread& helper : helpers)
        helper.join();
    QByteArray png("\x89PNG\r\n\x1a\n", 8);
    const QByteArray size = bigEndian(quint32(frame.width())) + bigEndian(quint32(frame.height()));
    appendPngChunk(png, "IHDR", size + QByteArray("\x08\x02\0\0\0", 5));   // 8-bit RGB
    uLong adler = adlers[0];
    for (int b = 0; b < bands; ++b) {
        png.append(chunks[size_t(b)]);
        if (b > 0)
            adler = adler32_combine(adler, adlers[size_t(b)], (1 + 3 * frame.width()) * (endOf(b) - b * rowsPerBand));
    }
    appendPngChunk(png, "IDAT", bigEndian(static_cast<quint32>(adler)));
    appendPngChunk(png, "IEND", QByteArray());
    return png;
}

// The encoder before, zlib's deflate in the bands, to compare with.
void BM_ZlibPng(benchmark::State& state)
{
    const QImage& frame = pngFrame(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    if (QImage::fromData(zlibPng(frame, 0), "PNG") != frame.convertToFormat(QImage::Format_RGB32)) {
        state.SkipWithError("the zlib encoder's file is not the frame");
        return;
    }
    encodeFrame(state, zlibPng, "zlib, ");
}
BENCHMARK(BM_ZlibPng)->Apply(onThreads);

// -dump's BMP encoder. Its file's memory comes back from the allocator warm
// after the first repetition; in a run the first touch of those pages costs
// more, shared by the threads.
void BM_EncodeBmp(benchmark::State& state)
{
    encodeFrame(state, [](const QImage& frame, unsigned threads) { return encodeBmp(frame, threads).value_or(QByteArray()); }, "");
}
BENCHMARK(BM_EncodeBmp)->Apply(onThreads);

// Qt's BMP writer into memory, as -dump wrote its frames before.
void BM_QtBmpWriter(benchmark::State& state)
{
    const QImage& frame = pngFrame(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    qsizetype bytes = 0;
    for (auto _ : state) {
        QByteArray bmp;
        QBuffer buffer(&bmp);
        buffer.open(QIODevice::WriteOnly);
        frame.save(&buffer, "bmp");
        bytes = bmp.size();
    }
    reportPng(state, bytes, "Qt's writer");
}
BENCHMARK(BM_QtBmpWriter)->Apply(onSizes);

// Qt's PNG writer with its defaults, as the frame files were written before.
void BM_QtPngWriter(benchmark::State& state)
{
    const QImage& frame = pngFrame(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    qsizetype bytes = 0;
    for (auto _ : state) {
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        frame.convertToFormat(QImage::Format_RGB32).save(&buffer, "PNG");
        bytes = png.size();
    }
    reportPng(state, bytes, "Qt's writer");
}
BENCHMARK(BM_QtPngWriter)->Apply(onSizes);

// libspng, one thread, with the choices of the frame files' encoder: zlib's
// fastest level with the run-length strategy, Paeth on every row.
void BM_SpngPng(benchmark::State& state)
{
    const QImage& frame = pngFrame(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    std::vector<unsigned char> rgb;
    for (int y = 0; y < frame.height(); ++y)
        for (int x = 0; x < frame.width(); ++x) {
            const QRgb p = frame.pixel(x, y);
            rgb.insert(rgb.end(), {static_cast<unsigned char>(qRed(p)), static_cast<unsigned char>(qGreen(p)),
                                   static_cast<unsigned char>(qBlue(p))});
        }
    size_t bytes = 0;
    for (auto _ : state) {
        std::unique_ptr<spng_ctx, void (*)(spng_ctx*)> ctx(spng_ctx_new(SPNG_CTX_ENCODER), spng_ctx_free);
        spng_set_option(ctx.get(), SPNG_ENCODE_TO_BUFFER, 1);
        spng_set_option(ctx.get(), SPNG_IMG_COMPRESSION_LEVEL, Z_BEST_SPEED);
        spng_set_option(ctx.get(), SPNG_IMG_COMPRESSION_STRATEGY, Z_RLE);
        spng_set_option(ctx.get(), SPNG_FILTER_CHOICE, SPNG_FILTER_CHOICE_PAETH);
        spng_ihdr ihdr{};
        ihdr.width = static_cast<uint32_t>(frame.width());
        ihdr.height = static_cast<uint32_t>(frame.height());
        ihdr.bit_depth = 8;
        ihdr.color_type = SPNG_COLOR_TYPE_TRUECOLOR;
        spng_set_ihdr(ctx.get(), &ihdr);
        if (spng_encode_image(ctx.get(), rgb.data(), rgb.size(), SPNG_FMT_PNG, SPNG_ENCODE_FINALIZE) != 0) {
            state.SkipWithError("libspng cannot encode the frame");
            return;
        }
        int error = 0;
        void* png = spng_get_png_buffer(ctx.get(), &bytes, &error);
        std::free(png);
    }
    reportPng(state, static_cast<qsizetype>(bytes), "libspng");
}
BENCHMARK(BM_SpngPng)->Apply(onSizes);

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
