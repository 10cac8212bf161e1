// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef VANDRI_MARKERS_LOCATION_H
#define VANDRI_MARKERS_LOCATION_H

#include "markers/markercolor.h"

#include <QString>

/// One named place drawn on the globe.
class Location
{
public:
    /// A place at `longitude` (degrees, east positive) and `latitude`
    /// (degrees, north positive) -- longitude first. The name is copied.
    Location(double longitude, double latitude, const char* name, MarkerColor color);
    /// The same, with the name already decoded.
    Location(double longitude, double latitude, const QString& name, MarkerColor color);

    QString getName() const;        ///< a copy of the name
    double getLongitude() const;    ///< degrees, east positive
    double getLatitude() const;     ///< degrees, north positive
    MarkerColor getColor() const;   ///< colour of the ring and the name

private:
    double longitude;   // degrees
    double latitude;    // degrees
    QString name;
    MarkerColor color;
};

#endif
