// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef VANDRI_APP_SWITCHPARSER_H
#define VANDRI_APP_SWITCHPARSER_H

#include "app/configfile.h"
#include "app/settings.h"
#include "app/switchcontext.h"

#include <QByteArray>
#include <QString>

#include <optional>
#include <vector>

/// Reads the switches of the configuration file, then those of the command
/// line, through the switch table into the settings. Each word is compared
/// exactly with the switch names; a switch with a value takes the next word
/// (on the same line of the file). Later switches override earlier ones. The
/// reading stops at the first failure and at a switch that acts at once
/// (-help, -quit, -refresh); what it ended with is for the caller to do.
class SwitchParser
{
public:
    SwitchParser(Settings& settings, SwitchEffects effects);

    /// Reads the file (unless the command line has the switch -noconfig)
    /// and the arguments 1 ... argc - 1 of `argv`.
    SwitchOutcome parse(int argc, char** argv);

private:
    /// The program name, the file's words, then the command line's.
    std::optional<SwitchFailure> collectWords(int argc, char** argv);
    static bool commandLineSkipsConfig(int argc, char** argv);
    /// The switch at i and its value, which moves i onto the value.
    SwitchOutcome readSwitch(int& i);
    /// "FILE:LINE: " for a word of the file, else nothing.
    QByteArray where(int i) const;
    SwitchFailure unknownSwitch(int i) const;
    SwitchFailure missingValue(int i) const;

    Settings& settings;
    SwitchEffects effects;
    std::vector<SwitchWord> words;
    QString configPath;   ///< empty with -noconfig
};

#endif
