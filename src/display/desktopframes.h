// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef VANDRI_DISPLAY_DESKTOPFRAMES_H
#define VANDRI_DISPLAY_DESKTOPFRAMES_H

#include <QImage>
#include <QRect>
#include <QSize>
#include <QString>

#include <vector>

/// One screen's frame and its place on the desktop.
struct ScreenFrame {
    QString screenName;   ///< the toolkit's name of the screen (QScreen::name()), e.g. "HDMI-1"
    QRect rectPx;         ///< the screen's area of the desktop, device pixels, origin top left
    QImage image;         ///< the frame for that screen, rectPx.size()
};

/// What one tick shows: every screen's frame, laid out on a desktop of
/// `desktopSizePx` device pixels. With -span, or with one screen, there is
/// one frame covering the whole desktop.
struct DesktopFrames {
    QSize desktopSizePx;
    std::vector<ScreenFrame> screens;

    /// The frames composed at their places into one desktop-sized picture
    /// (black where no screen is), for outputs that take one picture.
    QImage composed() const;
};

#endif
