// SPDX-License-Identifier: GPL-2.0-or-later
#include "display/rootoutput.h"

bool RootOutput::show(const DesktopFrames& frames)
{
    return root.show(frames.composed());
}

QImage RootOutput::frameMemory(const QSize& sizePx)
{
    return root.frameMemory(sizePx);
}
