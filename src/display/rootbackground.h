#ifndef VANDRI_DISPLAY_ROOTBACKGROUND_H
#define VANDRI_DISPLAY_ROOTBACKGROUND_H

#include <QByteArray>
#include <QImage>

/// Makes an image the background of the X root window.
///
/// Each call uploads the image into a new pixmap of the root window's depth on
/// a connection of its own whose resources outlive it (close-down mode
/// RetainPermanent), sets it as the root background, clears the root so the
/// desktop shows it, and names it in _XROOTPMAP_ID and ESETROOT_PMAP_ID for
/// compositing managers and pseudo-transparent terminals. The pixmap left by
/// the previous setter (our previous frame, or another program's) is freed
/// with KillClient, so nothing accumulates and the last background stays after
/// the program has ended.
class RootBackground
{
public:
    /// Uses the X display of the running Qt application (platform "xcb").
    RootBackground();

    /// Shows `image` on the root window. Returns false, after reporting the
    /// reason once on standard error, when there is no X display or the root
    /// window's pixel format is not supported.
    bool show(const QImage& image);

private:
    bool fail(const char* reason);

    QByteArray displayName;
    bool available = false;
    bool reported = false;
};

#endif
