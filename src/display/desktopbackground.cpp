// SPDX-License-Identifier: GPL-2.0-or-later
#include "display/desktopbackground.h"

#include "common/cachedirectory.h"

#include <QStringList>

#include <initializer_list>

namespace {

bool hasAny(const QStringList& names, std::initializer_list<const char*> wanted)
{
    for (const char* w : wanted)
        if (names.contains(QLatin1String(w)))
            return true;
    return false;
}

} // namespace

DesktopBackground::Desktop DesktopBackground::detect(const QProcessEnvironment& env)
{
    const QStringList names = env.value(QStringLiteral("XDG_CURRENT_DESKTOP")).toLower().split(QLatin1Char(':'));
    if (hasAny(names, {"kde"}))
        return Desktop::Plasma;
    if (hasAny(names, {"x-cinnamon", "cinnamon"}))
        return Desktop::Cinnamon;
    if (hasAny(names, {"mate"}))
        return Desktop::Mate;
    if (hasAny(names, {"gnome", "unity", "budgie", "budgie-desktop", "pop"}))
        return Desktop::Gnome;
    if (hasAny(names, {"xfce"}))
        return Desktop::Xfce;
    if (hasAny(names, {"sway"}))
        return Desktop::Sway;
    if (hasAny(names, {"hyprland", "wayfire", "river", "labwc", "wlroots"}))
        return Desktop::Wlroots;
    const bool wayland = env.value(QStringLiteral("XDG_SESSION_TYPE")) == QLatin1String("wayland")
                         || !env.value(QStringLiteral("WAYLAND_DISPLAY")).isEmpty();
    if (wayland)
        return env.contains(QStringLiteral("SWAYSOCK")) ? Desktop::Sway : Desktop::Wlroots;
    return Desktop::X11Root;
}

QString DesktopBackground::cacheDirectory(const QProcessEnvironment& env)
{
    return CacheDirectory::path(env);
}
