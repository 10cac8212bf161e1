// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef VANDRI_ASTRO_SATELLITETRACK_H
#define VANDRI_ASTRO_SATELLITETRACK_H

#include "astro/satellitegeometry.h"
#include "astro/sgp4.h"

#include <deque>
#include <limits>
#include <optional>
#include <vector>

/// Where one satellite is at a frame's time and its ground track around it,
/// kept from frame to frame: the track's samples lie on a fixed grid of
/// absolute time (multiples of kStepS seconds from the elements' epoch, so
/// that the model's minutes are exact and a run of new samples is one
/// series), so that the next frame computes only the samples its window
/// adds.
/// Times in seconds since 1970-01-01 00:00 UTC.
class SatelliteTrack
{
public:
    static constexpr double kStepS = 30.0;          ///< between two samples of the track
    static constexpr double kBeforeS = 45.0 * 60;   ///< the track's start before the frame's time
    static constexpr double kAfterS = 90.0 * 60;    ///< the track's end after the frame's time
    /// The Earth's radius the footprint is taken on (WGS-84 equatorial), km.
    static constexpr double kEarthRadiusKm = 6378.137;

    /// A point of the track: `error` is the orbit model's code (1 to 6) where
    /// it fails at that time or at a time between it and the epoch seen
    /// before, 0 where the point is good.
    struct Sample {
        double timeS;
        SubSatellitePoint point;
        int error;
        bool valid() const { return error == 0; }
    };
    /// The satellite at the frame's time.
    struct Fix {
        SubSatellitePoint point;
        bool inShadow;                 ///< in the Earth's cylindrical shadow
        double footprintHalfAngleRad;  ///< arccos(R / (R + h)): the ground it stands above the horizon of
    };

    explicit SatelliteTrack(Sgp4 model);

    /// Moves the track to frame time `timeS` with the sun in `sunDirection`
    /// (Earth-fixed unit vector): the fix, or the model's error code (1 to 6)
    /// when it fails at that time; the samples of the window are kept up to
    /// date either way. A satellite the model has failed for once, at a time
    /// after its epoch (a decay), stays failed at every later time, and
    /// before its epoch at every earlier one: the model may give a state
    /// again farther out, which is no orbit.
    struct Update {
        std::optional<Fix> fix;
        int error = 0;
    };
    Update update(double timeS, const SatelliteGeometry::Vector& sunDirection);

    /// The track of the last update, in time order: its start (kBeforeS
    /// before the frame's time), the grid's samples between, the fix itself
    /// and its end (kAfterS after).
    const std::vector<Sample>& samples() const { return track; }
    /// The index in samples() of the fix (the frame's time).
    std::size_t nowIndex() const { return now; }

    const Sgp4& model() const { return orbit; }
    /// Samples the grid has computed since the track was made (for tests of
    /// the reuse).
    long computedSamples() const { return computed; }

private:
    struct Point {
        SatelliteGeometry::Vector earthFixedKm;
        int error;
    };
    Point pointAt(double timeS) const;
    Sample sampleAt(double timeS) const;
    /// The grid's samples from index `first` to `last` (each times kStepS
    /// from the epoch).
    void fillGrid(long first, long last);
    /// `count` samples of the grid from index `first` on, as one series.
    std::vector<Sample> gridSamples(long first, long count);

    /// Takes a failure at `timeS` into failsAfterS or failsBeforeS.
    void noteFailure(double timeS, int error);
    /// The error of a point at `timeS` whose own is `error`, after the
    /// failures seen.
    int errorAt(double timeS, int error) const;

    Sgp4 orbit;
    double epochS;
    double failsAfterS;          ///< the earliest failure after the epoch seen; infinity: none
    double failsBeforeS;         ///< the latest failure before the epoch seen; -infinity: none
    int failedAfter = 0, failedBefore = 0;   ///< their error codes
    std::deque<Sample> grid;    ///< grid samples from gridFirst on
    long gridFirst = 0;
    std::vector<Sample> track;
    std::size_t now = 0;
    long computed = 0;
};

#endif
