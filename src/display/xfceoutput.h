// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef VANDRI_DISPLAY_XFCEOUTPUT_H
#define VANDRI_DISPLAY_XFCEOUTPUT_H

#include "display/framefileoutput.h"

/// Xfce's desktop, through xfconf-query: every monitor and workspace has its
/// own last-image property in the xfce4-desktop channel,
/// /backdrop/screen0/monitorNAME/workspaceN/last-image.
class XfceOutput : public FrameFileOutput
{
public:
    /// Writes every screen's frame into `directory`, and with several
    /// screens the composed picture too, for monitors that match no screen.
    explicit XfceOutput(const QString& directory);

protected:
    /// A monitor's properties get the frame of the screen of its NAME. The
    /// others (a monitor unplugged, a numbered name of an older xfdesktop, a
    /// picture spanning the screens) get the composed picture: it is what the
    /// whole desktop shows, and with one screen the screen's own frame. With
    /// no property at all, one is made per screen (monitor0 for a frame that
    /// covers the desktop).
    bool showFiles(const DesktopFrames& frames, const QStringList& files) override;

private:
    bool set(const QString& property, const QString& file, bool create);
};

#endif
