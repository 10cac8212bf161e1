// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef VANDRI_DISPLAY_DESKTOPBACKGROUND_H
#define VANDRI_DISPLAY_DESKTOPBACKGROUND_H

#include <QProcessEnvironment>
#include <QString>

/// Which desktop the session runs, for choosing the output that puts the
/// frames on its background (Output::create): gsettings (GNOME, Unity, Budgie,
/// Cinnamon, MATE), Plasma's D-Bus scripting call, xfconf-query (Xfce),
/// swaymsg or swaybg (sway and other wlroots compositors), or the X root
/// window for plain window managers.
class DesktopBackground
{
public:
    enum class Desktop { X11Root, Gnome, Cinnamon, Mate, Plasma, Xfce, Sway, Wlroots };

    /// The desktop named by XDG_CURRENT_DESKTOP, else a Wayland session's
    /// compositor (XDG_SESSION_TYPE, WAYLAND_DISPLAY), else the X root window.
    static Desktop detect(const QProcessEnvironment& env);

    /// The directory the frame files are written to: $XDG_CACHE_HOME/vandri
    /// (default ~/.cache/vandri).
    static QString cacheDirectory(const QProcessEnvironment& env);
};

#endif
