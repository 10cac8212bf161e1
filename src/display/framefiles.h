// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef VANDRI_DISPLAY_FRAMEFILES_H
#define VANDRI_DISPLAY_FRAMEFILES_H

#include <QImage>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

/// The frame files that desktops read, in one cache directory.
///
/// Each tick's pictures (one, or one per screen) are written as opaque PNGs
/// under one new stem that no file in the directory has yet, so a desktop
/// that caches its wallpaper by name (GNOME, Plasma) loads each new frame,
/// within a run and after a restart alike. Older sets are removed once a
/// newer one is handed over, but never a set a desktop may still be showing:
/// the one handed over before (a desktop may still be loading it) and the
/// last one the desktop took without an error stay, across restarts too. So
/// the directory holds at most three sets, however long a desktop keeps
/// failing.
///
/// write() changes nothing but files, so it may run on another thread than
/// handedOver(), though never at the same time.
class FrameFiles
{
public:
    /// The outcome of writing: the files' absolute paths in the order of the
    /// pictures, or no paths and the reason.
    struct Written {
        QStringList paths;
        QString error;
    };

    /// Frames go into `directory`, which is created when needed.
    explicit FrameFiles(const QString& directory);

    /// Writes each picture as a PNG (encodePng) with the alpha channel
    /// dropped (every pixel keeps its red, green and blue, as on an X
    /// display), through AtomicFile, so no reader sees half a file. One
    /// picture is named STEM.png, several STEM_1.png, STEM_2.png, ...; after
    /// a failure none of the set is left, and the error names the file or
    /// the directory and the reason (a full disk, a directory that cannot be
    /// made or written).
    Written write(const std::vector<QImage>& pictures) const;

    /// Records that `paths` (one set from write()) went to the desktop, which
    /// took them without an error when `tookIt`, and removes every other frame
    /// file but the set handed over before and the last one taken, and the
    /// temporary files a run that was ended while writing left.
    void handedOver(const QStringList& paths, bool tookIt);

    /// Whether `fileName` (without directory) is the name of a frame file.
    static bool isFrameName(const QString& fileName);

private:
    std::optional<QString> makeDirectory() const;
    QString unusedStem() const;
    QString newestExistingSet(const QString& current) const;
    static QString setOf(const QString& path);

    QString directory;
    QString previous;        // the stem of the set handed over last
    QString taken;           // the stem of the set the desktop took last
    bool scanned = false;    // whether the two were looked up on disk (at the first hand-over)
};

#endif
