// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef VANDRI_DISPLAY_WINDOWOUTPUT_H
#define VANDRI_DISPLAY_WINDOWOUTPUT_H

#include "display/desktopwidget.h"
#include "display/output.h"

#include <memory>

/// The window that stands for the desktop (-kde, a DesktopWidget), showing
/// the composed picture of all screens.
class WindowOutput : public Output
{
public:
    /// Opens the window at the size of the desktop.
    WindowOutput();
    ~WindowOutput() override;

    /// Whether the window could keep frames (DesktopWidget::hasFrameBuffer).
    bool hasFrameBuffer() const;

    /// Hands the picture to the window and lets it repaint.
    bool show(const DesktopFrames& frames) override;

    /// The window's size.
    std::optional<QSize> ownSizePx() const override;

private:
    std::unique_ptr<DesktopWidget> window;
};

#endif
