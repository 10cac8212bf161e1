// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef VANDRI_APP_SWITCHSPEC_H
#define VANDRI_APP_SWITCHSPEC_H

#include "app/switchvalues.h"

#include <QByteArray>
#include <QPoint>
#include <QSize>
#include <QUrl>

#include <optional>

class SwitchContext;

/// How the word after a switch is read.
enum class ValueKind {
    None,         ///< the switch takes no value
    Text,         ///< the word as written: a file name, a command
    Whole,        ///< a whole number, nothing after it
    Real,         ///< a finite real, nothing after it
    Percent,      ///< a real from 0 to 100, both included, as the fraction 0 ... 1
    Position,     ///< a -pos value (switchvalues::parsePosition)
    Size,         ///< WIDTH,HEIGHT (switchvalues::parseSize); the sign is the setter's check
    Shift,        ///< X Y (switchvalues::parseShift)
    AmbientRgb,   ///< three percentages, not clamped (switchvalues::parseAmbientRGB)
    LabelPos,     ///< {+-}X{+-}Y (switchvalues::parseLabelPos)
    Url,          ///< an http or https URL with a host, or an absolute file URL
};

/// A switch's value, read as its kind says: `text` always, and the member
/// named for the kind.
struct SwitchValue {
    QByteArray text;                  ///< the word as written
    int whole = 0;                    ///< Whole
    double real = 0;                  ///< Real; Percent as a fraction
    switchvalues::Position position;  ///< Position
    QSize size;                       ///< Size: width and height
    QPoint point;                     ///< Shift and LabelPos: x and y
    double rgb[3] = {0, 0, 0};        ///< AmbientRgb: red, green, blue, percent
    QUrl url;                         ///< Url
};

/// One switch of the command line and the configuration file: its name, how
/// its value is read, what the message says after a value it cannot use,
/// where the value goes, and its lines of the help.
struct SwitchSpec {
    /// Puts the value into the settings, or refuses it through the context.
    using Setter = void (*)(SwitchContext& context, const SwitchValue& value);

    const char* name;       ///< as typed, "-" included; compared exactly
    ValueKind kind;
    const char* expected;   ///< after the value in the message: "is not a number"; null where none is refused
    Setter set;
    /// The switch's lines of -help (Latin-1, "%%" for "%"); the last
    /// switch of a block ends it with an empty line.
    const char* help;

    /// The value read from `text` as the kind says, or nothing for a value
    /// that cannot be of that kind.
    std::optional<SwitchValue> read(const QByteArray& text) const;
};

#endif
