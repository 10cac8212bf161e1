// SPDX-License-Identifier: GPL-2.0-or-later
#include "app/viewposition.h"

#include <cmath>
#include <cstdlib>

GroundPointDeg randomViewPosition()
{
    constexpr int kSteps = 30001;
    constexpr double kStepsRange = 30000.0;
    GroundPointDeg p;
    p.latDeg = (std::rand() % kSteps) / kStepsRange * 180.0 - 90.0;
    p.lonDeg = (std::rand() % kSteps) / kStepsRange * 360.0 - 180.0;
    return p;
}

GroundPointDeg orbitViewPosition(double periodS, double inclinationDeg, double shift, unsigned long t)
{
    constexpr double kTwoPi = 6.283185307179586;
    constexpr double kDegToRad = 0.017453292519943295;
    constexpr double kRadToDeg = 57.29577951308232;
    constexpr double kSecondsPerDay = 86400.0;
    const double time = static_cast<double>(t);
    double a = kTwoPi * time / periodS;                    // orbital phase, rad
    if (!std::isfinite(a))   // a period so short that the phase overflows
        a = kTwoPi * (std::fmod(time, periodS) / periodS);
    double s = std::fmod(a * shift, 360.0);                // ground-track offset, deg
    if (!std::isfinite(s))
        s = 0;
    const double inclination = inclinationDeg * kDegToRad;
    const double g = kTwoPi * time / kSecondsPerDay;       // Earth's rotation, rad

    const double x = std::cos(a);
    const double y = std::sin(a) * std::cos(inclination);
    const double z = std::sin(a) * std::sin(inclination);
    GroundPointDeg p;
    p.latDeg = std::asin(z) * kRadToDeg;
    const double xr = x * std::cos(g) + y * std::sin(g);
    const double yr = -x * std::sin(g) + y * std::cos(g);
    p.lonDeg = std::atan2(yr, xr) * kRadToDeg + s;
    if (p.lonDeg > 180)
        p.lonDeg -= 360;
    return p;
}
