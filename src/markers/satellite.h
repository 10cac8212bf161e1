// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef VANDRI_MARKERS_SATELLITE_H
#define VANDRI_MARKERS_SATELLITE_H

#include "astro/sgp4.h"
#include "markers/markercolor.h"

#include <QString>

/// A satellite of an element file: its name, its orbit and how it is drawn.
struct Satellite {
    static constexpr MarkerColor kDefaultColour = MarkerColor::fromArgb(0xFFFFFF00);   // yellow

    QString name;          ///< from the name line, or the catalogue number of a bare set
    Sgp4 model;
    MarkerColor colour = kDefaultColour;
    bool track = true;     ///< its ground track is drawn
    bool footprint = true; ///< the circle it can be seen from is drawn
};

#endif
