// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef VANDRI_APP_SWITCHVALUES_H
#define VANDRI_APP_SWITCHVALUES_H

#include "app/settings.h"

#include <QByteArray>

#include <optional>

/// The multi-component switch values of the command line, read without side
/// effects: each parser returns false (or a failure status) for a value the
/// program rejects. Components are split by the shared text-field helpers,
/// after white space at both ends is removed and inner runs of blanks and
/// tabs count as one blank. Each component must begin with a number (text
/// after it is ignored); reals must be finite.
namespace switchvalues {

/// A -pos value: degrees for lat and lon, hours for the orbit period,
/// degrees for the inclination.
struct Position {
    ViewMode kind = ViewMode::SunRelative;
    double lat = 0, lon = 0;               ///< fixed point or offsets from the sun
    double periodHours = 0, inclination = 0, shift = 0;
    bool shiftGiven = false;               ///< otherwise the shift keeps its earlier value
};

enum class PositionStatus { Ok, Syntax };

/// "random", "fixed LAT LON", "sunrel LAT LON", "moonpos", or "orbit PERIOD
/// INCLINATION [SHIFT]"; the keyword is a prefix of the value as written.
/// The orbit's range checks are the caller's.
PositionStatus parsePosition(const QByteArray& value, Position* out);

/// Two integers, width and height, split by a blank, comma or slash, or else
/// by an "x" (1920x1080). Whether they are above 0 is the caller's check.
bool parseSize(const QByteArray& value, int* width, int* height);

/// Two integers split by a blank.
bool parseShift(const QByteArray& value, int* x, int* y);

/// Three finite reals (percentages, not yet clamped) split by blanks, commas
/// or slashes.
bool parseAmbientRGB(const QByteArray& value, double* red, double* green, double* blue);

/// {+-}<x>{+-}<y>; a zero offset keeps its sign as +1 or -1.
bool parseLabelPos(const QByteArray& value, int* x, int* y);

/// A finite real at the start of `value`.
bool parseReal(const QByteArray& value, double* out);

/// A number of bytes above 0: a whole or decimal number, optionally with K,
/// M, G or T (KiB, MiB, GiB, TiB; upper or lower case, "iB" or "B" may
/// follow): "20G", "512M", "1.5GiB", "1000000". Nothing for any other text.
std::optional<qint64> parseByteSize(const QByteArray& value);

} // namespace switchvalues

#endif
