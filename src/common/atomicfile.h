// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef VANDRI_COMMON_ATOMICFILE_H
#define VANDRI_COMMON_ATOMICFILE_H

#include <QByteArray>
#include <QString>

#include <optional>

/// Files that a reader sees whole or not at all: the content goes into a
/// new temporary file beside the target, which is then renamed over it.
/// Nothing is flushed to the disk: a frame is replaced by the next one
/// soon, and a flush per frame costs more than the whole write.
class AtomicFile
{
public:
    /// Why a write failed: the error number (errno) of the step that failed,
    /// creating, writing, closing or renaming the file.
    struct Failure {
        int errorNumber = 0;
        /// The system's words for it: "No space left on device".
        QString reason() const;
        /// "PATH: reason", as the messages that name a file give it.
        QString describe(const QString& path) const;
    };

    /// Writes `data` to `path` through the temporary file ".NAME.XXXXXX" in
    /// the same directory (NAME the target's name, created exclusively under
    /// a random name), with the permissions of the file it replaces, or those
    /// a new file gets. On failure `path` is as it was and the temporary file
    /// is gone.
    static std::optional<Failure> write(const QString& path, const QByteArray& data);

    /// Whether `fileName` (without directory) is the name of a temporary
    /// file that write() makes for a target named `targetPattern` (a regular
    /// expression for the name), such as one left by a process that was
    /// killed while writing.
    static bool isTemporaryName(const QString& fileName, const QString& targetPattern);
};

#endif
