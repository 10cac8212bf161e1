// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef VANDRI_DISPLAY_SWAYOUTPUT_H
#define VANDRI_DISPLAY_SWAYOUTPUT_H

#include "display/framefileoutput.h"

/// sway's background, through swaymsg: `output NAME bg FILE fill` for every
/// screen with its own frame (sway's output names are the toolkit's screen
/// names on Wayland), or `output * bg FILE fill` for one frame.
class SwayOutput : public FrameFileOutput
{
public:
    explicit SwayOutput(const QString& directory);

protected:
    bool showFiles(const DesktopFrames& frames, const QStringList& files) override;

private:
    bool setBackground(const QString& output, const QString& file);
};

#endif
