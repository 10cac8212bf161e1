// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef VANDRI_DISPLAY_ROOTBACKGROUND_H
#define VANDRI_DISPLAY_ROOTBACKGROUND_H

#include "display/failurereport.h"

#include <QByteArray>
#include <QImage>

#include <cstddef>
#include <cstdint>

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
    /// How a frame travels to the X server.
    enum class Upload { Auto, PutImage };

    /// Uses the X display of the running Qt application (platform "xcb").
    /// Auto uploads through shared memory (MIT-SHM) when the server offers
    /// it and falls back to PutImage requests in bands of rows otherwise.
    explicit RootBackground(Upload upload = Upload::Auto);
    ~RootBackground();
    RootBackground(const RootBackground&) = delete;
    RootBackground& operator=(const RootBackground&) = delete;



    /// Shows `image` on the root window. Returns false, after reporting the
    /// reason once on standard error, when there is no X display or the root
    /// window's pixel format is not supported.
    bool show(const QImage& image);

private:
    /// A System V shared-memory segment attached to the server, kept from
    /// frame to frame, with a GC of the root's depth.
    struct SharedSegment {
        uint32_t segment = 0;
        uint32_t gc = 0;
        void* memory = nullptr;
        size_t size = 0;
        uint8_t depth = 0;
    };

    bool fail(const char* reason);
    bool putImageShared(uint32_t pixmap, const QImage& data, uint8_t depth);
    bool attachShared(size_t size, uint8_t depth);
    void releaseShared();

    QByteArray displayName;
    Upload upload;
    SharedSegment shm;
    struct xcb_connection_t* qtConnection = nullptr;   // the toolkit's, for the shared segment
    bool available = false;
    FailureReport report;
};

#endif
