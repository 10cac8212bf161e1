// SPDX-License-Identifier: GPL-2.0-or-later
// Propagating a list of satellites over their ground tracks, as a frame does:
// 100 satellites of a mixed list, 135 minutes (45 before the frame's time,
// 90 after) at 30 s steps, with the sub-satellite point of every step.
#include "astro/satellitegeometry.h"
#include "astro/sgp4.h"

#include <benchmark/benchmark.h>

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
