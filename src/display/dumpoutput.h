// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef VANDRI_DISPLAY_DUMPOUTPUT_H
#define VANDRI_DISPLAY_DUMPOUTPUT_H

#include "display/output.h"

#include <QByteArray>
#include <QImage>
#include <QString>

#include <optional>

/// -dump and -dumpcmd: the composed picture as a file in the format its name's
/// extension names where Qt writes it (PNG, JPEG, ...; opaque; PNG through
/// encodePng), else BMP, written through AtomicFile (a reader never sees
/// half a file, an earlier picture survives a failed write, and nothing
/// waits for the disk); with -dumpcmd the user's command then runs through
/// the shell.
class DumpOutput : public Output
{
public:
    /// How long the bytes of a written file stay in memory.
    enum class FileBytes {
        Freed,          ///< freed once written
        KeptToTheEnd,   ///< kept until the next file is written or the output goes
    };

    /// Writes to `file`; runs `command` after every written picture. A run
    /// that ends after its one frame (-dump) keeps the file's bytes to its
    /// end: the end of the process hands their pages back with the rest, at
    /// less cost than a free while the program's threads still run.
    DumpOutput(QString file, std::optional<QByteArray> command, FileBytes bytes = FileBytes::Freed);

    /// Writes the picture and runs the command. A failed write prints
    /// `Error while writing image "FILE"! (REASON)` on standard error, every
    /// time (REASON as the system words it, "No space left on device", or
    /// that the image could not be encoded), runs no command and returns
    /// false; the command's status is not looked at.
    bool show(const DesktopFrames& frames) override;

private:
    /// Encodes and writes `picture`; why it failed, if it did.
    std::optional<QString> write(const QImage& picture);

    QString file;
    std::optional<QByteArray> command;
    FileBytes fileBytes;
    QByteArray keptFile;
};

#endif
