// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef VANDRI_MARKERS_SATELLITESKY_H
#define VANDRI_MARKERS_SATELLITESKY_H

#include "astro/satellitetrack.h"
#include "markers/satellite.h"

#include <QString>

#include <optional>
#include <set>
#include <vector>

/// The satellites of a run at the frame's time: worked out once a frame for
/// every screen, each satellite's fix and ground track kept from frame to
/// frame (SatelliteTrack), the work spread over the cores when there is
/// much of it (the first frame, a jump in time).
class SatelliteSky
{
public:
    /// Elements older than this at the frame's time are said to be so.
    static constexpr double kStaleDays = 14.0;

    struct Entry {
        Satellite satellite;
        SatelliteTrack track;
        std::optional<SatelliteTrack::Fix> fix;   ///< nothing: left out of the frame
    };

    /// Takes `satellites` in place of the ones before.
    void setSatellites(const std::vector<Satellite>& satellites);

    /// Moves every satellite to `timeS` (seconds since 1970-01-01 00:00 UTC)
    /// on up to `threads` threads. The messages for the user: a satellite
    /// whose orbit model fails at that time, named with the cause, once
    /// until it comes back; elements older than kStaleDays, once for the
    /// satellites set.
    std::vector<QString> update(double timeS, int threads);

    const std::vector<Entry>& entries() const { return list; }
    /// The first satellite, when it is in the frame.
    const Entry* first() const;

    /// The line of -satlabel for `entry`, which has a fix: its name, the
    /// latitude and longitude under it to a tenth of a degree with N or S
    /// and E or W, and its height in whole km: "ISS (ZARYA) 51.6 N 12.3 E 417 km".
    static QString positionText(const Entry& entry);

    /// What the orbit model's error `code` (1 to 6) means, for the messages.
    static QString errorText(int code);

private:
    std::vector<Entry> list;
    std::vector<int> errors;         ///< of each entry at the last update; 0: none
    std::set<int> reportedErrors;    ///< entries whose failure was said
    bool ageChecked = false;
    std::optional<double> lastTimeS;   ///< of the last update: how far the tracks move
};

#endif
