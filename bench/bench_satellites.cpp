// SPDX-License-Identifier: GPL-2.0-or-later
// Propagating a list of satellites over their ground tracks, as a frame does:
// 100 satellites of a mixed list, 135 minutes (45 before the frame's time,
// 90 after) at 30 s steps, with the sub-satellite point of every step; and
// what these satellites add to a 4K frame on all cores.
#include "astro/satellitegeometry.h"
#include "astro/sgp4.h"
#include "common/availablecores.h"
#include "markers/satellitesky.h"
#include "maps/mapsearch.h"
#include "render/renderer.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr int kSatellites = 100;
constexpr double kTrackBeforeMin = 45.0;
constexpr double kTrackAfterMin = 90.0;
constexpr double kTrackStepMin = 0.5;
constexpr int kTrackSamples = static_cast<int>((kTrackBeforeMin + kTrackAfterMin) / kTrackStepMin) + 1;
// The frame's time, a week after the elements' epoch (day 350 of 2026).
constexpr double kEpochDay = 350.5;
constexpr double kFrameMinutesAfterEpoch = 7 * 1440.0 + 123.0;
constexpr double kMinutesPerDay = 1440.0;

std::string withCheckDigit(std::string line)
{
    return line + std::to_string(TwoLineElements::checkDigit(line));
}

struct Orbit {
    double inclDeg, ecc, argpDeg, revPerDay;
};

/// A list such as a user keeps: low orbits of every inclination, navigation
/// satellites, geostationary ones and 12-hour Molniya orbits.
std::vector<Sgp4> satellites()
{
    std::vector<Sgp4> list;
    for (int i = 0; i < kSatellites; ++i) {
        Orbit o;
        if (i < 60)
            o = {20.0 + i * 1.3, 0.0005 + i * 0.0002, 40.0 + i, 14.2 + i * 0.02};   // low Earth orbits
        else if (i < 80)
            o = {55.0, 0.005, 30.0 * (i % 12), 2.0056};                           // navigation
        else if (i < 90)
            o = {0.05 * (i - 80), 0.0003, 90.0, 1.0027};                          // geostationary
        else
            o = {63.4, 0.70, 270.0, 2.0060};                                      // Molniya
        char line1[80], line2[80];
        std::snprintf(line1, sizeof line1, "1 %05dU 26001A   26%012.8f  .00001000  00000-0  10000-3 0  999",
                      90000 + i, kEpochDay);
        std::snprintf(line2, sizeof line2, "2 %05d %8.4f %8.4f %07d %8.4f %8.4f %11.8f%5d", 90000 + i, o.inclDeg,
                      (i * 37) % 360 + 0.5, static_cast<int>(o.ecc * 1e7 + 0.5), o.argpDeg, (i * 53) % 360 + 0.25,
                      o.revPerDay, 100);
        std::string error;
        std::optional<Sgp4> model = Sgp4::fromTle(withCheckDigit(line1), withCheckDigit(line2), &error);
        if (!model) {
            std::fprintf(stderr, "bench: satellite %d: %s\n", i, error.c_str());
            std::abort();
        }
        list.push_back(*model);
    }
    return list;
}

SubSatellitePoint pointOf(const Sgp4& model, const Sgp4::State& s, double minutes)
{
    const double jd = model.epochJulianDate() + minutes / kMinutesPerDay;
    return SatelliteGeometry::subSatellitePoint(SatelliteGeometry::earthFixedFromTeme(
        {s.positionKm[0], s.positionKm[1], s.positionKm[2]}, jd));
}

/// Arg 0: every step propagated on its own; 1: each track as one series.
void BM_PropagateGroundTracks(benchmark::State& state)
{
    const std::vector<Sgp4> list = satellites();
    const bool series = state.range(0) != 0;
    const double first = kFrameMinutesAfterEpoch - kTrackBeforeMin;
    double sum = 0;
    for (auto _ : state) {
        for (const Sgp4& model : list) {
            if (series) {
                const std::vector<Sgp4::State> states = model.propagateSeries(first, kTrackStepMin, kTrackSamples);
                for (int k = 0; k < kTrackSamples; ++k)
                    sum += pointOf(model, states[k], first + k * kTrackStepMin).latDeg;
            } else {
                for (int k = 0; k < kTrackSamples; ++k) {
                    const double t = first + k * kTrackStepMin;
                    sum += pointOf(model, model.propagate(t), t).latDeg;
                }
            }
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetLabel(series ? "series" : "single times");
    state.SetItemsProcessed(state.iterations() * kSatellites * kTrackSamples);
}
BENCHMARK(BM_PropagateGroundTracks)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace

namespace {

constexpr double kUnixEpochJd = 2440587.5;
constexpr double kSecondsPerDay = 86400.0;
constexpr int kFramePairs = 40;
constexpr double kTickS = 300.0;   // the desktop's default -wait

double milliseconds(std::chrono::steady_clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

/// A 3840 x 2160 globe with the night map on all cores, each tick kTickS
/// after the last: frames without satellites and with the 100 (track and
/// footprint each, propagated once a tick as the program does) alternate,
/// each pair in the other order than the last, so that the machine's load
/// weighs on both alike. Arg 1: each tick a day after the last, so that every
/// track sample is new (a jump in time; the first frame). Counters: the
/// medians of both and of their differences, and the differences' range.
void BM_Frame4KWithSatellites(benchmark::State& state)
{
    RenderOptions options;
    options.starsVisible = false;
    options.labelVisible = false;
    options.markersVisible = false;
    Renderer::Created created = Renderer::create(
        QSize(3840, 2160),
        MapSet::dayOnly(MapSearch::load(VANDRI_SOURCE_DIR "/maps/map.bmp", MapSearch::Map::Day)), options);
    if (!created.renderer)
        std::abort();
    std::unique_ptr<Renderer> r = std::move(created.renderer);
    if (r->addNightMap(MapSearch::load(VANDRI_SOURCE_DIR "/maps/mapnight.bmp", MapSearch::Map::Night)))
        std::abort();
    r->setRowCallback([] { QCoreApplication::processEvents(); });

    std::vector<Satellite> list;
    for (const Sgp4& model : satellites())
        list.push_back(Satellite{QString::fromStdString(model.elements().catalogueText), model});
    SatelliteSky sky;
    sky.setSatellites(list);
    const double step = state.range(0) ? kSecondsPerDay : kTickS;
    double t = (list.front().model.epochJulianDate() - kUnixEpochJd) * kSecondsPerDay + kFrameMinutesAfterEpoch * 60;
    const int cores = availableCores();
    const GroundPointDeg view{20, -60};
    sky.update(t, cores);   // the tracks of the first frame

    std::vector<double> without, with, extra;
    for (auto _ : state) {
        for (int k = 0; k < kFramePairs; ++k) {
            t += step;
            const Sky at = Sky::at(static_cast<unsigned long>(t));
            double plainMs = 0, satMs = 0;
            for (int j = 0; j < 2; ++j) {
                const bool withSatellites = (j == 0) == (k % 2 == 0);
                const auto start = std::chrono::steady_clock::now();
                if (withSatellites) {
                    sky.update(t, cores);
                    r->setSatellites(&sky);
                } else {
                    r->setSatellites(nullptr);
                }
                r->renderFrame(at, view);
                (withSatellites ? satMs : plainMs) = milliseconds(std::chrono::steady_clock::now() - start);
            }
            without.push_back(plainMs);
            with.push_back(satMs);
            extra.push_back(satMs - plainMs);
        }
    }
    state.counters["without_ms"] = median(without);
    state.counters["with_ms"] = median(with);
    state.counters["extra_ms"] = median(extra);
    state.counters["extra_min_ms"] = *std::min_element(extra.begin(), extra.end());
    state.counters["extra_max_ms"] = *std::max_element(extra.begin(), extra.end());
    state.SetLabel(std::string(state.range(0) ? "a day a tick" : "5 min a tick") + ", " +
                   std::to_string(r->getThreadCount()) + " threads, " + std::to_string(kFramePairs) + " pairs");
}
BENCHMARK(BM_Frame4KWithSatellites)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
