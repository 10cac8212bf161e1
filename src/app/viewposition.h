// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef VANDRI_APP_VIEWPOSITION_H
#define VANDRI_APP_VIEWPOSITION_H

#include "astro/groundpoint.h"

/// A new random point of the globe from the runtime's random generator (two
/// draws), latitude -90 ... 90, longitude -180 ... 180.
GroundPointDeg randomViewPosition();

/// The ground point under an orbit at time t (seconds since the Unix epoch):
/// a circular orbit of `periodS` seconds at `inclinationDeg` (north positive
/// for a prograde orbit) whose ground track moves east by `shift` times the
/// orbital phase; it passes over 0 N 0 E at t = 0, heading north for a
/// positive inclination. Longitude in (-180, 180] plus the shift.
GroundPointDeg orbitViewPosition(double periodS, double inclinationDeg, double shift, unsigned long t);

#endif
