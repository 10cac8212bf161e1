// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef VANDRI_COMMON_MAPDIRECTORIES_H
#define VANDRI_COMMON_MAPDIRECTORIES_H

#include <QString>
#include <QStringList>

#include <optional>

/// Where maps and marker files are looked for, in this order: ./maps (in the
/// working directory), the data directory beside the installed program
/// (<bindir>/../share/vandri/maps, wherever it was installed) and the data
/// directory fixed at build time (<prefix>/share/vandri/maps). The program
/// run from the build tree it was built in (built with
/// VANDRI_BUILD_TREE_MAPS) takes the repository's maps directory in place of
/// the one beside it; a copy elsewhere, installed or not, never looks there.
class MapDirectories
{
public:
    /// The directories, each once, in the order they are searched.
    static QStringList all();
    /// The first of them that holds a file `name`, as a path; nothing when
    /// none does.
    static std::optional<QString> find(const QString& name);
    /// The directories for a message: "./maps, /usr/share/vandri/maps".
    static QString listed();
};

#endif
