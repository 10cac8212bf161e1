// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef VANDRI_ASTRO_WGS72_H
#define VANDRI_ASTRO_WGS72_H

#include <cmath>

/// The Earth of the orbit model: the WGS-72 gravity constants that the
/// element sets are fitted with. The model's unit of length is one Earth
/// radius and its unit of time the minute.
struct Wgs72 {
    static constexpr double kMuKm3PerS2 = 398600.8;
    static constexpr double kRadiusKm = 6378.135;
    static constexpr double kJ2 = 0.001082616;
    static constexpr double kJ3 = -0.00000253881;
    static constexpr double kJ4 = -0.00000165597;
    static constexpr double kJ3OverJ2 = kJ3 / kJ2;
    static constexpr double kSecondsPerMinute = 60.0;

    /// sqrt(mu) in Earth radii^1.5 per minute.
    static double xkePerMin()
    {
        return kSecondsPerMinute / std::sqrt(kRadiusKm * kRadiusKm * kRadiusKm / kMuKm3PerS2);
    }
    /// One Earth radius per minute in km/s.
    static double kmPerSPerUnitVelocity() { return kRadiusKm * xkePerMin() / kSecondsPerMinute; }
};

#endif
