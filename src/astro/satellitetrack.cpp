// SPDX-License-Identifier: GPL-2.0-or-later
#include "astro/satellitetrack.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kMinutesPerDay = 1440.0;
constexpr double kSecondsPerDay = 86400.0;
constexpr double kUnixEpochJd = 2440587.5;   // 1970-01-01 00:00 UTC, as a Julian date

} // namespace

SatelliteTrack::SatelliteTrack(Sgp4 model)
    : orbit(std::move(model)),
      epochS((orbit.epochJulianDate() - kUnixEpochJd) * kSecondsPerDay),
      failsAfterS(std::numeric_limits<double>::infinity()),
      failsBeforeS(-std::numeric_limits<double>::infinity())
{
}

void SatelliteTrack::noteFailure(double timeS, int error)
{
    if (timeS >= epochS && timeS < failsAfterS) {
        failsAfterS = timeS;
        failedAfter = error;
    } else if (timeS < epochS && timeS > failsBeforeS) {
        failsBeforeS = timeS;
        failedBefore = error;
    }
}

int SatelliteTrack::errorAt(double timeS, int error) const
{
    if (error != 0)
        return error;
    if (timeS >= failsAfterS)
        return failedAfter;
    if (timeS <= failsBeforeS)
        return failedBefore;
    return 0;
}

SatelliteTrack::Point SatelliteTrack::pointAt(double timeS) const
{
    // The minutes from the epoch without the time's own Julian date, whose
    // 2.4 million days would leave only tens of microseconds.
    const double jd = SatelliteGeometry::julianDateOfUnixTime(timeS);
    const double minutes = (timeS / kSecondsPerDay - (orbit.epochJulianDate() - kUnixEpochJd)) * kMinutesPerDay;
    const Sgp4::State s = orbit.propagate(minutes);
    if (s.error != 0)
        return {{0, 0, 0}, s.error};
    return {SatelliteGeometry::earthFixedFromTeme({s.positionKm[0], s.positionKm[1], s.positionKm[2]}, jd), 0};
}

SatelliteTrack::Sample SatelliteTrack::sampleAt(double timeS) const
{
    const Point p = pointAt(timeS);
    if (p.error != 0)
        return {timeS, {0, 0, 0}, p.error};
    return {timeS, SatelliteGeometry::subSatellitePoint(p.earthFixedKm), 0};
}

std::vector<SatelliteTrack::Sample> SatelliteTrack::gridSamples(long first, long count)
{
    // Minutes of the grid are exact multiples of half a minute, so that the
    // series gives each sample to the bit whatever its first one.
    constexpr double kStepMinutes = kStepS / 60.0;
    const std::vector<Sgp4::State> states =
        orbit.propagateSeries(static_cast<double>(first) * kStepMinutes, kStepMinutes, static_cast<int>(count));
    std::vector<Sample> samples;
    samples.reserve(states.size());
    for (long k = 0; k < count; ++k) {
        const Sgp4::State& st = states[static_cast<std::size_t>(k)];
        const double minutes = static_cast<double>(first + k) * kStepMinutes;
        const double timeS = epochS + minutes * 60.0;
        if (st.error != 0) {
            samples.push_back({timeS, {0, 0, 0}, st.error});
            continue;
        }
        const double jd = orbit.epochJulianDate() + minutes / kMinutesPerDay;
        const SatelliteGeometry::Vector fixed =
            SatelliteGeometry::earthFixedFromTeme({st.positionKm[0], st.positionKm[1], st.positionKm[2]}, jd);
        samples.push_back({timeS, SatelliteGeometry::subSatellitePoint(fixed), 0});
    }
    computed += count;
    return samples;
}

void SatelliteTrack::fillGrid(long first, long last)
{
    if (grid.empty() || last < gridFirst || first >= gridFirst + static_cast<long>(grid.size())) {
        grid.clear();
        gridFirst = first;
    }
    while (gridFirst < first) {
        grid.pop_front();
        ++gridFirst;
    }
    if (gridFirst > first) {
        const std::vector<Sample> before = gridSamples(first, gridFirst - first);
        grid.insert(grid.begin(), before.begin(), before.end());
        gridFirst = first;
    }
    const long end = gridFirst + static_cast<long>(grid.size());
    if (end <= last) {
        const std::vector<Sample> after = gridSamples(end, last - end + 1);
        grid.insert(grid.end(), after.begin(), after.end());
    }
    grid.resize(static_cast<std::size_t>(last - first + 1));
}

SatelliteTrack::Update SatelliteTrack::update(double timeS, const SatelliteGeometry::Vector& sunDirection)
{
    const double startS = timeS - kBeforeS;
    const double endS = timeS + kAfterS;
    // The grid's samples strictly inside the window: its ends are exact.
    const long first = static_cast<long>(std::floor((startS - epochS) / kStepS)) + 1;
    const long last = static_cast<long>(std::ceil((endS - epochS) / kStepS)) - 1;
    fillGrid(first, last);

    track.clear();
    track.push_back(sampleAt(startS));
    const Point here = pointAt(timeS);
    for (const Sample& s : grid) {
        if (s.timeS >= timeS && track.back().timeS < timeS) {
            now = track.size();
            track.push_back(here.error == 0 ? Sample{timeS, SatelliteGeometry::subSatellitePoint(here.earthFixedKm), 0}
                                            : Sample{timeS, {0, 0, 0}, here.error});
        }
        if (s.timeS != timeS)
            track.push_back(s);
    }
    track.push_back(sampleAt(endS));
    for (const Sample& s : track)
        if (s.error != 0)
            noteFailure(s.timeS, s.error);
    for (Sample& s : track)
        s.error = errorAt(s.timeS, s.error);

    if (const int error = track[now].error)
        return {std::nullopt, error};
    const SubSatellitePoint point = track[now].point;
    const double halfAngle = std::acos(kEarthRadiusKm / (kEarthRadiusKm + std::max(point.heightKm, 0.0)));
    return {Fix{point, SatelliteGeometry::inEarthShadow(here.earthFixedKm, sunDirection), halfAngle}, 0};
}
