// SPDX-License-Identifier: GPL-2.0-or-later
#include "display/swaybgoutput.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <signal.h>
#include <sys/types.h>
#include <unistd.h>

namespace {

/// Ends every swaybg of this user, but `keep`, that shows a file in
/// `directory`: the one that showed our previous frame, in this run or an
/// earlier one, whose surface would otherwise stay (and could stay on top).
void endOtherSwaybg(const QString& directory, qint64 keep)
{
    const QByteArray prefix = QFile::encodeName(directory) + '/';
    const QDir proc(QStringLiteral("/proc"));
    for (const QString& entry : proc.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool numeric = false;
        const qint64 pid = entry.toLongLong(&numeric);
        if (!numeric || pid == keep || QFileInfo(proc.filePath(entry)).ownerId() != getuid())
            continue;
        QFile cmdline(proc.filePath(entry) + QStringLiteral("/cmdline"));
        if (!cmdline.open(QIODevice::ReadOnly))
            continue;
        const QList<QByteArray> args = cmdline.readAll().split('\0');
        if (args.isEmpty() || QFileInfo(QFile::decodeName(args.first())).fileName() != QLatin1String("swaybg"))
            continue;
        for (const QByteArray& arg : args)
            if (arg.startsWith(prefix)) {
                kill(static_cast<pid_t>(pid), SIGTERM);
                break;
            }
    }
}

} // namespace

SwaybgOutput::SwaybgOutput(const QString& directory) : FrameFileOutput(directory) {}

// A session of its own and no pipes: swaybg survives the program's end and
// its own log lines.
bool SwaybgOutput::showFiles(const DesktopFrames& frames, const QStringList& files)
{
    QStringList args;
    QString what = QStringLiteral("swaybg");
    for (int i = 0; i < files.size(); ++i) {
        const QString output = files.size() == 1 ? QStringLiteral("*") : frames.screens[static_cast<size_t>(i)].screenName;
        args << QStringLiteral("-o") << output << QStringLiteral("-i") << files[i] << QStringLiteral("-m")
             << QStringLiteral("fill");
        what += QStringLiteral(" -o ") + output + QStringLiteral(" -i ") + files[i];
    }
    QProcess swaybg;
    swaybg.setProgram(QStringLiteral("swaybg"));
    swaybg.setArguments(args);
    swaybg.setStandardInputFile(QProcess::nullDevice());
    swaybg.setStandardOutputFile(QProcess::nullDevice());
    swaybg.setStandardErrorFile(QProcess::nullDevice());
    swaybg.setWorkingDirectory(QDir::rootPath());
    qint64 pid = 0;
    if (!swaybg.startDetached(&pid))
        return fail(what, swaybg.errorString());
    endOtherSwaybg(directory(), pid);
    return true;
}
