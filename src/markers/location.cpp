// SPDX-License-Identifier: GPL-2.0-or-later
#include "markers/location.h"

Location::Location(double longitude, double latitude, const char* name, MarkerColor color)
    : Location(longitude, latitude, QString::fromLatin1(name), color)
{
}

Location::Location(double longitude, double latitude, const QString& name, MarkerColor color)
    : longitude(longitude), latitude(latitude), name(name), color(color)
{
}

QString Location::getName() const { return name; }
double Location::getLongitude() const { return longitude; }
double Location::getLatitude() const { return latitude; }
MarkerColor Location::getColor() const { return color; }
