// SPDX-License-Identifier: GPL-2.0-or-later
#include "display/framefileoutput.h"

#include "display/helperprogram.h"

#include <QUrl>
#include <QtConcurrent/QtConcurrentRun>

FrameFileOutput::FrameFileOutput(const QString& directory, Pictures pictures)
    : dir(directory), pictures(pictures), files(directory)
{
    writer.setMaxThreadCount(1);
    QObject::connect(&watcher, &QFutureWatcherBase::finished, &watcher, [this] { written(); });
}

FrameFileOutput::~FrameFileOutput()
{
    watcher.disconnect();
    writing.waitForFinished();
}

// Runs on the writer thread: reads nothing but `frames`.
std::vector<QImage> FrameFileOutput::picturesOf(const DesktopFrames& frames, Pictures pictures)
{
    if (pictures == Pictures::Composed)
        return {frames.composed()};
    std::vector<QImage> images;
    for (const ScreenFrame& screen : frames.screens)
        images.push_back(screen.image);
    if (pictures == Pictures::EachScreenAndComposed && images.size() > 1)
        images.push_back(frames.composed());
    return images;
}

bool FrameFileOutput::show(const DesktopFrames& frames)
{
    if (frames.screens.empty())
        return true;
    if (busy)
        waiting = frames;
    else
        startWriting(frames);
    return true;
}

bool FrameFileOutput::finish()
{
    while (busy) {
        writing.waitForFinished();
        written();
    }
    return lastShown;
}

void FrameFileOutput::startWriting(const DesktopFrames& frames)
{
    busy = true;
    framesBeingWritten = frames;
    writing = QtConcurrent::run(&writer, [this, frames] { return files.write(picturesOf(frames, pictures)); });
    watcher.setFuture(writing);
}

// From the watcher or finish(), whichever comes first; the other finds
// nothing to do.
void FrameFileOutput::written()
{
    if (!busy || !writing.isFinished())
        return;
    busy = false;
    const FrameFiles::Written result = writing.result();
    if (result.paths.isEmpty()) {
        writeReport.fail(QStringLiteral("cannot write the frame: ") + result.error);
        lastShown = false;
    } else {
        writeReport.recovered(QStringLiteral("The desktop background is written to %1 again.").arg(dir));
        lastShown = showFiles(framesBeingWritten, result.paths);
        files.handedOver(result.paths, lastShown);
    }
    // Let go of the frames: holding them would make the renderer draw the
    // next frame on new pixels.
    framesBeingWritten = DesktopFrames();
    if (waiting) {
        const DesktopFrames next = std::move(*waiting);
        waiting.reset();
        startWriting(next);
    }
}

bool FrameFileOutput::run(const QString& program, const QStringList& args, QByteArray* output)
{
    if (const std::optional<QString> failure = HelperProgram::run(program, args, output))
        return report.fail(*failure);
    return true;
}

bool FrameFileOutput::fail(const QString& what, const QString& message)
{
    return report.fail(what + QStringLiteral(": ") + message.trimmed());
}

QString FrameFileOutput::fileUri(const QString& path)
{
    return QStringLiteral("file://") + QString::fromLatin1(QUrl::toPercentEncoding(path, "/"));
}
