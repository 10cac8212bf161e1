// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef VANDRI_APP_SWITCHCONTEXT_H
#define VANDRI_APP_SWITCHCONTEXT_H

#include "app/settings.h"
#include "app/switchspec.h"

#include <QByteArray>

#include <functional>
#include <optional>

/// What the application does at once for a switch, beyond the settings.
struct SwitchEffects {
    std::function<void(int nice)> setPriority;                 ///< -nice: -20 ... 19
    /// -markerfile: false when the file cannot be used (the reader has said why).
    std::function<bool(const QByteArray& path)> loadMarkerFile;
};

/// Why the switches cannot be used: what is printed before status 1.
struct SwitchFailure {
    QByteArray message;   ///< standard error, without its newline; empty: nothing
    QByteArray out;       ///< standard output, before the usage text
    bool usage = false;   ///< the usage text follows (a word of the command line)
};

/// How the reading of the switches ended: after the last (None), at a
/// switch that acts at once, or at a failure.
enum class SwitchEnding { None, Help, Quit, Refresh, Failure };

struct SwitchOutcome {
    SwitchEnding ending = SwitchEnding::None;
    SwitchFailure failure;   ///< with SwitchEnding::Failure
};

/// A switch's setter at work: the settings it fills, the effects it may ask
/// for, and the ways it may refuse its value or end the reading.
class SwitchContext
{
public:
    /// `value` as written; `where` is "FILE:LINE: " for a word of the
    /// configuration file, empty for one of the command line.
    SwitchContext(Settings& settings, const SwitchEffects& effects, const SwitchSpec& entry, const QByteArray& value,
                  const QByteArray& where);

    Settings& settings;
    const SwitchEffects& effects;

    /// Refuses the value: "vandri: [FILE:LINE: ]NAME: "VALUE" EXPECTED", then
    /// the usage text for a value of the command line. The first refusal or
    /// failure is the one reported.
    void refuse(const char* expected);
    /// Refuses the value with what the switch's entry expects.
    void refuse() { refuse(entry.expected); }
    /// A negative value: on the command line `message` (with its newline) and
    /// the usage text on standard output, in the file "is not a number of 0
    /// or more".
    void refuseNegative(const char* message);
    /// Ends with `message` on standard error (nothing for an empty one), no usage text.
    void fail(const QByteArray& message);
    /// Ends the reading after this switch, as -help does.
    void end(SwitchEnding ending);

    /// None while the setter has neither refused nor ended anything.
    const SwitchOutcome& outcome() const { return result; }

private:
    bool fromFile() const { return !where.isEmpty(); }
    /// Whether this is the first refusal or failure: the one reported.
    bool firstFailure();

    const SwitchSpec& entry;
    QByteArray value;
    QByteArray where;
    SwitchOutcome result;
};

#endif
