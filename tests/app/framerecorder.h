// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef VANDRI_TESTS_APP_FRAMERECORDER_H
#define VANDRI_TESTS_APP_FRAMERECORDER_H

#include "support/testsupport.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QString>
#include <QStringList>

/// Keeps every frame a -dumpcmd run shows: its command, keep.sh in the
/// working directory, copies each image to frames/N.bmp (N from 0) and notes
/// when it came in frames/times, in seconds since boot (/proc/uptime, which
/// libfaketime leaves alone). With a stepS above 0 it then moves the clock of
/// clockFromFile(clockFile()) on by that many seconds. A frame's file
/// appears last, once the rest is done.
class FrameRecorder
{
public:
    static constexpr int kWaitMs = 60000;   // for a frame, on a slow machine

    explicit FrameRecorder(QString dir, unsigned long stepS = 0) : dir(std::move(dir))
    {
        QDir(this->dir).mkdir("frames");
        QFile script(this->dir + "/keep.sh");
        written = script.open(QIODevice::WriteOnly)
                  && script.write("#!/bin/sh\n[ $# -eq 1 ] || exit 3\n"
                                  "n=$(ls frames | grep -c '^[0-9]*\\.bmp$')\n"
                                  "cut -d' ' -f1 /proc/uptime >> frames/times\n"
                                  "step=" + QByteArray::number(static_cast<qulonglong>(stepS)) + "\n"
                                  "[ $step -eq 0 ] || { echo $(($(cat clock) + step)) > clock.next; mv clock.next clock; }\n"
                                  "cp \"$1\" frames/part && mv frames/part frames/$n.bmp\n") > 0
                  && script.setPermissions(script.permissions() | QFileDevice::ExeOwner);
    }

    /// Whether the command could be written.
    bool ready() const { return written; }
    /// The switches that make the program run the command.
    QStringList switches() const { return {"-dumpcmd", "./keep.sh"}; }
    QString clockFile() const { return dir + "/clock"; }

    /// The frames shown so far.
    int count() const
    {
        return static_cast<int>(QDir(dir + "/frames").entryList({"*.bmp"}, QDir::Files).size());
    }
    /// Waits until `n` frames have been shown.
    bool waitForFrames(int n, int timeoutMs = kWaitMs) const
    {
        return testsupport::waitUntil([&] { return count() >= n; }, timeoutMs);
    }
    /// Frame `n` (from 0) in 32-bit RGB.
    QImage frame(int n) const
    {
        return QImage(dir + QString("/frames/%1.bmp").arg(n)).convertToFormat(QImage::Format_RGB32);
    }
    /// When frame `n` was shown: seconds since boot.
    double shownAt(int n) const
    {
        QFile times(dir + "/frames/times");
        const QList<QByteArray> lines = times.open(QIODevice::ReadOnly) ? times.readAll().split('\n')
                                                                        : QList<QByteArray>();
        return n < lines.size() ? lines[n].toDouble() : -1;
    }

private:
    QString dir;
    bool written = false;
};

#endif
