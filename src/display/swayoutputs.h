// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef VANDRI_DISPLAY_SWAYOUTPUTS_H
#define VANDRI_DISPLAY_SWAYOUTPUTS_H

#include <QByteArray>
#include <QSize>

#include <optional>

/// The size of a sway session's desktop, from its IPC (`swaymsg -t
/// get_outputs`), for when the toolkit has no Wayland connection of its own.
class SwayOutputs
{
public:
    /// The area all active outputs cover, in device pixels: the bounding box
    /// of their layout rectangles (logical pixels) times the largest output
    /// scale. Empty when swaymsg cannot be run or lists no active output.
    static std::optional<QSize> desktopSize();

    /// The same from swaymsg's JSON answer.
    static std::optional<QSize> desktopSizeFromJson(const QByteArray& json);
};

#endif
