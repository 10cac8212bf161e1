// SPDX-License-Identifier: GPL-2.0-or-later
#include "display/windowoutput.h"

#include <QCoreApplication>
#include <QImage>

WindowOutput::WindowOutput() : window(std::make_unique<DesktopWidget>(nullptr, nullptr))
{
    window->update();
}

WindowOutput::~WindowOutput() = default;

bool WindowOutput::hasFrameBuffer() const
{
    return window->hasFrameBuffer();
}

bool WindowOutput::show(const DesktopFrames& frames)
{
    QImage picture = frames.composed();
    window->updateDisplay(&picture);
    QCoreApplication::processEvents();
    return true;
}

std::optional<QSize> WindowOutput::ownSizePx() const
{
    return window->size();
}
