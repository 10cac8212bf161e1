// SPDX-License-Identifier: GPL-2.0-or-later
#include "common/mapdirectories.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace {
const char* const kWorkingDirectoryMaps = "./maps";
const char* const kBesideTheProgram = "/../share/vandri/maps";   // from the program's directory

/// Whether `programDir` is the build tree the program was built in, which
/// is where the program runs from before it is installed. A build tree that
/// has been moved or removed does not count.
bool isBuildTree([[maybe_unused]] const QString& programDir)
{
#ifdef VANDRI_BUILD_TREE
    const QString buildTree = QFileInfo(QStringLiteral(VANDRI_BUILD_TREE)).canonicalFilePath();
    return !buildTree.isEmpty() && QFileInfo(programDir).canonicalFilePath() == buildTree;
#else
    return false;
#endif
}

/// The repository's maps, for the program in its build tree.
QString sourceTreeMaps()
{
#ifdef VANDRI_SOURCE_MAPS
    return QStringLiteral(VANDRI_SOURCE_MAPS);
#else
    return {};
#endif
}
} // namespace

QStringList MapDirectories::all()
{
    QStringList dirs = {QString::fromLatin1(kWorkingDirectoryMaps)};
    const auto add = [&dirs](const QString& dir) {
        const QString clean = QDir::cleanPath(dir);
        if (!dirs.contains(clean))
            dirs << clean;
    };
    if (QCoreApplication::instance()) {
        const QString programDir = QCoreApplication::applicationDirPath();
        add(isBuildTree(programDir) ? sourceTreeMaps() : programDir + QLatin1String(kBesideTheProgram));
    }
    add(QStringLiteral(VANDRI_DATA_DIR "/maps"));
    return dirs;
}

std::optional<QString> MapDirectories::find(const QString& name)
{
    for (const QString& dir : all()) {
        const QString path = dir + QLatin1Char('/') + name;
        if (QFileInfo(path).isFile())
            return path;
    }
    return std::nullopt;
}

QString MapDirectories::listed() { return all().join(QLatin1String(", ")); }
