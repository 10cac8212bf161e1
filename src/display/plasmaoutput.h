// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef VANDRI_DISPLAY_PLASMAOUTPUT_H
#define VANDRI_DISPLAY_PLASMAOUTPUT_H

#include "display/framefileoutput.h"

/// Plasma's desktops, through its D-Bus scripting call
/// (org.kde.PlasmaShell.evaluateScript): every desktop gets the image
/// wallpaper plugin and a frame file. With several screens each desktop gets
/// the frame of its own screen, found by place (see showFiles).
class PlasmaOutput : public FrameFileOutput
{
public:
    explicit PlasmaOutput(const QString& directory);

protected:
    /// With one frame every desktop shows it. With several, the script
    /// matches each desktop's screenGeometry() to the frames: Plasma's
    /// geometry is in logical pixels, so the screen's centre is scaled by the
    /// desktop's width in device pixels over the width all desktops' screens
    /// cover, and the frame whose rectangle holds it is taken; a desktop on no
    /// known screen gets the first frame (a right-sized picture, unlike the
    /// whole desktop squeezed onto one screen).
    bool showFiles(const DesktopFrames& frames, const QStringList& files) override;

private:
    bool evaluate(const QString& script);
};

#endif
