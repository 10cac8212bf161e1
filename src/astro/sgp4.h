// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef VANDRI_ASTRO_SGP4_H
#define VANDRI_ASTRO_SGP4_H

#include "astro/deepspace.h"
#include "astro/twolineelements.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

/// The orbit model of the two-line element sets: SGP4 for periods below 225
/// minutes, with the deep-space terms (SDP4) above, as Spacetrack Report
/// No. 3 gives it with the corrections of "Revisiting Spacetrack Report #3"
/// (AIAA 2006-6753): WGS-72 constants and the paper's "improved" operation
/// mode. Positions and velocities are in the TEME frame of the elements (true
/// equator, mean equinox of date).
class Sgp4
{
public:
    /// A propagated state. `error` is 0, or the model's code: 1 mean
    /// eccentricity or semi-major axis out of range (or a time out of range),
    /// 2 mean motion not positive, 3 perturbed eccentricity out of range,
    /// 4 semi-latus rectum negative, 6 below the Earth's surface (decayed).
    /// With an error the position and velocity are not meaningful.
    struct State {
        int error;
        double positionKm[3];
        double velocityKmPerS[3];
    };

    /// The model of the element lines as published, or nothing with the
    /// reason in `error` (a wrong length, a bad check digit, a bad field).
    static std::optional<Sgp4> fromTle(std::string_view line1, std::string_view line2,
                                       std::string* error = nullptr);
    /// The model of an element set read already.
    explicit Sgp4(const TwoLineElements& elements);

    /// Times further than this from the epoch (about 190 years), or not
    /// finite, give error 1.
    static constexpr double kMaxMinutesFromEpoch = 1.0e8;

    /// The state minutesSinceEpoch minutes after the epoch (negative: before).
    State propagate(double minutesSinceEpoch) const;

    /// The states at `count` times from firstMinutesSinceEpoch in steps of
    /// stepMinutes, each the same to the bit as propagate's at its time, but
    /// with the resonance of 12- and 24-hour orbits integrated only once
    /// along the series.
    std::vector<State> propagateSeries(double firstMinutesSinceEpoch, double stepMinutes, int count) const;

    /// The epoch of the elements, a Julian date in UTC.
    double epochJulianDate() const { return elements_.epochJulianDate; }
    /// The element set the model was made from.
    const TwoLineElements& elements() const { return elements_; }

private:
    /// Mean elements after the secular terms, with the drag factors.
    struct Secular {
        DeepSpace::Elements mean;
        double tempa, tempe, templ;
    };
    /// The osculating orbit after the long-periodic terms.
    struct LongPeriodic {
        double axnl, aynl, xl;
        double semiMajorAxis;   ///< Earth radii
        double inclinationRad, nodeRad, meanMotionRadPerMin;
    };
    /// The Kepler equation's solution for the eccentric longitude.
    struct Kepler {
        double sinE, cosE;
    };

    struct EpochOrbit;
    struct DragTerms;

    void initNearEarth();
    EpochOrbit epochOrbit();
    DragTerms initDrag(const EpochOrbit& orbit);
    void initZonalRates(const EpochOrbit& orbit, const DragTerms& drag);
    void initHigherOrderDrag(const EpochOrbit& orbit, const DragTerms& drag);
    State propagate(double tMin, DeepSpace::Integration* integration) const;
    Secular secular(double tMin) const;
    /// The deep-space periodics (if any) and the long-periodic terms added
    /// to the mean elements `p` of semi-major axis `am`; nothing when the
    /// eccentricity leaves 0 ... 1.
    std::optional<LongPeriodic> longPeriodic(double tMin, DeepSpace::Elements p, double am) const;
    static Kepler solveKepler(double meanLongitude, double axnl, double aynl);
    void shortPeriodic(const LongPeriodic& lp, const Kepler& k, State& state) const;

    TwoLineElements elements_;
    std::optional<DeepSpace> deepSpace;

    // The coefficients below keep the names of the published model, so that
    // each term can be found in it; lengths in Earth radii, times in minutes.

    // elements at the epoch; the mean motion un-Kozai'd
    double ecco = 0, inclo = 0, nodeo = 0, argpo = 0, mo = 0, no = 0;
    double bstar = 0;
    bool simpleDrag = false;   // perigee below 220 km or deep space: drag terms of first order only

    double cosio = 0, sinio = 0;
    double con41 = 0, x1mth2 = 0, x7thm1 = 0;
    double eta = 0;
    double cc1 = 0, cc4 = 0, cc5 = 0;
    double d2 = 0, d3 = 0, d4 = 0;
    double t2cof = 0, t3cof = 0, t4cof = 0, t5cof = 0;
    double mdot = 0, argpdot = 0, nodedot = 0;
    double omgcof = 0, xmcof = 0, nodecf = 0;
    double xlcof = 0, aycof = 0;
    double delmo = 0, sinmao = 0;
};

#endif
