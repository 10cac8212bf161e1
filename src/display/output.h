// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef VANDRI_DISPLAY_OUTPUT_H
#define VANDRI_DISPLAY_OUTPUT_H

#include "display/desktopbackground.h"
#include "display/desktopframes.h"

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

#include <memory>
#include <optional>

/// Where the frames go, as the command line and the session say.
struct OutputChoice {
    enum class Kind {
        Desktop,       ///< the background of `desktop`, through its own mechanism
        Dump,          ///< -dump: one BMP file, `file`
        DumpCommand,   ///< -dumpcmd: a BMP file, `file`, then `command` through the shell
        Window,        ///< -kde: a window standing for the desktop
    };
    Kind kind = Kind::Desktop;
    DesktopBackground::Desktop desktop = DesktopBackground::Desktop::X11Root;
    QString file;
    QByteArray command;
    /// Where the desktops' frame files go; empty for the user's cache
    /// (DesktopBackground::cacheDirectory).
    QString cacheDirectory;
};

/// Something that shows the frames of every tick: a desktop's background, a
/// file, a window. Each desktop mechanism is one subclass; create() picks it.
class Output
{
public:
    /// The output `choice` names. Null only when it cannot start at all: the
    /// -kde window without memory for its frames.
    static std::unique_ptr<Output> create(const OutputChoice& choice);

    virtual ~Output();

    /// Shows one tick's frames. Returns false after a failure, which the
    /// output has reported on standard error (a desktop's the first time only).
    virtual bool show(const DesktopFrames& frames) = 0;

    /// Waits until what show() left under way is done (the desktops' frame
    /// files are written in the background); false when the frames shown
    /// last did not reach the output. At once true by default.
    virtual bool finish();

    /// The size in device pixels the output has of its own (the -kde window's),
    /// or nothing when it shows frames of the screens' size.
    virtual std::optional<QSize> ownSizePx() const;

    /// Memory for the frames of one picture of `sizePx` device pixels (a
    /// frame that covers the desktop) that show() hands on without copying
    /// them, as an image to draw the frames into (Renderer::drawInto); a
    /// null image where the output has none (by default) or has handed out
    /// memory that is still held.
    virtual QImage frameMemory(const QSize& sizePx);
};

#endif
