// SPDX-License-Identifier: GPL-2.0-or-later
#include "astro/moonpos.h"

#include "astro/juliandate.h"

#include <cmath>

namespace {

constexpr double kDegToRad = 0.017453292519943295;   // pi / 180, full precision
constexpr double kTwoPi = 6.283185307179586;
constexpr double kJ1900 = 2415020.0;                  // Julian date of 1900 January 0.5
constexpr double kDaysPerCentury = 36525.0;
constexpr double kHoursPerDay = 24.0;
constexpr double kDegreesPerHour = 15.0;
constexpr double kParallaxConstant = 0.9507234;       // deg
constexpr double kSiderealPerSolar = 1.002737908;     // sidereal h per UT h

// Process-wide cache: the obliquity of the first call serves the whole run.
bool firstCallPending = true;
double cachedObliquity = 0;

} // namespace

/// The corrected mean arguments (degrees) of one moment.
struct MoonPos::Arguments {
    double T;
    double Lp, M, Mp, D, F, Omega;   // Omega uncorrected
    double e, e2;                    // eccentricity factor and its square
};

double MoonPos::sinDeg(double degrees) { return std::sin(degrees * kDegToRad); }
double MoonPos::cosDeg(double degrees) { return std::cos(degrees * kDegToRad); }

double MoonPos::poly(double a0, double a1, double a2, double a3, double t)
{
    return a0 + t * (a1 + t * (a2 + t * a3));
}

double MoonPos::julianCenturies(unsigned long t)
{
    return (JulianDate::ofMoment(JulianDate::utcTime(t)) - kJ1900) / kDaysPerCentury;
}

MoonPos::Arguments MoonPos::meanArguments(double T)
{
    Arguments a;
    a.T = T;
    a.Lp = poly(270.434164, 481267.8831, -0.001133, 0.0000019, T);
    a.M = poly(358.475833, 35999.04975, -0.00015, -0.0000033, T);
    a.Mp = poly(296.104608, 477198.8491, 0.009192, 0.0000144, T);
    a.D = poly(350.737486, 445267.1142, -0.001436, 0.0000019, T);
    a.F = poly(11.250889, 483202.0251, -0.003211, -0.0000003, T);
    a.Omega = poly(259.183275, -1934.142, 0.002078, 0.0000022, T);
    const double A = poly(51.2, 20.2, 0, 0, T);
    const double V = poly(346.56, 132.87, -0.0091731, 0, T);
    a.e = 1 - 0.002495 * T - 0.00000752 * T * T;
    a.e2 = a.e * a.e;

    // Long-period corrections, from the uncorrected A, V and Omega.
    const double sinA = sinDeg(A), sinV = sinDeg(V), sinOmega = sinDeg(a.Omega);
    const double sinOmega2 = sinDeg(a.Omega + 275.05 - 2.3 * T);
    a.Lp = a.Lp + 0.000233 * sinA + 0.003964 * sinV + 0.001964 * sinOmega;
    a.M = a.M - 0.001778 * sinA;
    a.Mp = a.Mp + 0.000817 * sinA + 0.003964 * sinV + 0.002541 * sinOmega;
    a.D = a.D + 0.002011 * sinA + 0.003964 * sinV + 0.001964 * sinOmega;
    a.F = a.F - 0.003964 * sinV - 0.024691 * sinOmega + 0.004328 * sinOmega2;
    return a;
}

// The 50 longitude terms, degrees: lambda = L' + sum.
double MoonPos::longitudeSeries(const Arguments& a)
{
    const double D = a.D, M = a.M, Mp = a.Mp, F = a.F, e = a.e, e2 = a.e2;
    double sum = a.Lp;
    sum += 6.288750 * sinDeg(Mp);
    sum += 1.274018 * sinDeg(2 * D - Mp);
    sum += 0.658309 * sinDeg(2 * D);
    sum += 0.213616 * sinDeg(2 * Mp);
    sum -= 0.185596 * e * sinDeg(M);
    sum -= 0.114336 * sinDeg(2 * F);
    sum += 0.058793 * sinDeg(2 * D - 2 * Mp);
    sum += 0.057212 * e * sinDeg(2 * D - M - Mp);
    sum += 0.053320 * sinDeg(2 * D + Mp);
    sum += 0.045874 * e * sinDeg(2 * D - M);
    sum += 0.041024 * e * sinDeg(Mp - M);
    sum -= 0.034718 * sinDeg(D);
    sum -= 0.030465 * e * sinDeg(M + Mp);
    sum += 0.015326 * sinDeg(2 * D - 2 * F);
    sum -= 0.012528 * sinDeg(Mp + 2 * F);
    sum -= 0.010980 * sinDeg(2 * F - Mp);
    sum += 0.010674 * sinDeg(4 * D - Mp);
    sum += 0.010034 * sinDeg(3 * Mp);
    sum += 0.008548 * sinDeg(4 * D - 2 * Mp);
    sum -= 0.007910 * e * sinDeg(2 * D + M - Mp);
    sum -= 0.006783 * e * sinDeg(2 * D + M);
    sum += 0.005162 * sinDeg(Mp - D);
    sum += 0.005000 * e * sinDeg(D + M);
    sum += 0.004049 * e * sinDeg(2 * D + Mp - M);
    sum += 0.003996 * sinDeg(2 * D + 2 * Mp);
    sum += 0.003862 * sinDeg(4 * D);
    sum += 0.003665 * sinDeg(2 * D - 3 * Mp);
    sum += 0.002695 * e * sinDeg(2 * Mp - M);
    sum += 0.002602 * sinDeg(Mp - 2 * D - 2 * F);
    sum += 0.002396 * e * sinDeg(2 * D - M - 2 * Mp);
    sum -= 0.002349 * sinDeg(D + Mp);
    sum += 0.002249 * e2 * sinDeg(2 * D - 2 * M);
    sum -= 0.002125 * e * sinDeg(M + 2 * Mp);
    sum -= 0.002079 * e2 * sinDeg(2 * M);
    sum += 0.002059 * e2 * sinDeg(2 * D - 2 * M - Mp);
    sum -= 0.001773 * sinDeg(2 * D + Mp - 2 * F);
    sum -= 0.001595 * sinDeg(2 * D + 2 * F);
    sum += 0.001220 * e * sinDeg(4 * D - M - Mp);
    sum -= 0.001110 * sinDeg(2 * Mp + 2 * F);
    sum += 0.000892 * sinDeg(Mp - 3 * D);
    sum -= 0.000811 * e * sinDeg(2 * D + M + Mp);
    sum += 0.000761 * e * sinDeg(4 * D - M - 2 * Mp);
    sum += 0.000717 * e2 * sinDeg(Mp - 2 * M);
    sum += 0.000704 * e2 * sinDeg(Mp - 2 * D - 2 * M);
    sum += 0.000693 * e * sinDeg(2 * D + M - 2 * Mp);
    sum += 0.000598 * e * sinDeg(2 * D - M - 2 * F);
    sum += 0.000550 * sinDeg(4 * D + Mp);
    sum += 0.000538 * sinDeg(4 * Mp);
    sum += 0.000521 * e * sinDeg(4 * D - M);
    sum += 0.000486 * sinDeg(2 * Mp - D);
    return sum;
}

// The 45 latitude terms, degrees: B = sum.
double MoonPos::latitudeSeries(const Arguments& a)
{
    const double D = a.D, M = a.M, Mp = a.Mp, F = a.F, e = a.e, e2 = a.e2;
    double sum = 0;
    sum += 5.128189 * sinDeg(F);
    sum += 0.280606 * sinDeg(Mp + F);
    sum += 0.277693 * sinDeg(Mp - F);
    sum += 0.173238 * sinDeg(2 * D - F);
    sum += 0.055413 * sinDeg(2 * D + F - Mp);
    sum += 0.046272 * sinDeg(2 * D - Mp - F);
    sum += 0.032573 * sinDeg(2 * D + F);
    sum += 0.017198 * sinDeg(2 * Mp + F);
    sum += 0.009267 * sinDeg(2 * D + Mp - F);
    sum += 0.008823 * sinDeg(2 * Mp - F);
    sum += 0.008247 * e * sinDeg(2 * D - M - F);
    sum += 0.004323 * sinDeg(2 * D - 2 * Mp - F);
    sum += 0.004200 * sinDeg(2 * D + Mp + F);
    sum += 0.003372 * e * sinDeg(F - 2 * D - M);
    sum += 0.002472 * e * sinDeg(2 * D + F - M - Mp);
    sum += 0.002222 * e * sinDeg(2 * D + F - M);
    sum += 0.002072 * e * sinDeg(2 * D - M - Mp - F);
    sum += 0.001877 * e * sinDeg(Mp + F - M);
    sum += 0.001828 * sinDeg(4 * D - Mp - F);
    sum -= 0.001803 * e * sinDeg(M + F);
    sum -= 0.001750 * sinDeg(3 * F);
    sum += 0.001570 * e * sinDeg(Mp - M - F);
    sum -= 0.001487 * sinDeg(D + F);
    sum -= 0.001481 * e * sinDeg(M + Mp + F);
    sum += 0.001417 * e * sinDeg(F - M - Mp);
    sum += 0.001350 * e * sinDeg(F - M);
    sum += 0.001330 * sinDeg(F - D);
    sum += 0.001106 * sinDeg(3 * Mp + F);
    sum += 0.001020 * sinDeg(4 * D - F);
    sum += 0.000833 * sinDeg(4 * D + F - Mp);
    sum += 0.000781 * sinDeg(Mp - 3 * F);
    sum += 0.000670 * sinDeg(4 * D + F - 2 * Mp);
    sum += 0.000606 * sinDeg(2 * D - 3 * F);
    sum += 0.000597 * sinDeg(2 * D + 2 * Mp - F);
    sum += 0.000492 * e * sinDeg(2 * D + Mp - M - F);
    sum += 0.000450 * sinDeg(2 * Mp - 2 * D - F);
    sum += 0.000439 * sinDeg(3 * Mp - F);
    sum += 0.000423 * sinDeg(2 * D + 2 * Mp + F);
    sum += 0.000422 * sinDeg(2 * D - 3 * Mp - F);
    sum -= 0.000367 * e * sinDeg(2 * D + M + F - Mp);
    sum -= 0.000353 * e * sinDeg(2 * D + M + F);
    sum += 0.000331 * sinDeg(4 * D + F);
    sum += 0.000317 * e * sinDeg(2 * D + Mp + F - M);
    sum += 0.000306 * e2 * sinDeg(2 * D - 2 * M - F);
    sum -= 0.000283 * sinDeg(Mp + 3 * F);
    return sum;
}

// The 30 parallax terms, degrees: P = 0.9507234 + sum.
double MoonPos::parallaxSeries(const Arguments& a)
{
    const double D = a.D, M = a.M, Mp = a.Mp, F = a.F, e = a.e, e2 = a.e2;
    double sum = kParallaxConstant;
    sum += 0.051818 * cosDeg(Mp);
    sum += 0.009531 * cosDeg(2 * D - Mp);
    sum += 0.007843 * cosDeg(2 * D);
    sum += 0.002824 * cosDeg(2 * Mp);
    sum += 0.000857 * cosDeg(2 * D + Mp);
    sum += 0.000533 * e * cosDeg(2 * D - M);
    sum += 0.000401 * e * cosDeg(2 * D - M - Mp);
    sum += 0.000320 * e * cosDeg(Mp - M);
    sum -= 0.000271 * cosDeg(D);
    sum -= 0.000264 * cosDeg(M + Mp);
    sum -= 0.000198 * cosDeg(2 * F - Mp);
    sum += 0.000173 * cosDeg(3 * Mp);
    sum += 0.000167 * cosDeg(4 * D - Mp);
    sum -= 0.000111 * e * cosDeg(M);
    sum += 0.000103 * cosDeg(4 * D - 2 * Mp);
    sum -= 0.000084 * cosDeg(2 * Mp - 2 * D);
    sum -= 0.000083 * e * cosDeg(2 * D + M);
    sum += 0.000079 * cosDeg(2 * D + 2 * Mp);
    sum += 0.000072 * cosDeg(4 * D);
    sum += 0.000064 * e * cosDeg(2 * D + Mp - M);
    sum -= 0.000063 * e * cosDeg(2 * D + M - Mp);
    sum += 0.000041 * e * cosDeg(D + M);
    sum += 0.000035 * e * cosDeg(2 * Mp - M);
    sum -= 0.000033 * cosDeg(3 * Mp - 2 * D);
    sum -= 0.000030 * cosDeg(D + Mp);
    sum -= 0.000029 * cosDeg(2 * F - 2 * D);
    sum -= 0.000029 * e * cosDeg(M + 2 * Mp);
    sum += 0.000026 * e2 * cosDeg(2 * D - 2 * M);
    sum -= 0.000023 * cosDeg(Mp + 2 * F - 2 * D);
    sum += 0.000019 * e * cosDeg(4 * D - M - Mp);
    return sum;
}

MoonPos::Ecliptic MoonPos::eclipticPosition(double T)
{
    const Arguments a = meanArguments(T);
    const double longitude = longitudeSeries(a);
    const double B = latitudeSeries(a);
    const double latitude =
        B * (1 - 0.0004664 * cosDeg(a.Omega) - 0.0000754 * cosDeg(a.Omega + 275.05 - 2.3 * T));
    const double P = parallaxSeries(a);
    Ecliptic position;
    position.lonRad = longitude * kDegToRad;
    position.latRad = latitude * kDegToRad;
    position.distanceEarthRadii = 1 / sinDeg(P);
    return position;
}

double MoonPos::obliquityRad(double T)
{
    return poly(23.452294, -0.0130125, -0.00000164, 0.000000503, T) * kDegToRad;
}

MoonPos::Equatorial MoonPos::eclipticToEquatorial(double lonRad, double latRad, double epsRad)
{
    const double lambda = lonRad, beta = latRad, eps = epsRad;
    Equatorial eq;
    eq.decRad = std::asin(std::sin(beta) * std::cos(eps) + std::cos(beta) * std::sin(eps) * std::sin(lambda));
    const double alpha = std::atan2(std::sin(lambda) * std::cos(eps) - std::tan(beta) * std::sin(eps),
                                    std::cos(lambda))
                         / kDegToRad / kDegreesPerHour;
    eq.raHours = std::fmod(alpha, kHoursPerDay);
    if (eq.raHours < 0)
        eq.raHours += kHoursPerDay;
    return eq;
}

double MoonPos::greenwichSiderealHours(unsigned long t)
{
    const UtcTime u = JulianDate::utcTime(t);
    const double T0 = (JulianDate::ofDate(u) - kJ1900) / kDaysPerCentury;   // 0h UT of t's date
    const double theta0 = poly(6.6460656, 2400.051262, 0.00002581, 0, T0);
    const double ut = u.hour + u.minute / 60.0 + u.second / 3600.0;
    double theta = std::fmod(theta0 + kSiderealPerSolar * ut, kHoursPerDay);
    if (theta < 0)
        theta += kHoursPerDay;
    return theta;
}

MoonPos::SubPoint MoonPos::subLunarPoint(unsigned long t)
{
    if (firstCallPending) {
        cachedObliquity = obliquityRad(julianCenturies(t));
        firstCallPending = false;
    }
    const Ecliptic ecliptic = eclipticPosition(julianCenturies(t));
    const Equatorial eq = eclipticToEquatorial(ecliptic.lonRad, ecliptic.latRad, cachedObliquity);
    const double theta = greenwichSiderealHours(t);
    return {eq.decRad / kDegToRad, (eq.raHours - theta) * kTwoPi / kHoursPerDay / kDegToRad};
}
