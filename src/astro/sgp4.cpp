// SPDX-License-Identifier: GPL-2.0-or-later
#include "astro/sgp4.h"

#include "astro/siderealtime.h"
#include "astro/wgs72.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kTwoPi = 2.0 * M_PI;
constexpr double kTwoThirds = 2.0 / 3.0;
constexpr double kMinutesPerDay = 1440.0;
constexpr double kJulianDate1950Jan0 = 2433281.5;
constexpr double kRadiusKm = Wgs72::kRadiusKm;
constexpr double kJ2 = Wgs72::kJ2;
constexpr double kJ4 = Wgs72::kJ4;
constexpr double kJ3OverJ2 = Wgs72::kJ3OverJ2;

// The atmosphere's density function: s = 78 km above the surface, q0 = 120 km.
constexpr double kDensityS0Km = 78.0;
constexpr double kDensityQ0Km = 120.0;
// Perigees below these heights get a lower s and a simpler drag.
constexpr double kLowPerigeeKm = 156.0;
constexpr double kVeryLowPerigeeKm = 98.0;
constexpr double kVeryLowPerigeeSKm = 20.0;
constexpr double kSimpleDragPerigeeKm = 220.0;
constexpr double kDeepSpacePeriodMin = 225.0;
// Eccentricities at or below this get no drag terms that divide by it.
constexpr double kSmallEccentricity = 1.0e-4;
// The long-periodic factor's guard against retrograde-equatorial orbits.
constexpr double kRetrogradeGuard = 1.5e-12;
constexpr double kMinEccentricity = 1.0e-6;
constexpr double kMinSemiMajorAxisEr = 0.95;
constexpr double kMinMeanEccentricity = -0.001;
constexpr double kKeplerTolerance = 1.0e-12;
constexpr int kKeplerIterations = 10;
constexpr double kKeplerMaxStep = 0.95;

enum ErrorCode {
    kNoError = 0,
    kMeanElementsOutOfRange = 1,
    kMeanMotionNotPositive = 2,
    kPerturbedEccentricityOutOfRange = 3,
    kSemiLatusRectumNegative = 4,
    kDecayed = 6,
};

double longPeriodicFactor(double sini, double cosi)
{
    const double denominator = std::fabs(cosi + 1.0) > kRetrogradeGuard ? 1.0 + cosi : kRetrogradeGuard;
    return -0.25 * kJ3OverJ2 * sini * (3.0 + 5.0 * cosi) / denominator;
}

double fourthPower(double x)
{
    return x * x * x * x;
}

Sgp4::State failed(int code)
{
    return {code, {0, 0, 0}, {0, 0, 0}};
}

} // namespace

std::optional<Sgp4> Sgp4::fromTle(std::string_view line1, std::string_view line2, std::string* error)
{
    TwoLineElements::Failure failure;
    const std::optional<TwoLineElements> elements = TwoLineElements::parse(line1, line2, &failure);
    if (!elements) {
        if (error)
            *error = failure.reason;
        return std::nullopt;
    }
    return Sgp4(*elements);
}

Sgp4::Sgp4(const TwoLineElements& elements) : elements_(elements)
{
    ecco = elements.eccentricity;
    inclo = elements.inclinationRad;
    nodeo = elements.ascendingNodeRad;
    argpo = elements.argPerigeeRad;
    mo = elements.meanAnomalyRad;
    bstar = elements.bstar;
    initNearEarth();
}

/// The orbit at the epoch, with the mean motion un-Kozai'd.
struct Sgp4::EpochOrbit {
    double omeosq, rteosq, cosio2, con42;
    double ao;     // semi-major axis, Earth radii
    double posq;   // semi-latus rectum squared
    double rp;     // perigee radius, Earth radii
};

/// The atmosphere's terms at the epoch.
struct Sgp4::DragTerms {
    double sfour;   // s of the density function, Earth radii
    double tsi, coef, eeta, cc3;
};

void Sgp4::initNearEarth()
{
    const EpochOrbit orbit = epochOrbit();
    const DragTerms drag = initDrag(orbit);
    initZonalRates(orbit, drag);
    if (kTwoPi / no >= kDeepSpacePeriodMin) {
        simpleDrag = true;
        // Days from 1950 January 0.0 as the published model counts them: from
        // the epoch rounded to a Julian date, which the sun's and the moon's
        // phases at the epoch follow to the last digit.
        const double epochDays1950 = elements_.epochJulianDate - kJulianDate1950Jan0;
        const double gmst = SiderealTime::greenwichMeanRad(epochDays1950 + kJulianDate1950Jan0);
        deepSpace.emplace(DeepSpace::Elements {ecco, inclo, nodeo, argpo, mo, no}, epochDays1950, gmst,
                          DeepSpace::ZonalRates {mdot, argpdot, nodedot});
    }
    if (!simpleDrag)
        initHigherOrderDrag(orbit, drag);
}

Sgp4::EpochOrbit Sgp4::epochOrbit()
{
    const double xke = Wgs72::xkePerMin();
    const double noKozai = elements_.meanMotionRevPerDay / (kMinutesPerDay / kTwoPi);

    // Recover the original mean motion from the Kozai mean motion.
    EpochOrbit e {};
    const double eccsq = ecco * ecco;
    e.omeosq = 1.0 - eccsq;
    e.rteosq = std::sqrt(e.omeosq);
    cosio = std::cos(inclo);
    e.cosio2 = cosio * cosio;
    const double ak = std::pow(xke / noKozai, kTwoThirds);
    const double d1 = 0.75 * kJ2 * (3.0 * e.cosio2 - 1.0) / (e.rteosq * e.omeosq);
    double del = d1 / (ak * ak);
    const double adel = ak * (1.0 - del * del - del * (1.0 / 3.0 + 134.0 * del * del / 81.0));
    del = d1 / (adel * adel);
    no = noKozai / (1.0 + del);
    e.ao = std::pow(xke / no, kTwoThirds);
    sinio = std::sin(inclo);
    const double po = e.ao * e.omeosq;
    e.con42 = 1.0 - 5.0 * e.cosio2;
    con41 = -e.con42 - e.cosio2 - e.cosio2;
    e.posq = po * po;
    e.rp = e.ao * (1.0 - ecco);
    return e;
}

Sgp4::DragTerms Sgp4::initDrag(const EpochOrbit& e)
{
    DragTerms d {};
    simpleDrag = e.rp < kSimpleDragPerigeeKm / kRadiusKm + 1.0;

    // The density function's s and (q0 - s)^4, lowered for low perigees.
    d.sfour = kDensityS0Km / kRadiusKm + 1.0;
    double qzms24 = fourthPower((kDensityQ0Km - kDensityS0Km) / kRadiusKm);
    const double perigeeKm = (e.rp - 1.0) * kRadiusKm;
    if (perigeeKm < kLowPerigeeKm) {
        double sKm = perigeeKm - kDensityS0Km;
        if (perigeeKm < kVeryLowPerigeeKm)
            sKm = kVeryLowPerigeeSKm;
        qzms24 = fourthPower((kDensityQ0Km - sKm) / kRadiusKm);
        d.sfour = sKm / kRadiusKm + 1.0;
    }
    const double ao = e.ao;
    d.tsi = 1.0 / (ao - d.sfour);
    eta = ao * ecco * d.tsi;
    const double etasq = eta * eta;
    d.eeta = ecco * eta;
    const double psisq = std::fabs(1.0 - etasq);
    d.coef = qzms24 * std::pow(d.tsi, 4.0);
    const double coef1 = d.coef / std::pow(psisq, 3.5);
    const double cc2 = coef1 * no *
                       (ao * (1.0 + 1.5 * etasq + d.eeta * (4.0 + etasq)) +
                        0.375 * kJ2 * d.tsi / psisq * con41 * (8.0 + 3.0 * etasq * (8.0 + etasq)));
    cc1 = bstar * cc2;
    d.cc3 = 0;
    if (ecco > kSmallEccentricity)
        d.cc3 = -2.0 * d.coef * d.tsi * kJ3OverJ2 * no * sinio / ecco;
    x1mth2 = 1.0 - e.cosio2;
    cc4 = 2.0 * no * coef1 * ao * e.omeosq *
          (eta * (2.0 + 0.5 * etasq) + ecco * (0.5 + 2.0 * etasq) -
           kJ2 * d.tsi / (ao * psisq) *
               (-3.0 * con41 * (1.0 - 2.0 * d.eeta + etasq * (1.5 - 0.5 * d.eeta)) +
                0.75 * x1mth2 * (2.0 * etasq - d.eeta * (1.0 + etasq)) * std::cos(2.0 * argpo)));
    cc5 = 2.0 * coef1 * ao * e.omeosq * (1.0 + 2.75 * (etasq + d.eeta) + d.eeta * etasq);
    return d;
}

void Sgp4::initZonalRates(const EpochOrbit& e, const DragTerms& d)
{
    const double cosio2 = e.cosio2;
    const double cosio4 = cosio2 * cosio2;
    const double pinvsq = 1.0 / e.posq;
    const double temp1 = 1.5 * kJ2 * pinvsq * no;
    const double temp2 = 0.5 * temp1 * kJ2 * pinvsq;
    const double temp3 = -0.46875 * kJ4 * pinvsq * pinvsq * no;
    mdot = no + 0.5 * temp1 * e.rteosq * con41 +
           0.0625 * temp2 * e.rteosq * (13.0 - 78.0 * cosio2 + 137.0 * cosio4);
    argpdot = -0.5 * temp1 * e.con42 + 0.0625 * temp2 * (7.0 - 114.0 * cosio2 + 395.0 * cosio4) +
              temp3 * (3.0 - 36.0 * cosio2 + 49.0 * cosio4);
    const double xhdot1 = -temp1 * cosio;
    nodedot = xhdot1 + (0.5 * temp2 * (4.0 - 19.0 * cosio2) + 2.0 * temp3 * (3.0 - 7.0 * cosio2)) * cosio;
    omgcof = bstar * d.cc3 * std::cos(argpo);
    xmcof = 0;
    if (ecco > kSmallEccentricity)
        xmcof = -kTwoThirds * d.coef * bstar / d.eeta;
    nodecf = 3.5 * e.omeosq * xhdot1 * cc1;
    t2cof = 1.5 * cc1;
    xlcof = longPeriodicFactor(sinio, cosio);
    aycof = -0.5 * kJ3OverJ2 * sinio;
    const double delmotemp = 1.0 + eta * std::cos(mo);
    delmo = delmotemp * delmotemp * delmotemp;
    sinmao = std::sin(mo);
    x7thm1 = 7.0 * cosio2 - 1.0;
}

void Sgp4::initHigherOrderDrag(const EpochOrbit& e, const DragTerms& d)
{
    const double ao = e.ao;
    const double cc1sq = cc1 * cc1;
    d2 = 4.0 * ao * d.tsi * cc1sq;
    const double temp = d2 * d.tsi * cc1 / 3.0;
    d3 = (17.0 * ao + d.sfour) * temp;
    d4 = 0.5 * temp * ao * d.tsi * (221.0 * ao + 31.0 * d.sfour) * cc1;
    t3cof = d2 + 2.0 * cc1sq;
    t4cof = 0.25 * (3.0 * d3 + cc1 * (12.0 * d2 + 10.0 * cc1sq));
    t5cof = 0.2 * (3.0 * d4 + 12.0 * cc1 * d3 + 6.0 * d2 * d2 + 15.0 * cc1sq * (2.0 * d2 + cc1sq));
}

Sgp4::Secular Sgp4::secular(double t) const
{
    Secular s {};
    const double xmdf = mo + mdot * t;
    const double argpdf = argpo + argpdot * t;
    const double nodedf = nodeo + nodedot * t;
    const double t2 = t * t;
    s.mean.argPerigeeRad = argpdf;
    s.mean.meanAnomalyRad = xmdf;
    s.mean.nodeRad = nodedf + nodecf * t2;
    s.tempa = 1.0 - cc1 * t;
    s.tempe = bstar * cc4 * t;
    s.templ = t2cof * t2;
    if (!simpleDrag) {
        const double delomg = omgcof * t;
        const double delmtemp = 1.0 + eta * std::cos(xmdf);
        const double delm = xmcof * (delmtemp * delmtemp * delmtemp - delmo);
        const double temp = delomg + delm;
        s.mean.meanAnomalyRad = xmdf + temp;
        s.mean.argPerigeeRad = argpdf - temp;
        const double t3 = t2 * t;
        const double t4 = t3 * t;
        s.tempa = s.tempa - d2 * t2 - d3 * t3 - d4 * t4;
        s.tempe = s.tempe + bstar * cc5 * (std::sin(s.mean.meanAnomalyRad) - sinmao);
        s.templ = s.templ + t3cof * t3 + t4 * (t4cof + t * t5cof);
    }
    s.mean.meanMotionRadPerMin = no;
    s.mean.eccentricity = ecco;
    s.mean.inclinationRad = inclo;
    return s;
}

Sgp4::Kepler Sgp4::solveKepler(double meanLongitude, double axnl, double aynl)
{
    // Newton's method on the Kepler equation in the eccentric longitude,
    // each step at most 0.95 rad.
    const double u = meanLongitude;
    double eo1 = u;
    double step = 1.0;
    double sinE = 0, cosE = 0;
    for (int i = 0; i < kKeplerIterations && std::fabs(step) >= kKeplerTolerance; ++i) {
        sinE = std::sin(eo1);
        cosE = std::cos(eo1);
        step = (u - aynl * cosE + axnl * sinE - eo1) / (1.0 - cosE * axnl - sinE * aynl);
        if (std::fabs(step) >= kKeplerMaxStep)
            step = step > 0 ? kKeplerMaxStep : -kKeplerMaxStep;
        eo1 = eo1 + step;
    }
    return {sinE, cosE};
}

Sgp4::State Sgp4::propagate(double minutesSinceEpoch) const
{
    return propagate(minutesSinceEpoch, nullptr);
}

std::vector<Sgp4::State> Sgp4::propagateSeries(double firstMinutesSinceEpoch, double stepMinutes, int count) const
{
    std::vector<State> states;
    states.reserve(static_cast<std::size_t>(std::max(count, 0)));
    DeepSpace::Integration integration;
    for (int i = 0; i < count; ++i)
        states.push_back(propagate(firstMinutesSinceEpoch + i * stepMinutes, &integration));
    return states;
}

Sgp4::State Sgp4::propagate(double t, DeepSpace::Integration* integration) const
{
    // Also keeps the resonance integration to a bounded number of steps.
    if (!(std::fabs(t) <= kMaxMinutesFromEpoch))
        return failed(kMeanElementsOutOfRange);
    const double xke = Wgs72::xkePerMin();
    Secular s = secular(t);
    DeepSpace::Elements& m = s.mean;
    if (deepSpace)
        deepSpace->applySecular(t, m, integration);
    if (m.meanMotionRadPerMin <= 0)
        return failed(kMeanMotionNotPositive);

    // Drag on the semi-major axis, the eccentricity and the mean longitude.
    const double am = std::pow(xke / m.meanMotionRadPerMin, kTwoThirds) * s.tempa * s.tempa;
    const double nm = xke / std::pow(am, 1.5);
    double em = m.eccentricity - s.tempe;
    if (em >= 1.0 || em < kMinMeanEccentricity || am < kMinSemiMajorAxisEr)
        return failed(kMeanElementsOutOfRange);
    if (em < kMinEccentricity)
        em = kMinEccentricity;
    const double mm = m.meanAnomalyRad + no * s.templ;
    const double xlm = mm + m.argPerigeeRad + m.nodeRad;
    DeepSpace::Elements p = m;
    p.eccentricity = em;
    p.nodeRad = std::fmod(m.nodeRad, kTwoPi);
    p.argPerigeeRad = std::fmod(m.argPerigeeRad, kTwoPi);
    p.meanAnomalyRad = std::fmod(std::fmod(xlm, kTwoPi) - p.argPerigeeRad - p.nodeRad, kTwoPi);
    p.meanMotionRadPerMin = nm;

    const std::optional<LongPeriodic> lp = longPeriodic(t, p, am);
    if (!lp)
        return failed(kPerturbedEccentricityOutOfRange);
    const Kepler k = solveKepler(std::fmod(lp->xl - lp->nodeRad, kTwoPi), lp->axnl, lp->aynl);
    State state = failed(kNoError);
    shortPeriodic(*lp, k, state);
    return state;
}

std::optional<Sgp4::LongPeriodic> Sgp4::longPeriodic(double t, DeepSpace::Elements p, double am) const
{
    double yCoefficient = aycof, lCoefficient = xlcof;
    if (deepSpace) {
        deepSpace->applyPeriodic(t, p);
        if (p.inclinationRad < 0) {
            p.inclinationRad = -p.inclinationRad;
            p.nodeRad = p.nodeRad + M_PI;
            p.argPerigeeRad = p.argPerigeeRad - M_PI;
        }
        if (p.eccentricity < 0 || p.eccentricity > 1)
            return std::nullopt;
        const double sinip = std::sin(p.inclinationRad);
        yCoefficient = -0.5 * kJ3OverJ2 * sinip;
        lCoefficient = longPeriodicFactor(sinip, std::cos(p.inclinationRad));
    }
    LongPeriodic lp;
    lp.axnl = p.eccentricity * std::cos(p.argPerigeeRad);
    const double temp = 1.0 / (am * (1.0 - p.eccentricity * p.eccentricity));
    lp.aynl = p.eccentricity * std::sin(p.argPerigeeRad) + temp * yCoefficient;
    lp.xl = p.meanAnomalyRad + p.argPerigeeRad + p.nodeRad + temp * lCoefficient * lp.axnl;
    lp.semiMajorAxis = am;
    lp.inclinationRad = p.inclinationRad;
    lp.nodeRad = p.nodeRad;
    lp.meanMotionRadPerMin = p.meanMotionRadPerMin;
    return lp;
}

void Sgp4::shortPeriodic(const LongPeriodic& lp, const Kepler& k, State& state) const
{
    const double xke = Wgs72::xkePerMin();
    const double am = lp.semiMajorAxis;
    const double ecose = lp.axnl * k.cosE + lp.aynl * k.sinE;
    const double esine = lp.axnl * k.sinE - lp.aynl * k.cosE;
    const double el2 = lp.axnl * lp.axnl + lp.aynl * lp.aynl;
    const double pl = am * (1.0 - el2);
    if (pl < 0) {
        state = failed(kSemiLatusRectumNegative);
        return;
    }
    const double rl = am * (1.0 - ecose);
    const double rdotl = std::sqrt(am) * esine / rl;
    const double rvdotl = std::sqrt(pl) / rl;
    const double betal = std::sqrt(1.0 - el2);
    double temp = esine / (1.0 + betal);
    const double sinu = am / rl * (k.sinE - lp.aynl - lp.axnl * temp);
    const double cosu = am / rl * (k.cosE - lp.axnl + lp.aynl * temp);
    double su = std::atan2(sinu, cosu);
    const double sin2u = (cosu + cosu) * sinu;
    const double cos2u = 1.0 - 2.0 * sinu * sinu;
    temp = 1.0 / pl;
    const double temp1 = 0.5 * kJ2 * temp;
    const double temp2 = temp1 * temp;

    // The deep-space periodics moved the inclination: its factors follow.
    const double cosip = deepSpace ? std::cos(lp.inclinationRad) : cosio;
    const double sinip = deepSpace ? std::sin(lp.inclinationRad) : sinio;
    double c41 = con41, c1mth2 = x1mth2, c7thm1 = x7thm1;
    if (deepSpace) {
        const double cosisq = cosip * cosip;
        c41 = 3.0 * cosisq - 1.0;
        c1mth2 = 1.0 - cosisq;
        c7thm1 = 7.0 * cosisq - 1.0;
    }
    const double mrt = rl * (1.0 - 1.5 * temp2 * betal * c41) + 0.5 * temp1 * c1mth2 * cos2u;
    su = su - 0.25 * temp2 * c7thm1 * sin2u;
    const double xnode = lp.nodeRad + 1.5 * temp2 * cosip * sin2u;
    const double xinc = lp.inclinationRad + 1.5 * temp2 * cosip * sinip * cos2u;
    const double mvt = rdotl - lp.meanMotionRadPerMin * temp1 * c1mth2 * sin2u / xke;
    const double rvdot = rvdotl + lp.meanMotionRadPerMin * temp1 * (c1mth2 * cos2u + 1.5 * c41) / xke;

    // Orientation vectors.
    const double sinsu = std::sin(su), cossu = std::cos(su);
    const double snod = std::sin(xnode), cnod = std::cos(xnode);
    const double sini = std::sin(xinc), cosi = std::cos(xinc);
    const double xmx = -snod * cosi;
    const double xmy = cnod * cosi;
    const double u[3] = {xmx * sinsu + cnod * cossu, xmy * sinsu + snod * cossu, sini * sinsu};
    const double v[3] = {xmx * cossu - cnod * sinsu, xmy * cossu - snod * sinsu, sini * cossu};
    const double kmPerS = Wgs72::kmPerSPerUnitVelocity();
    for (int i = 0; i < 3; ++i) {
        state.positionKm[i] = mrt * u[i] * kRadiusKm;
        state.velocityKmPerS[i] = (mvt * u[i] + rvdot * v[i]) * kmPerS;
    }
    state.error = mrt < 1.0 ? kDecayed : kNoError;
}
