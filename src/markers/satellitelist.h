// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef VANDRI_MARKERS_SATELLITELIST_H
#define VANDRI_MARKERS_SATELLITELIST_H

#include "markers/satellite.h"

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <vector>

/// The satellites of a run from their element files, in the order read, at
/// most kMaxSatellites of them.
///
/// An element file holds sets of a name line and the two element lines, as
/// element services publish them (a name line may start with "0 "), or bare
/// two-line sets, which are named by their catalogue number. Options may
/// follow the name on its line: color=NAME|#RRGGBB (a colour as marker files
/// give it; yellow by default), track=off, footprint=off. Blank lines and
/// trailing blanks are ignored; lines end in LF, CR LF or CR. Names are read
/// as UTF-8, or as Latin-1 when they are no valid UTF-8; a UTF-8 byte-order
/// mark at the start of the file is skipped.
///
/// The readers return the messages for the user, one a fault, each naming
/// the file and, where there is one, the line; a set that cannot be read is
/// left out and the others are kept.
class SatelliteList
{
public:
    static constexpr std::size_t kMaxSatellites = 500;
    /// Faults reported of one file; more are counted in one more message.
    static constexpr int kMaxMessagesPerFile = 10;

    /// Reads the element file at `path` and appends its satellites.
    std::vector<QString> loadFile(const QString& path);

    /// Reads element-file text as loadFile does after reading the file;
    /// `fileName` names it in the messages.
    std::vector<QString> readText(const QByteArray& data, const QString& fileName);

    const std::vector<Satellite>& satellites() const { return entries; }

private:
    std::vector<Satellite> entries;
    bool limitReported = false;
};

#endif
