// SPDX-License-Identifier: GPL-2.0-or-later
#include "support/xvfb.h"

#include <QProcess>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace testsupport {

namespace {
constexpr int kStartTimeoutMs = 20000;
constexpr int kDisplayFd = 3;   // Xvfb -displayfd writes the display number here
constexpr int kEndTimeoutMs = 10000;
constexpr int kEndPollMs = 10;

/// Asks the child `pid` to end (SIGTERM) and reaps it; one that has not ended
/// after kEndTimeoutMs is killed: a window manager stuck in its exit must
/// not hang the suite.
void endChild(pid_t pid)
{
    if (pid <= 0)
        return;
    kill(pid, SIGTERM);
    for (int waited = 0; waited < kEndTimeoutMs; waited += kEndPollMs) {
        if (waitpid(pid, nullptr, WNOHANG) == pid)
            return;
        usleep(kEndPollMs * 1000);
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}
} // namespace

Xvfb::Xvfb(int w, int h, int depth, int dpi)
{
    int fds[2];
    if (pipe(fds) != 0)
        return;
    const std::string screen = std::to_string(w) + "x" + std::to_string(h) + "x" + std::to_string(depth);
    const std::string dpiValue = std::to_string(dpi);
    std::vector<const char*> argv = {"Xvfb", "-displayfd", "3", "-screen", "0", screen.c_str(),
                                     "-nolisten", "tcp", "-noreset"};
    if (dpi > 0)
        argv.insert(argv.end(), {"-dpi", dpiValue.c_str()});
    argv.push_back(nullptr);
    pid = fork();
    if (pid == 0) {
        dup2(fds[1], kDisplayFd);
        const int devnull = open("/dev/null", O_WRONLY);
        dup2(devnull, STDOUT_FILENO);
        dup2(devnull, STDERR_FILENO);
        execvp(argv[0], const_cast<char* const*>(argv.data()));
        _exit(127);
    }
    close(fds[1]);
    std::string number;
    pollfd pfd {fds[0], POLLIN, 0};
    while (poll(&pfd, 1, kStartTimeoutMs) > 0) {
        char ch;
        if (read(fds[0], &ch, 1) != 1 || ch == '\n')
            break;
        number += ch;
    }
    close(fds[0]);
    if (!number.empty())
        name = QStringLiteral(":") + QString::fromStdString(number);
}

Xvfb::~Xvfb() { endChild(pid); }

WindowManager::WindowManager(const QString& display)
{
    const std::string d = display.toStdString();
    pid = fork();
    if (pid == 0) {
        setenv("DISPLAY", d.c_str(), 1);
        const int devnull = open("/dev/null", O_WRONLY);
        dup2(devnull, STDOUT_FILENO);
        dup2(devnull, STDERR_FILENO);
        execlp("openbox", "openbox", "--sm-disable", static_cast<char*>(nullptr));
        _exit(127);
    }
    xcb_connection_t* c = xcb_connect(d.c_str(), nullptr);
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    for (int waited = 0; waited < kStartTimeoutMs && !ready; waited += 50) {
        // A window mapped before the work area is published may stay unmapped.
        ready = !atomProperty(c, screen->root, "_NET_SUPPORTING_WM_CHECK").empty()
                && !atomProperty(c, screen->root, "_NET_WORKAREA").empty();
        if (!ready)
            usleep(50 * 1000);
    }
    xcb_disconnect(c);
}

WindowManager::~WindowManager() { endChild(pid); }

bool mergeXResources(const QString& display, const QByteArray& resources)
{
    QProcess xrdb;
    xrdb.start("xrdb", {"-display", display, "-merge"});
    if (!xrdb.waitForStarted(kStartTimeoutMs))
        return false;
    xrdb.write(resources);
    xrdb.closeWriteChannel();
    return xrdb.waitForFinished(kStartTimeoutMs) && xrdb.exitStatus() == QProcess::NormalExit
           && xrdb.exitCode() == 0;
}

xcb_atom_t atomOf(xcb_connection_t* c, const char* name)
{
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        c, xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
    std::free(reply);
    return atom;
}

std::vector<xcb_window_t> allWindows(xcb_connection_t* c, xcb_window_t window)
{
    std::vector<xcb_window_t> found;
    xcb_query_tree_reply_t* tree = xcb_query_tree_reply(c, xcb_query_tree(c, window), nullptr);
    if (!tree)
        return found;
    const xcb_window_t* children = xcb_query_tree_children(tree);
    for (int i = 0; i < xcb_query_tree_children_length(tree); ++i) {
        found.push_back(children[i]);
        const auto below = allWindows(c, children[i]);
        found.insert(found.end(), below.begin(), below.end());
    }
    std::free(tree);
    return found;
}

std::vector<xcb_atom_t> atomProperty(xcb_connection_t* c, xcb_window_t window, const char* name)
{
    std::vector<xcb_atom_t> values;
    xcb_get_property_reply_t* prop = xcb_get_property_reply(
        c, xcb_get_property(c, 0, window, atomOf(c, name), XCB_GET_PROPERTY_TYPE_ANY, 0, 64), nullptr);
    if (prop && prop->format == 32) {
        const auto* v = static_cast<const xcb_atom_t*>(xcb_get_property_value(prop));
        values.assign(v, v + xcb_get_property_value_length(prop) / 4);
    }
    std::free(prop);
    return values;
}

QImage grabRoot(xcb_connection_t* c)
{
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    // The root's size now: RandR may have changed it since the connection began.
    xcb_get_geometry_reply_t* geometry = xcb_get_geometry_reply(c, xcb_get_geometry(c, screen->root), nullptr);
    if (!geometry)
        return QImage();
    const uint16_t w = geometry->width, h = geometry->height;
    std::free(geometry);
    xcb_get_image_reply_t* reply = xcb_get_image_reply(
        c, xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, screen->root, 0, 0, w, h, ~0u), nullptr);
    if (!reply)
        return QImage();
    QImage image(w, h, QImage::Format_RGB32);
    const uint8_t* data = xcb_get_image_data(reply);
    const int bpl = image.width() * 4;
    for (int y = 0; y < image.height(); ++y)
        std::memcpy(image.scanLine(y), data + y * bpl, bpl);
    std::free(reply);
    return image;
}

xcb_pixmap_t rootPixmapProperty(xcb_connection_t* c, const char* atomName)
{
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(
        c, xcb_intern_atom(c, 1, static_cast<uint16_t>(std::strlen(atomName)), atomName), nullptr);
    if (!atom)
        return XCB_NONE;
    const xcb_atom_t a = atom->atom;
    std::free(atom);
    if (a == XCB_ATOM_NONE)
        return XCB_NONE;
    xcb_get_property_reply_t* prop = xcb_get_property_reply(
        c, xcb_get_property(c, 0, screen->root, a, XCB_ATOM_PIXMAP, 0, 1), nullptr);
    xcb_pixmap_t pixmap = XCB_NONE;
    if (prop && xcb_get_property_value_length(prop) == 4)
        std::memcpy(&pixmap, xcb_get_property_value(prop), 4);
    std::free(prop);
    return pixmap;
}

bool drawableExists(xcb_connection_t* c, xcb_drawable_t drawable)
{
    xcb_generic_error_t* error = nullptr;
    xcb_get_geometry_reply_t* reply = xcb_get_geometry_reply(c, xcb_get_geometry(c, drawable), &error);
    const bool exists = reply != nullptr;
    std::free(reply);
    std::free(error);
    return exists;
}

} // namespace testsupport
