// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef VANDRI_DISPLAY_ROOTBACKGROUND_H
#define VANDRI_DISPLAY_ROOTBACKGROUND_H

#include "display/failurereport.h"

#include <QByteArray>
#include <QImage>
#include <QSize>

#include <cstddef>
#include <cstdint>
#include <memory>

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

    /// Memory for frames of `size` pixels that show() uploads without
    /// copying them: a shared-memory segment the X server reads from, as a
    /// Format_ARGB32 image whose memory lives as long as the image or a
    /// copy of it does (beyond this object too). One at a time: a null
    /// image while the memory handed out last is still held, and where
    /// frames go by PutImage requests (Upload::PutImage, no MIT-SHM, no X
    /// display).
    QImage frameMemory(const QSize& size);

private:
    /// This process's mapping of a System V shared-memory segment, detached
    /// when the last holder lets go of it.
    struct Mapping;
    /// A segment the server has attached, on the toolkit's connection.
    struct SharedSegment {
        uint32_t segment = 0;   // the server's id; 0: none
        size_t size = 0;
    };

    bool fail(const char* reason);
    bool sharedMemoryOffered() const;
    bool putImageShared(uint32_t pixmap, const QImage& data, uint8_t depth);
    void makeGc(uint8_t depth);
    bool attachOwn(size_t size);
    void releaseOwn();
    void releaseLent();

    QByteArray displayName;
    Upload upload;
    SharedSegment own;                     // what frames from elsewhere are copied into
    std::shared_ptr<Mapping> ownMapping;
    SharedSegment lent;                    // what frameMemory() handed out last
    std::weak_ptr<Mapping> lentMapping;    // held by the image handed out
    uint32_t gc = 0;                       // for the shared uploads, of depth gcDepth
    uint8_t gcDepth = 0;
    struct xcb_connection_t* qtConnection = nullptr;   // the toolkit's, for the shared segment
    bool available = false;
    FailureReport report;
};

#endif
