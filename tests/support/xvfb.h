// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef VANDRI_TESTS_SUPPORT_XVFB_H
#define VANDRI_TESTS_SUPPORT_XVFB_H

#include <QImage>
#include <QString>

#include <sys/types.h>
#include <vector>
#include <xcb/xcb.h>

namespace testsupport {

/// A private X server (Xvfb) that picks its own free display number.
class Xvfb
{
public:
    /// Starts Xvfb with one screen of w x h pixels and the given depth; a
    /// dpi above 0 sets the resolution the server reports.
    Xvfb(int w, int h, int depth = 24, int dpi = 0);
    /// Stops the server.
    ~Xvfb();
    Xvfb(const Xvfb&) = delete;
    Xvfb& operator=(const Xvfb&) = delete;

    bool running() const { return pid > 0 && !name.isEmpty(); }
    /// The display name, e.g. ":3".
    QString display() const { return name; }

private:
    pid_t pid = -1;
    QString name;
};

/// A window manager (openbox) running on `display` until destroyed.
class WindowManager
{
public:
    explicit WindowManager(const QString& display);
    ~WindowManager();
    WindowManager(const WindowManager&) = delete;
    WindowManager& operator=(const WindowManager&) = delete;
    /// Whether the manager announced itself and its work area on the root
    /// window in time.
    bool running() const { return ready; }

private:
    pid_t pid = -1;
    bool ready = false;
};

/// Merges `resources` ("name: value" lines) into the X resources of
/// `display` with xrdb, as a desktop session does at login; false if xrdb
/// cannot run or fails.
bool mergeXResources(const QString& display, const QByteArray& resources);

/// The atom of `name`, or XCB_ATOM_NONE.
xcb_atom_t atomOf(xcb_connection_t* c, const char* name);
/// The windows below `window`, depth first.
std::vector<xcb_window_t> allWindows(xcb_connection_t* c, xcb_window_t window);
/// The values of an ATOM-list property of a window.
std::vector<xcb_atom_t> atomProperty(xcb_connection_t* c, xcb_window_t window, const char* name);

/// The root window's contents as a 32-bit image (depth-24 servers).
QImage grabRoot(xcb_connection_t* c);
/// The pixmap named by a root window property, or XCB_NONE.
xcb_pixmap_t rootPixmapProperty(xcb_connection_t* c, const char* atomName);
/// Whether `drawable` exists on the server.
bool drawableExists(xcb_connection_t* c, xcb_drawable_t drawable);

} // namespace testsupport

#endif
