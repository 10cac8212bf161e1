// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef VANDRI_DISPLAY_FRAMEFILEOUTPUT_H
#define VANDRI_DISPLAY_FRAMEFILEOUTPUT_H

#include "display/failurereport.h"
#include "display/framefiles.h"
#include "display/output.h"

#include <QByteArray>
#include <QFuture>
#include <QFutureWatcher>
#include <QImage>
#include <QString>
#include <QStringList>
#include <QThreadPool>

#include <optional>
#include <vector>

/// The base of the desktops that read the frames from files: each tick's
/// pictures are written through FrameFiles (opaque PNGs, a new name every
/// tick) into the cache directory on a writer thread, so that this thread
/// serves its events meanwhile, and handed to the desktop by the subclass on
/// this thread once they are complete: when the event loop runs, or in
/// finish(). One frame is written at a time and handed over before the next
/// is written: frames that come while one is being written wait, the newest
/// replacing an older waiting one, which is dropped.
///
/// A failure to hand over is reported once. A failure to write (a full
/// disk, a directory that cannot be made or written) is reported once until
/// a frame is written again, which is said once too; meanwhile the desktop
/// keeps the picture it has.
class FrameFileOutput : public Output
{
public:
    FrameFileOutput(const FrameFileOutput&) = delete;
    FrameFileOutput& operator=(const FrameFileOutput&) = delete;
    /// Waits for the frame being written; it is not handed over.
    ~FrameFileOutput() override;

    /// Takes the pictures for `frames` to be written and handed over; true
    /// (how it ends, finish() tells). Nothing to show (no screen) is nothing
    /// to do.
    bool show(const DesktopFrames& frames) final;

    /// Writes and hands over what is being written and what waits; false
    /// when the last of them did not reach the desktop.
    bool finish() final;

protected:
    /// Which pictures a tick's frames make, one file each, in this order.
    enum class Pictures {
        EachScreen,              ///< every screen's own frame, in the order of the screens
        Composed,                ///< the frames composed into one picture of the desktop
        EachScreenAndComposed,   ///< every screen's frame, then with several screens the composed picture
    };

    /// Frame files go into `directory`.
    explicit FrameFileOutput(const QString& directory, Pictures pictures = Pictures::EachScreen);

    /// Hands the files written for `frames` (paths in the order of the
    /// pictures) to the desktop; false after a failure, reported with fail().
    virtual bool showFiles(const DesktopFrames& frames, const QStringList& files) = 0;

    /// Runs a helper program (HelperProgram::run); false after a failure.
    bool run(const QString& program, const QStringList& args, QByteArray* output = nullptr);

    /// Reports "what: message" unless a failure was reported before; false.
    bool fail(const QString& what, const QString& message);

    /// The directory of the frame files.
    const QString& directory() const { return dir; }

    /// file:// URI of an absolute path, every byte outside [A-Za-z0-9-._~/]
    /// percent-encoded.
    static QString fileUri(const QString& path);

private:
    static std::vector<QImage> picturesOf(const DesktopFrames& frames, Pictures pictures);
    void startWriting(const DesktopFrames& frames);
    void written();

    QString dir;
    Pictures pictures;
    FrameFiles files;
    FailureReport report;        // of handing over
    FailureReport writeReport;   // of writing, again after a frame was written
    QThreadPool writer;          // one thread
    QFuture<FrameFiles::Written> writing;
    QFutureWatcher<FrameFiles::Written> watcher;
    DesktopFrames framesBeingWritten;
    std::optional<DesktopFrames> waiting;  // the newest frames that came meanwhile
    bool busy = false;                     // a frame is being written or not yet handed over
    bool lastShown = true;                 // the last frame handed over reached the desktop
};

#endif
