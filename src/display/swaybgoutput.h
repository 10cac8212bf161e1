// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef VANDRI_DISPLAY_SWAYBGOUTPUT_H
#define VANDRI_DISPLAY_SWAYBGOUTPUT_H

#include "display/framefileoutput.h"

/// The background of other wlroots compositors, through swaybg, which shows
/// its pictures for as long as it runs: one swaybg with `-o NAME -i FILE -m
/// fill` for every screen (or `-o *` for one frame) is started detached, with
/// no pipes to this program, so it outlives it; then the one that showed the
/// previous frame goes.
class SwaybgOutput : public FrameFileOutput
{
public:
    explicit SwaybgOutput(const QString& directory);

protected:
    bool showFiles(const DesktopFrames& frames, const QStringList& files) override;
};

#endif
