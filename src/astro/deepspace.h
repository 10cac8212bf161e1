// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef VANDRI_ASTRO_DEEPSPACE_H
#define VANDRI_ASTRO_DEEPSPACE_H

/// The deep-space part of the orbit model for periods of 225 minutes and
/// more: the secular and long-periodic pull of the sun and the moon, and the
/// resonance of orbits of 12 and 24 hours with the Earth's gravity field,
/// integrated in steps of 720 minutes from the epoch. Angles in radians,
/// times in minutes from the epoch, mean motions in radians per minute.
class DeepSpace
{
public:
    /// Mean elements the terms act on.
    struct Elements {
        double eccentricity;
        double inclinationRad;
        double nodeRad;
        double argPerigeeRad;
        double meanAnomalyRad;
        double meanMotionRadPerMin;
    };

    /// The secular rates of the Earth's zonal harmonics, radians per minute.
    struct ZonalRates {
        double meanAnomaly;
        double argPerigee;
        double node;
    };

    /// The terms of the elements at the epoch (mean motion un-Kozai'd);
    /// `epochDays1950` counts days from 1950 January 0.0 UTC; gmstRad is the
    /// Greenwich mean sidereal time at the epoch, 0 ... 2 pi.
    DeepSpace(const Elements& epoch, double epochDays1950, double gmstRad, const ZonalRates& rates);

    /// Where the integration of the resonance stands: after whole steps up
    /// to `timeMin`. Passed from one time to the next of a series, it spares
    /// the steps already taken; the result is the same to the bit.
    struct Integration {
        double timeMin = 0;
        double meanLongitudeRad = 0;
        double meanMotionRadPerMin = 0;
    };

    /// Adds the sun's and the moon's secular drift over tMin and, for a
    /// resonant orbit, the integrated resonance effects to `m`, whose mean
    /// anomaly, node and argument of perigee carry the zonal drift already.
    /// `integration` (if any) goes on from where it stands when tMin is
    /// beyond it on the same side of the epoch, else starts at the epoch.
    void applySecular(double tMin, Elements& m, Integration* integration = nullptr) const;

    /// Adds the sun's and the moon's long-periodic terms at tMin to `m`
    /// (eccentricity, inclination, node, perigee, mean anomaly); below an
    /// inclination of 0.2 rad in Lyddane's form, which stays defined as the
    /// inclination goes to 0.
    void applyPeriodic(double tMin, Elements& m) const;

private:
    /// Long-periodic coefficients of one body.
    struct PeriodicTerms {
        double e2, e3, i2, i3, l2, l3, l4, gh2, gh3, gh4, h2, h3;
        double meanAnomalyAtEpochRad;   ///< of the body
        double meanMotionRadPerMin;     ///< of the body
        double eccentricity;            ///< of the body's apparent orbit
    };
    /// One body's periodic terms at a time: eccentricity, inclination, mean
    /// anomaly, perigee and node (radians, the eccentricity in 1).
    struct Sums {
        double e, i, l, gh, h;
    };
    enum class Resonance { None, Synchronous, HalfDay };
    struct BodyGeometry;
    struct OrbitGeometry;
    struct BodyTerms;

    static BodyTerms bodyTerms(const BodyGeometry& body, const OrbitGeometry& orbit);
    static PeriodicTerms periodicTerms(const BodyTerms& terms, const OrbitGeometry& orbit, double bodyEccentricity);
    void initLunisolar(const Elements& epoch, const OrbitGeometry& orbit, double daysFrom1900);
    void initSecularRates(const BodyTerms& sun, const BodyTerms& moon, const OrbitGeometry& orbit, double inclRad);
    void initResonance(const Elements& epoch, const OrbitGeometry& orbit, const ZonalRates& rates);

    Sums periodicSums(const PeriodicTerms& body, double tMin) const;
    void integrateResonance(double tMin, Integration& at, double& meanMotion, double& meanLongitude) const;
    void resonanceRates(double xli, double xni, double atime, double& xndt, double& xldot, double& xnddt) const;

    PeriodicTerms sun {};
    PeriodicTerms moon {};

    // secular rates, radians (or 1) per minute
    double dedt = 0, didt = 0, dmdt = 0, domdt = 0, dnodt = 0;

    Resonance resonance = Resonance::None;
    double gmstRad = 0;
    double argPerigeeEpochRad = 0;
    double argPerigeeRateRadPerMin = 0;
    double meanMotionEpochRadPerMin = 0;
    double xfact = 0, xlamo = 0;
    // synchronous resonance
    double del1 = 0, del2 = 0, del3 = 0;
    // half-day resonance
    double d2201 = 0, d2211 = 0, d3210 = 0, d3222 = 0, d4410 = 0, d4422 = 0, d5220 = 0, d5232 = 0,
           d5421 = 0, d5433 = 0;
};

#endif
