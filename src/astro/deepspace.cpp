// SPDX-License-Identifier: GPL-2.0-or-later
#include "astro/deepspace.h"

#include "astro/wgs72.h"

#include <cmath>

namespace {

// Works out how the sun, the moon and resonance with the Earth's rotation change a satellite's
// mean elements. The constructor reduces the epoch elements to sines, cosines and powers, turns
// each body's direction into coefficients, sums these into secular rates, and last sets up the
// resonance, which reads those rates. After that the object stays constant: applySecular adds the
// linear drift and integrates the resonance, applyPeriodic evaluates the stored periodic
// coefficients. Progress of the integration between calls lives only in the Integration that the
// caller passes in.
constexpr double kTwoPi = 2.0 * M_PI;
constexpr double kTwoThirds = 2.0 / 3.0;

// The sun's and the moon's apparent orbits.
constexpr double kSunEccentricity = 0.01675;
constexpr double kMoonEccentricity = 0.05490;
constexpr double kSunMeanMotionRadPerMin = 1.19459e-5;
constexpr double kMoonMeanMotionRadPerMin = 1.5835218e-4;
constexpr double kSunStrength = 2.9864797e-6;    // rad/min: the sun's tide on a unit mean motion
constexpr double kMoonStrength = 4.7968065e-7;
// Sine and cosine of one angle, about 23.44 degrees, so the two must change together: 0.15829 +
// 0.84171 = 1.
constexpr double kSinEclipticObliquity = 0.39785416;
constexpr double kCosEclipticObliquity = 0.91744867;
// Again a pair for one angle, about 281.2 degrees. It is held fixed, while the moon's perigee is
// moved to the epoch by a daily rate.
constexpr double kCosSunPerigee = 0.1945905;
constexpr double kSinSunPerigee = -0.98088458;
// The moon's orbit against the equator, days from 1900 January 0.5.
constexpr double kMoonNodeAtEpochRad = 4.5236020;
// Negative because the node moves backwards; a full turn takes 2 pi / 9.2422029e-4 = about 6798
// days, or 18.6 years.
constexpr double kMoonNodeRateRadPerDay = -9.2422029e-4;
constexpr double kMoonPerigeeAtEpochRad = 5.8351514;
constexpr double kMoonPerigeeRateRadPerDay = 0.0019443680;
constexpr double kMoonMeanLongitudeAtEpochRad = 4.7199672;
constexpr double kMoonMeanLongitudeRateRadPerDay = 0.22997150;
constexpr double kSunMeanAnomalyAtEpochRad = 6.2565837;
constexpr double kSunMeanAnomalyRateRadPerDay = 0.017201977;
// 50 years of 365 days and 12 leap days make 18262 days, less the half day by which the older
// epoch starts later in its day.
constexpr double kDays1900From1950 = 18261.5;   // 1950 January 0.0 less 1900 January 0.5

// Inclinations this close to 0 or pi get no node rate from sun or moon.
constexpr double kSmallInclinationRad = 5.2359877e-2;
// Below this inclination the periodics are added in Lyddane's form.
constexpr double kLyddaneInclinationRad = 0.2;

// Resonance.
constexpr double kEarthRotationRadPerMin = 4.37526908801129966e-3;
// As periods, 2 pi / n, the two limits are 1800 and 1200 minutes, which puts one sidereal day
// (about 1436 minutes) well inside.
constexpr double kSynchronousMinMeanMotion = 0.0034906585;   // rad/min
constexpr double kSynchronousMaxMeanMotion = 0.0052359877;
// As periods these are about 761 and 680 minutes, around half a sidereal day (718 minutes).
constexpr double kHalfDayMinMeanMotion = 8.26e-3;
constexpr double kHalfDayMaxMeanMotion = 9.24e-3;
constexpr double kHalfDayMinEccentricity = 0.5;
constexpr double kStepMin = 720.0;
// The factor h * h / 2 of a second-order Taylor step, 259200. It is the same for steps forwards
// and backwards, since the sign of the step drops out in the square.
constexpr double kHalfStepSquaredMin2 = kStepMin * kStepMin / 2.0;
// The kQ factors scale the synchronous terms and the kRoot factors the half-day terms. The kFasx
// and kG values below are the matching phases in radians, subtracted from the resonance angle
// inside the sines.
constexpr double kQ22 = 1.7891679e-6, kQ31 = 2.1460748e-6, kQ33 = 2.2123015e-7;
constexpr double kRoot22 = 1.7891679e-6, kRoot44 = 7.3636953e-9, kRoot54 = 2.1765803e-9;
constexpr double kRoot32 = 3.7393792e-7, kRoot52 = 1.1428639e-7;
constexpr double kFasx2 = 0.13130908, kFasx4 = 2.8843198, kFasx6 = 0.37448087;
constexpr double kG22 = 5.7686396, kG32 = 0.95240898, kG44 = 1.8014998, kG52 = 1.0508330, kG54 = 4.4108898;

} // namespace

/// The direction of a perturbing body against the satellite's orbit.
struct DeepSpace::BodyGeometry {
    double cosPerigee, sinPerigee;     // of the body's orbit
    double cosIncl, sinIncl;           // of the body's orbit against the equator
    double cosNode, sinNode;           // of the satellite's node against the body's
    double strength;                   // rad/min
};

/// The satellite's orbit at the epoch.
struct DeepSpace::OrbitGeometry {
    // betaSq is 1 - e * e and beta its root. bodyTerms divides by beta and by meanMotion, so the
    // eccentricity must be below 1 and the mean motion must not be 0.
    double sinIncl, cosIncl, sinPerigee, cosPerigee;
    double ecc, eccSq, betaSq, beta;
    double meanMotion;
};

/// The coefficients of one body's secular and periodic terms.
struct DeepSpace::BodyTerms {
    // s1 to s4 carry the strength of the pull, s5 to s7 and the z values only directions and the
    // eccentricity. The secular rates and the periodic terms are both products of the two groups.
    double s1, s2, s3, s4, s5, s6, s7;
    double z1, z2, z3, z11, z12, z13, z21, z22, z23, z31, z32, z33;
};

namespace {

// fmod keeps the sign of its argument, so the result lies between -2 pi and 2 pi: -1 stays -1, and
// 7 becomes about 0.717. The results go into sines, cosines and sums of angles, where a whole turn
// makes no difference.
double positiveAngle(double rad)
{
    return std::fmod(rad, kTwoPi);
}

// The limit is 3 degrees from either end, so retrograde orbits near 180 degrees count too. There a
// division by the sine of the inclination would enlarge the node terms by a factor of 19 or more.
bool nearlyEquatorial(double inclRad)
{
    return inclRad < kSmallInclinationRad || inclRad > M_PI - kSmallInclinationRad;
}

/// The eccentricity functions of the half-day resonance, fitted in the
/// eccentricity e of the orbit.
struct HalfDayEccentricityFunctions {
    double g201, g211, g310, g322, g410, g422, g520, g521, g532, g533;
};

// Piecewise polynomials with separate breaks: 0.65 for the first group, 0.715 within it for g520,
// and 0.7 for the last three. For e = 0.7, g201 is -0.306 - 0.06 * 0.44 = -0.3324, the first group
// takes its upper fits, g520 the quadratic, and the last three their upper fits, since 0.7 is not
// below 0.7. initResonance calls this only for e of at least 0.5.
HalfDayEccentricityFunctions halfDayEccentricityFunctions(double e)
{
    const double eSq = e * e;
    const double eCube = e * eSq;
    HalfDayEccentricityFunctions g {};
    g.g201 = -0.306 - (e - 0.64) * 0.440;
    if (e <= 0.65) {
        g.g211 = 3.616 - 13.2470 * e + 16.2900 * eSq;
        g.g310 = -19.302 + 117.3900 * e - 228.4190 * eSq + 156.5910 * eCube;
        g.g322 = -18.9068 + 109.7927 * e - 214.6334 * eSq + 146.5816 * eCube;
        g.g410 = -41.122 + 242.6940 * e - 471.0940 * eSq + 313.9530 * eCube;
        g.g422 = -146.407 + 841.8800 * e - 1629.014 * eSq + 1083.4350 * eCube;
        g.g520 = -532.114 + 3017.977 * e - 5740.032 * eSq + 3708.2760 * eCube;
    } else {
        g.g211 = -72.099 + 331.819 * e - 508.738 * eSq + 266.724 * eCube;
        g.g310 = -346.844 + 1582.851 * e - 2415.925 * eSq + 1246.113 * eCube;
        g.g322 = -342.585 + 1554.908 * e - 2366.899 * eSq + 1215.972 * eCube;
        g.g410 = -1052.797 + 4758.686 * e - 7193.992 * eSq + 3651.957 * eCube;
        g.g422 = -3581.690 + 16178.110 * e - 24462.770 * eSq + 12422.520 * eCube;
        // The two fits of g520 nearly meet at the break: at 0.715 the cubic gives about 54.4 and
        // the quadratic 53.5.
        if (e > 0.715)
            g.g520 = -5149.66 + 29936.92 * e - 54087.36 * eSq + 31324.56 * eCube;
        else
            g.g520 = 1464.74 - 4664.75 * e + 3763.64 * eSq;
    }
    if (e < 0.7) {
        g.g533 = -919.22770 + 4988.6100 * e - 9064.7700 * eSq + 5542.21 * eCube;
        g.g521 = -822.71072 + 4568.6173 * e - 8491.4146 * eSq + 5337.524 * eCube;
        g.g532 = -853.66600 + 4690.2500 * e - 8624.7700 * eSq + 5341.4 * eCube;
    } else {
        g.g533 = -37995.780 + 161616.52 * e - 229838.20 * eSq + 109377.94 * eCube;
        g.g521 = -51752.104 + 218913.95 * e - 309468.16 * eSq + 146349.42 * eCube;
        g.g532 = -40023.880 + 170470.89 * e - 242699.48 * eSq + 115605.82 * eCube;
    }
    return g;
}

/// The inclination functions of the half-day resonance.
struct HalfDayInclinationFunctions {
    double f220, f221, f321, f322, f441, f442, f522, f523, f542, f543;
};

// Except for f220, each function has a factor sini, so for an inclination of 0 only f220 = 0.75 *
// 4 = 3 remains. f441 is built from f220, which therefore has to be set first.
HalfDayInclinationFunctions halfDayInclinationFunctions(double sini, double cosi)
{
    const double cosiSq = cosi * cosi;
    const double siniSq = sini * sini;
    HalfDayInclinationFunctions f {};
    f.f220 = 0.75 * (1.0 + 2.0 * cosi + cosiSq);
    f.f221 = 1.5 * siniSq;
    f.f321 = 1.875 * sini * (1.0 - 2.0 * cosi - 3.0 * cosiSq);
    f.f322 = -1.875 * sini * (1.0 + 2.0 * cosi - 3.0 * cosiSq);
    f.f441 = 35.0 * siniSq * f.f220;
    f.f442 = 39.3750 * siniSq * siniSq;
    f.f522 = 9.84375 * sini *
             (siniSq * (1.0 - 2.0 * cosi - 5.0 * cosiSq) + 0.33333333 * (-2.0 + 4.0 * cosi + 6.0 * cosiSq));
    f.f523 = sini * (4.92187512 * siniSq * (-2.0 - 4.0 * cosi + 10.0 * cosiSq) +
                     6.56250012 * (1.0 + 2.0 * cosi - 3.0 * cosiSq));
    f.f542 = 29.53125 * sini * (2.0 - 8.0 * cosi + cosiSq * (-12.0 + 8.0 * cosi + 10.0 * cosiSq));
    f.f543 = 29.53125 * sini * (-2.0 - 8.0 * cosi + cosiSq * (12.0 + 8.0 * cosi - 10.0 * cosiSq));
    return f;
}

} // namespace

// Projects the body's orbit on the satellite's. a1, a2 and a5 are the components of the body's
// perigee direction along the satellite's node, at right angles to it in the orbit plane, and
// along the orbit's normal; a3, a4 and a6 are the same for the direction 90 degrees ahead in the
// body's orbit. a7 to a10 are the steps before tilting by the satellite's inclination.
DeepSpace::BodyTerms DeepSpace::bodyTerms(const BodyGeometry& b, const OrbitGeometry& o)
{
    const double a1 = b.cosPerigee * b.cosNode + b.sinPerigee * b.cosIncl * b.sinNode;
    const double a3 = -b.sinPerigee * b.cosNode + b.cosPerigee * b.cosIncl * b.sinNode;
    const double a7 = -b.cosPerigee * b.sinNode + b.sinPerigee * b.cosIncl * b.cosNode;
    const double a8 = b.sinPerigee * b.sinIncl;
    const double a9 = b.sinPerigee * b.sinNode + b.cosPerigee * b.cosIncl * b.cosNode;
    const double a10 = b.cosPerigee * b.sinIncl;
    const double a2 = o.cosIncl * a7 + o.sinIncl * a8;
    const double a4 = o.cosIncl * a9 + o.sinIncl * a10;
    const double a5 = -o.sinIncl * a7 + o.cosIncl * a8;
    const double a6 = -o.sinIncl * a9 + o.cosIncl * a10;

    // Turns the in-plane components by the argument of perigee: x1 and x2 lie along the
    // satellite's perigee, x3 and x4 at right angles to it. x5 to x8 weight the normal components
    // with the sine and cosine of that angle.
    const double x1 = a1 * o.cosPerigee + a2 * o.sinPerigee;
    const double x2 = a3 * o.cosPerigee + a4 * o.sinPerigee;
    const double x3 = -a1 * o.sinPerigee + a2 * o.cosPerigee;
    const double x4 = -a3 * o.sinPerigee + a4 * o.cosPerigee;
    const double x5 = a5 * o.sinPerigee;
    const double x6 = a6 * o.sinPerigee;
    const double x7 = a5 * o.cosPerigee;
    const double x8 = a6 * o.cosPerigee;

    BodyTerms t;
    const double e2 = o.eccSq;
    // z31 to z33 come first because z1 to z3 use them twice, here and in their second pass below.
    t.z31 = 12.0 * x1 * x1 - 3.0 * x3 * x3;
    t.z32 = 24.0 * x1 * x2 - 6.0 * x3 * x4;
    t.z33 = 12.0 * x2 * x2 - 3.0 * x4 * x4;
    t.z1 = 3.0 * (a1 * a1 + a2 * a2) + t.z31 * e2;
    t.z2 = 6.0 * (a1 * a3 + a2 * a4) + t.z32 * e2;
    t.z3 = 3.0 * (a3 * a3 + a4 * a4) + t.z33 * e2;
    t.z11 = -6.0 * a1 * a5 + e2 * (-24.0 * x1 * x7 - 6.0 * x3 * x5);
    t.z12 = -6.0 * (a1 * a6 + a3 * a5) + e2 * (-24.0 * (x2 * x7 + x1 * x8) - 6.0 * (x3 * x6 + x4 * x5));
    t.z13 = -6.0 * a3 * a6 + e2 * (-24.0 * x2 * x8 - 6.0 * x4 * x6);
    t.z21 = 6.0 * a2 * a5 + e2 * (24.0 * x1 * x5 - 6.0 * x3 * x7);
    t.z22 = 6.0 * (a4 * a5 + a2 * a6) + e2 * (24.0 * (x2 * x5 + x1 * x6) - 6.0 * (x4 * x7 + x3 * x8));
    t.z23 = 6.0 * a4 * a6 + e2 * (24.0 * x2 * x6 - 6.0 * x4 * x8);
    // The second pass reads the first value of z1, so the two cannot be swapped. Together they
    // give z1 = 6 * (a1 * a1 + a2 * a2) + (1 + e * e) * z31, and likewise for z2 and z3.
    t.z1 = t.z1 + t.z1 + o.betaSq * t.z31;
    t.z2 = t.z2 + t.z2 + o.betaSq * t.z32;
    t.z3 = t.z3 + t.z3 + o.betaSq * t.z33;
    // Each factor builds on s3. With e = 0.6, beta is 0.8, so s2 = -0.625 * s3, s4 = 0.8 * s3 and
    // s1 = -7.2 * s3. For a circular orbit s1 is 0, and with it the terms of the eccentricity.
    t.s3 = b.strength / o.meanMotion;
    t.s2 = -0.5 * t.s3 / o.beta;
    t.s4 = t.s3 * o.beta;
    t.s1 = -15.0 * o.ecc * t.s4;
    t.s5 = x1 * x3 + x2 * x4;
    t.s6 = x2 * x3 + x1 * x4;
    t.s7 = x2 * x4 - x1 * x3;
    return t;
}

// The digit in a name tells which factor of periodicSums the coefficient meets: 2 goes with f2, 3
// with f3 and 4 with the sine of the body's true anomaly. The body's mean anomaly and mean motion
// are left at 0 here; initLunisolar fills them in afterwards.
DeepSpace::PeriodicTerms DeepSpace::periodicTerms(const BodyTerms& t, const OrbitGeometry& o, double bodyEcc)
{
    PeriodicTerms p {};
    p.e2 = 2.0 * t.s1 * t.s6;
    p.e3 = 2.0 * t.s1 * t.s7;
    p.i2 = 2.0 * t.s2 * t.z12;
    p.i3 = 2.0 * t.s2 * (t.z13 - t.z11);
    p.l2 = -2.0 * t.s3 * t.z2;
    p.l3 = -2.0 * t.s3 * (t.z3 - t.z1);
    p.l4 = -2.0 * t.s3 * (-21.0 - 9.0 * o.eccSq) * bodyEcc;
    p.gh2 = 2.0 * t.s4 * t.z32;
    p.gh3 = 2.0 * t.s4 * (t.z33 - t.z31);
    p.gh4 = -18.0 * t.s4 * bodyEcc;
    p.h2 = -2.0 * t.s2 * t.z22;
    p.h3 = -2.0 * t.s2 * (t.z23 - t.z21);
    p.eccentricity = bodyEcc;
    return p;
}

DeepSpace::DeepSpace(const Elements& epoch, double epochDays1950, double gmst, const ZonalRates& rates)
    : gmstRad(gmst),
      argPerigeeEpochRad(epoch.argPerigeeRad),
      argPerigeeRateRadPerMin(rates.argPerigee),
      meanMotionEpochRadPerMin(epoch.meanMotionRadPerMin)
{
    OrbitGeometry o;
    o.sinIncl = std::sin(epoch.inclinationRad);
    o.cosIncl = std::cos(epoch.inclinationRad);
    o.sinPerigee = std::sin(epoch.argPerigeeRad);
    o.cosPerigee = std::cos(epoch.argPerigeeRad);
    o.ecc = epoch.eccentricity;
    o.eccSq = o.ecc * o.ecc;
    o.betaSq = 1.0 - o.eccSq;
    o.beta = std::sqrt(o.betaSq);
    o.meanMotion = epoch.meanMotionRadPerMin;
    const double day = epochDays1950 + kDays1900From1950;
    // Must run before initResonance, which puts dmdt, domdt and dnodt into the drift of the
    // resonance angle; in the other order they would still be 0 there.
    initLunisolar(epoch, o, day);
    initResonance(epoch, o, rates);
}

void DeepSpace::initLunisolar(const Elements& epoch, const OrbitGeometry& o, double day)
{
    const double sinNode = std::sin(epoch.nodeRad);
    const double cosNode = std::cos(epoch.nodeRad);

    // The moon's orbit at the epoch.
    const double moonNode = positiveAngle(kMoonNodeAtEpochRad + kMoonNodeRateRadPerDay * day);
    const double sinMoonNode = std::sin(moonNode);
    const double cosMoonNode = std::cos(moonNode);
    // The cosine stays between 0.878 and 0.949, so the moon's orbit is tilted to the equator by
    // about 18.3 to 28.6 degrees. Its sine is thus at least 0.31, and the divisions by it below
    // are always defined.
    const double cosMoonIncl = 0.91375164 - 0.03568096 * cosMoonNode;
    const double sinMoonIncl = std::sqrt(1.0 - cosMoonIncl * cosMoonIncl);
    const double sinMoonNodeOnEquator = 0.089683511 * sinMoonNode / sinMoonIncl;
    // The positive root is the right one because the sine above is at most about 0.0897 / 0.314 =
    // 0.29, which keeps this node near the zero direction of the equator.
    const double cosMoonNodeOnEquator = std::sqrt(1.0 - sinMoonNodeOnEquator * sinMoonNodeOnEquator);
    const double moonPerigee = kMoonPerigeeAtEpochRad + kMoonPerigeeRateRadPerDay * day;
    // The arc along the moon's orbit between its crossings of the equator and of the ecliptic.
    // Adding it and taking off the node on the ecliptic makes the perigee count from the equator
    // crossing, as bodyTerms expects.
    const double zx = std::atan2(kSinEclipticObliquity * sinMoonNode / sinMoonIncl,
                                 cosMoonNodeOnEquator * cosMoonNode +
                                     kCosEclipticObliquity * sinMoonNodeOnEquator * sinMoonNode);
    const double moonPerigeeOnEquator = moonPerigee + zx - moonNode;

    // The sun's apparent orbit is the ecliptic, whose node on the equator is the zero direction.
    // The satellite's own node therefore serves as the difference of nodes without a correction.
    const BodyGeometry sunGeometry {kCosSunPerigee, kSinSunPerigee, kCosEclipticObliquity, kSinEclipticObliquity,
                                    cosNode, sinNode, kSunStrength};
    // The last two angles are the cosine and sine of the satellite's node less the moon's, written
    // out by the difference formulas.
    const BodyGeometry moonGeometry {std::cos(moonPerigeeOnEquator), std::sin(moonPerigeeOnEquator),
                                     cosMoonIncl, sinMoonIncl,
                                     cosMoonNodeOnEquator * cosNode + sinMoonNodeOnEquator * sinNode,
                                     sinNode * cosMoonNodeOnEquator - cosNode * sinMoonNodeOnEquator,
                                     kMoonStrength};
    const BodyTerms s = bodyTerms(sunGeometry, o);
    const BodyTerms m = bodyTerms(moonGeometry, o);

    // The assignment replaces the whole struct, so the body's mean anomaly and mean motion have to
    // be set after it.
    sun = periodicTerms(s, o, kSunEccentricity);
    sun.meanAnomalyAtEpochRad = positiveAngle(kSunMeanAnomalyAtEpochRad + kSunMeanAnomalyRateRadPerDay * day);
    sun.meanMotionRadPerMin = kSunMeanMotionRadPerMin;
    moon = periodicTerms(m, o, kMoonEccentricity);
    moon.meanAnomalyAtEpochRad =
        positiveAngle(kMoonMeanLongitudeAtEpochRad + kMoonMeanLongitudeRateRadPerDay * day - moonPerigee);
    moon.meanMotionRadPerMin = kMoonMeanMotionRadPerMin;
    initSecularRates(s, m, o, epoch.inclinationRad);
}

// Averages over the body's orbit: each rate is a coefficient times the body's mean motion, sun and
// moon added. The node terms are held apart in sunH and moonH because they need the division by
// the sine of the inclination and also act on the perigee.
void DeepSpace::initSecularRates(const BodyTerms& s, const BodyTerms& m, const OrbitGeometry& o, double inclRad)
{
    const double ns = kSunMeanMotionRadPerMin;
    const double nm = kMoonMeanMotionRadPerMin;
    const double sunE = s.s1 * ns * s.s5;
    const double sunI = s.s2 * ns * (s.z11 + s.z13);
    const double sunL = -ns * s.s3 * (s.z1 + s.z3 - 14.0 - 6.0 * o.eccSq);
    const double sunGh = s.s4 * ns * (s.z31 + s.z33 - 6.0);
    double sunH = -ns * s.s2 * (s.z21 + s.z23);
    if (nearlyEquatorial(inclRad))
        sunH = 0;
    // Guards an inclination of exactly 0, where sunH is 0 already and the division would give NaN.
    // From here on sunH is the node rate itself.
    if (o.sinIncl != 0)
        sunH = sunH / o.sinIncl;
    // Uses sunH after its division. For an inclination of 30 degrees an undivided value of 1
    // becomes 2, and the perigee rate loses 0.866 * 2 = 1.732.
    const double sunG = sunGh - o.cosIncl * sunH;
    dedt = sunE + m.s1 * nm * m.s5;
    didt = sunI + m.s2 * nm * (m.z11 + m.z13);
    dmdt = sunL - nm * m.s3 * (m.z1 + m.z3 - 14.0 - 6.0 * o.eccSq);
    const double moonGh = m.s4 * nm * (m.z31 + m.z33 - 6.0);
    double moonH = -nm * m.s2 * (m.z21 + m.z23);
    if (nearlyEquatorial(inclRad))
        moonH = 0;
    domdt = sunG + moonGh;
    dnodt = sunH;
    // moonH is still undivided, so both lines divide it here, and sun and moon end up treated
    // alike.
    if (o.sinIncl != 0) {
        domdt = domdt - o.cosIncl / o.sinIncl * moonH;
        dnodt = dnodt + moonH / o.sinIncl;
    }
}

// Sorts the orbit by its mean motion and prepares the matching coefficients, the starting angle
// xlamo and its drift xfact. An orbit of 1436 minutes (0.004376 rad/min) is synchronous; one of
// 718 minutes (0.00875) is half-day only from an eccentricity of 0.5 up. The two ranges do not
// overlap, and outside them everything here stays 0.
void DeepSpace::initResonance(const Elements& epoch, const OrbitGeometry& o, const ZonalRates& rates)
{
    const double n0 = epoch.meanMotionRadPerMin;
    if (n0 < kSynchronousMaxMeanMotion && n0 > kSynchronousMinMeanMotion)
        resonance = Resonance::Synchronous;
    if (n0 >= kHalfDayMinMeanMotion && n0 <= kHalfDayMaxMeanMotion && o.ecc >= kHalfDayMinEccentricity)
        resonance = Resonance::HalfDay;
    if (resonance == Resonance::None)
        return;
    const double theta = positiveAngle(gmstRad);
    // By Kepler's third law this is the reciprocal of the semi-major axis in Earth radii, about
    // 0.151 = 1 / 6.61 for a synchronous orbit.
    const double aonv = std::pow(n0 / Wgs72::xkePerMin(), kTwoThirds);
    if (resonance == Resonance::HalfDay) {
        const HalfDayEccentricityFunctions g = halfDayEccentricityFunctions(o.ecc);
        const HalfDayInclinationFunctions f = halfDayInclinationFunctions(o.sinIncl, o.cosIncl);
        // t1 starts with the square of aonv and gains one power at each multiplication below, up
        // to the fifth, so the groups depend on their order.
        double t1 = 3.0 * n0 * n0 * aonv * aonv;
        double t = t1 * kRoot22;
        d2201 = t * f.f220 * g.g201;
        d2211 = t * f.f221 * g.g211;
        t1 = t1 * aonv;
        t = t1 * kRoot32;
        d3210 = t * f.f321 * g.g310;
        d3222 = t * f.f322 * g.g322;
        t1 = t1 * aonv;
        // The factor 2 belongs to the terms whose sine in resonanceRates holds twice the
        // longitude: d4410 and d4422 here, d5421 and d5433 below.
        t = 2.0 * t1 * kRoot44;
        d4410 = t * f.f441 * g.g410;
        d4422 = t * f.f442 * g.g422;
        t1 = t1 * aonv;
        t = t1 * kRoot52;
        d5220 = t * f.f522 * g.g520;
        d5232 = t * f.f523 * g.g532;
        t = 2.0 * t1 * kRoot54;
        d5421 = t * f.f542 * g.g521;
        d5433 = t * f.f543 * g.g533;
        // The half-day angle is M + 2 * node - 2 * theta, without the perigee, which
        // resonanceRates adds term by term. applySecular solves the same sum for M, so the two
        // must agree.
        xlamo = positiveAngle(epoch.meanAnomalyRad + epoch.nodeRad + epoch.nodeRad - theta - theta);
        // The drift of that angle less n0. resonanceRates adds the current mean motion back, so a
        // change in mean motion shows at once in the angle's rate.
        xfact = rates.meanAnomaly + dmdt + 2.0 * (rates.node + dnodt - kEarthRotationRadPerMin) - n0;
    } else {
        // For a circular orbit the three g values are 1. With an inclination of 0 as well, f220 is
        // 3, f311 is -1.5 and f330 is 1.875 * 8 = 15.
        const double g200 = 1.0 + o.eccSq * (-2.5 + 0.8125 * o.eccSq);
        const double g310 = 1.0 + 2.0 * o.eccSq;
        const double g300 = 1.0 + o.eccSq * (-6.0 + 6.60937 * o.eccSq);
        const double f220 = 0.75 * (1.0 + o.cosIncl) * (1.0 + o.cosIncl);
        const double f311 = 0.9375 * o.sinIncl * o.sinIncl * (1.0 + 3.0 * o.cosIncl) - 0.75 * (1.0 + o.cosIncl);
        double f330 = 1.0 + o.cosIncl;
        f330 = 1.875 * f330 * f330 * f330;
        const double base = 3.0 * n0 * n0 * aonv * aonv;
        // The factors 2 and 3 match the multiples of the longitude in the sines of resonanceRates.
        // del1 and del3 carry one more power of aonv than del2.
        del2 = 2.0 * base * f220 * g200 * kQ22;
        del3 = 3.0 * base * f330 * g300 * kQ33 * aonv;
        del1 = base * f311 * g310 * kQ31 * aonv;
        xlamo = positiveAngle(epoch.meanAnomalyRad + epoch.nodeRad + epoch.argPerigeeRad - theta);
        xfact = rates.meanAnomaly + (rates.argPerigee + rates.node) - kEarthRotationRadPerMin + dmdt + domdt +
                dnodt - n0;
    }
}

// Gives the derivatives at one point of the integration: xldot of the longitude, xndt of the mean
// motion, and xnddt, the second derivative of the mean motion. atime matters only for the half-day
// case, where the perigee moves.
void DeepSpace::resonanceRates(double xli, double xni, double atime, double& xndt, double& xldot,
                               double& xnddt) const
{
    xldot = xni + xfact;
    if (resonance == Resonance::Synchronous) {
        xndt = del1 * std::sin(xli - kFasx2) + del2 * std::sin(2.0 * (xli - kFasx4)) +
               del3 * std::sin(3.0 * (xli - kFasx6));
        xnddt = del1 * std::cos(xli - kFasx2) + 2.0 * del2 * std::cos(2.0 * (xli - kFasx4)) +
                3.0 * del3 * std::cos(3.0 * (xli - kFasx6));
    } else {
        // The perigee moves here by the zonal rate alone; the drift from sun and moon, domdt, is
        // not part of it.
        const double xomi = argPerigeeEpochRad + argPerigeeRateRadPerMin * atime;
        const double x2omi = xomi + xomi;
        const double x2li = xli + xli;
        xndt = d2201 * std::sin(x2omi + xli - kG22) + d2211 * std::sin(xli - kG22) +
               d3210 * std::sin(xomi + xli - kG32) + d3222 * std::sin(-xomi + xli - kG32) +
               d4410 * std::sin(x2omi + x2li - kG44) + d4422 * std::sin(x2li - kG44) +
               d5220 * std::sin(xomi + xli - kG52) + d5232 * std::sin(-xomi + xli - kG52) +
               d5421 * std::sin(xomi + x2li - kG54) + d5433 * std::sin(-xomi + x2li - kG54);
        xnddt = d2201 * std::cos(x2omi + xli - kG22) + d2211 * std::cos(xli - kG22) +
                d3210 * std::cos(xomi + xli - kG32) + d3222 * std::cos(-xomi + xli - kG32) +
                d5220 * std::cos(xomi + xli - kG52) + d5232 * std::cos(-xomi + xli - kG52) +
                2.0 * (d4410 * std::cos(x2omi + x2li - kG44) + d4422 * std::cos(x2li - kG44) +
                       d5421 * std::cos(xomi + x2li - kG54) + d5433 * std::cos(-xomi + x2li - kG54));
    }
    // The cosines above are derivatives by longitude, hence their factors 2 and 3; the chain rule
    // makes them derivatives by time.
    xnddt = xnddt * xldot;
}

// Goes on from `at` only if that stands at a nonzero time on tMin's side and not beyond it. From
// 1440, a tMin of 2200 takes one step to 2160 and leaves 40 minutes, while 1400 starts again at
// the epoch. A fresh Integration has time 0, so its zero longitude and mean motion are always
// replaced before use.
void DeepSpace::integrateResonance(double tMin, Integration& at, double& meanMotion, double& meanLongitude) const
{
    // Euler-Maclaurin steps of 720 minutes towards tMin, then a Taylor step
    // of the rest.
    if (at.timeMin == 0 || tMin * at.timeMin <= 0 || std::fabs(tMin) < std::fabs(at.timeMin))
        at = {0, xlamo, meanMotionEpochRadPerMin};
    const double step = tMin > 0 ? kStepMin : -kStepMin;
    double xndt = 0, xldot = 0, xnddt = 0;
    for (;;) {
        // Evaluated before the test for the end, so that the Taylor step after the loop finds the
        // rates of the point where the steps stopped.
        resonanceRates(at.meanLongitudeRad, at.meanMotionRadPerMin, at.timeMin, xndt, xldot, xnddt);
        if (std::fabs(tMin - at.timeMin) < kStepMin)
            break;
        // Both updates use the rates from before the step. xndt serves as second derivative of the
        // longitude because xfact is constant.
        at.meanLongitudeRad = at.meanLongitudeRad + xldot * step + xndt * kHalfStepSquaredMin2;
        at.meanMotionRadPerMin = at.meanMotionRadPerMin + xndt * step + xnddt * kHalfStepSquaredMin2;
        at.timeMin = at.timeMin + step;
    }
    // The rest, always shorter than 720 minutes, goes only into the outputs. `at` stays on a whole
    // step, so later calls do not depend on which times were asked for before.
    const double ft = tMin - at.timeMin;
    meanMotion = at.meanMotionRadPerMin + xndt * ft + xnddt * ft * ft * 0.5;
    meanLongitude = at.meanLongitudeRad + xldot * ft + xndt * ft * ft * 0.5;
}

void DeepSpace::applySecular(double tMin, Elements& m, Integration* integration) const
{
    m.eccentricity = m.eccentricity + dedt * tMin;
    m.inclinationRad = m.inclinationRad + didt * tMin;
    m.argPerigeeRad = m.argPerigeeRad + domdt * tMin;
    m.nodeRad = m.nodeRad + dnodt * tMin;
    m.meanAnomalyRad = m.meanAnomalyRad + dmdt * tMin;
    if (resonance == Resonance::None)
        return;
    const double theta = positiveAngle(gmstRad + tMin * kEarthRotationRadPerMin);
    double meanMotion = 0, xl = 0;
    // Its time of 0 makes integrateResonance start at the epoch when the caller keeps no state.
    Integration fromEpoch;
    integrateResonance(tMin, integration ? *integration : fromEpoch, meanMotion, xl);
    // Solves the definition of xlamo for the mean anomaly, with the node and perigee already
    // drifted above. This replaces the dmdt drift added there, which xfact has brought into xl
    // instead.
    if (resonance == Resonance::HalfDay)
        m.meanAnomalyRad = xl - 2.0 * m.nodeRad + 2.0 * theta;
    else
        m.meanAnomalyRad = xl - m.nodeRad - m.argPerigeeRad + theta;
    // The mean motion that came in with m is overwritten, not added to; without resonance it is
    // left alone.
    const double dndt = meanMotion - meanMotionEpochRadPerMin;
    m.meanMotionRadPerMin = meanMotionEpochRadPerMin + dndt;
}

// zf approximates the body's true anomaly by the first term in its eccentricity. f2 and f3 equal
// -cos(2 zf) / 4 and -sin(2 zf) / 4, so these terms run twice per orbit of the body, and the ones
// with sinzf once.
DeepSpace::Sums DeepSpace::periodicSums(const PeriodicTerms& b, double tMin) const
{
    const double zm = b.meanAnomalyAtEpochRad + b.meanMotionRadPerMin * tMin;
    const double zf = zm + 2.0 * b.eccentricity * std::sin(zm);
    const double sinzf = std::sin(zf);
    const double f2 = 0.5 * sinzf * sinzf - 0.25;
    const double f3 = -0.5 * sinzf * std::cos(zf);
    return {b.e2 * f2 + b.e3 * f3, b.i2 * f2 + b.i3 * f3, b.l2 * f2 + b.l3 * f3 + b.l4 * sinzf,
            b.gh2 * f2 + b.gh3 * f3 + b.gh4 * sinzf, b.h2 * f2 + b.h3 * f3};
}

void DeepSpace::applyPeriodic(double tMin, Elements& m) const
{
    const Sums s = periodicSums(sun, tMin);
    const Sums l = periodicSums(moon, tMin);
    const double pe = s.e + l.e;
    const double pinc = s.i + l.i;
    const double pl = s.l + l.l;
    double pgh = s.gh + l.gh;
    double ph = s.h + l.h;

    m.inclinationRad = m.inclinationRad + pinc;
    m.eccentricity = m.eccentricity + pe;
    // Taken after the inclination has changed; the choice of form below also goes by the changed
    // value.
    const double sinip = std::sin(m.inclinationRad);
    const double cosip = std::cos(m.inclinationRad);
    if (m.inclinationRad >= kLyddaneInclinationRad) {
        // Until here ph is the node's change times the sine of the inclination. At 0.2 rad the
        // division enlarges it about five times, and the next line needs the divided value.
        ph = ph / sinip;
        pgh = pgh - cosip * ph;
        m.argPerigeeRad = m.argPerigeeRad + pgh;
        m.nodeRad = m.nodeRad + ph;
        m.meanAnomalyRad = m.meanAnomalyRad + pl;
        return;
    }
    // Lyddane: perturb the node through the components of the orbit's pole,
    // which stay defined as the inclination goes to 0.
    const double sinop = std::sin(m.nodeRad);
    const double cosop = std::cos(m.nodeRad);
    // The components sin(i) * sin(node) and sin(i) * cos(node), each with its first-order change.
    // They use ph undivided, so a small sine does no harm.
    const double alfdp = sinip * sinop + (ph * cosop + pinc * cosip * sinop);
    const double betdp = sinip * cosop + (-ph * sinop + pinc * cosip * cosop);
    const double node = std::fmod(m.nodeRad, kTwoPi);
    // The sum M + perigee + cos(i) * node together with its changes. It has to be formed before
    // the mean anomaly is altered below.
    const double xls = m.meanAnomalyRad + m.argPerigeeRad + cosip * node + (pl + pgh - pinc * node * sinip);
    double newNode = std::atan2(alfdp, betdp);
    // atan2 answers between -pi and pi, while node may lie anywhere within a turn of 0. With node
    // = 6.2 and an answer of -0.05 the gap is 6.25, so 2 pi is added and newNode becomes 6.233,
    // close to the old node.
    if (std::fabs(node - newNode) > M_PI)
        newNode += newNode < node ? kTwoPi : -kTwoPi;
    m.meanAnomalyRad = m.meanAnomalyRad + pl;
    m.nodeRad = newNode;
    // The perigee takes what the new mean anomaly and node leave of xls, so a large swing of the
    // node near inclination 0 is balanced here.
    m.argPerigeeRad = xls - m.meanAnomalyRad - cosip * newNode;
}
