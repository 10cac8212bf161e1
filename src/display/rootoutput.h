// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef VANDRI_DISPLAY_ROOTOUTPUT_H
#define VANDRI_DISPLAY_ROOTOUTPUT_H

#include "display/output.h"
#include "display/rootbackground.h"

/// The X root window's background (plain window managers): the composed
/// picture of all screens, through RootBackground.
class RootOutput : public Output
{
public:
    bool show(const DesktopFrames& frames) override;
    /// The root window's shared memory (RootBackground::frameMemory).
    QImage frameMemory(const QSize& sizePx) override;

private:
    RootBackground root;
};

#endif
