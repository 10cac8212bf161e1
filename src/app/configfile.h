// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef VANDRI_APP_CONFIGFILE_H
#define VANDRI_APP_CONFIGFILE_H

#include <QByteArray>
#include <QString>

#include <optional>
#include <vector>

/// One word of the switches and where it was written.
struct SwitchWord {
    QByteArray text;
    int line = 0;   ///< its line in the configuration file; 0 on the command line
};

/// The user's default switches: a file of switches as they would be typed,
/// one or more a line. A "#" that begins a word comments out the rest of the
/// line; single quotes keep everything up to the next one, double quotes keep
/// everything but a backslash before " \ $ or `, and a backslash outside
/// quotes keeps the next character; an unquoted "~" before "/" (or alone) is
/// the home directory. A switch and its value belong on one line.
class ConfigFile
{
public:
    /// What reading the file gave: its words in order, or the message that
    /// says why it cannot be used (naming the file, and the line for a
    /// syntax error).
    struct Read {
        std::vector<SwitchWord> words;
        std::optional<QByteArray> error;
    };

    /// $XDG_CONFIG_HOME/vandri/vandri.conf, with ~/.config for an unset,
    /// empty or relative XDG_CONFIG_HOME.
    static QString defaultPath();

    /// The words of the file at `path`; a file that does not exist has none.
    static Read read(const QString& path);

    /// The words of one line, or nothing for a quote left open.
    static std::optional<std::vector<QByteArray>> splitLine(const QByteArray& line, const QByteArray& home);
};

#endif
