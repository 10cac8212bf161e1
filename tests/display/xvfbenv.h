// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef VANDRI_TESTS_DISPLAY_XVFBENV_H
#define VANDRI_TESTS_DISPLAY_XVFBENV_H

#include "support/xvfb.h"

constexpr int kRootWidth = 320;
constexpr int kRootHeight = 240;

/// The server the whole test program runs on.
extern testsupport::Xvfb* g_xvfb;

#include <QProcessEnvironment>
#include <QString>

/// The environment for the program on `display`: a plain X11 session, so the
/// frames go to the root window (or the -kde window).
inline QProcessEnvironment programEnvironment(const QString& display)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DISPLAY", display);
    env.insert("QT_QPA_PLATFORM", "xcb");
    for (const char* desktop : {"XDG_CURRENT_DESKTOP", "XDG_SESSION_TYPE", "WAYLAND_DISPLAY"})
        env.remove(desktop);
    return env;
}

#endif
