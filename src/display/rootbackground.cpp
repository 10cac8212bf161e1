// SPDX-License-Identifier: GPL-2.0-or-later
#include "display/rootbackground.h"

#include <QGuiApplication>

#include <X11/Xlib.h>
#include <xcb/shm.h>
#include <xcb/xcb.h>

#include <sys/ipc.h>
#include <sys/mman.h>
#include <sys/shm.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr int kPutImageHeaderBytes = 24;   // fixed part of a PutImage request

xcb_screen_t* screenOf(xcb_connection_t* c, int number)
{
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c));
    for (; it.rem; --number, xcb_screen_next(&it))
        if (number == 0)
            return it.data;
    return nullptr;
}

const xcb_format_t* formatOf(xcb_connection_t* c, uint8_t depth)
{
    const xcb_setup_t* setup = xcb_get_setup(c);
    xcb_format_iterator_t it = xcb_setup_pixmap_formats_iterator(setup);
    for (; it.rem; xcb_format_next(&it))
        if (it.data->depth == depth)
            return it.data;
    return nullptr;
}

xcb_atom_t internAtom(xcb_connection_t* c, const char* name)
{
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        c, xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
    std::free(reply);
    return atom;
}

/// The pixmap named by a root property, or XCB_NONE.
xcb_pixmap_t readPixmapProperty(xcb_connection_t* c, xcb_window_t root, xcb_atom_t atom)
{
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        c, xcb_get_property(c, 0, root, atom, XCB_ATOM_PIXMAP, 0, 1), nullptr);
    xcb_pixmap_t pixmap = XCB_NONE;
    if (reply && reply->type == XCB_ATOM_PIXMAP && reply->format == 32
        && xcb_get_property_value_length(reply) == 4)
        std::memcpy(&pixmap, xcb_get_property_value(reply), 4);
    std::free(reply);
    return pixmap;
}

/// The frame in the server's layout for `depth`: 32-bit words for depths 24
/// and 32, 16-bit RGB565 for depth 16, each row padded to 32 bits. Returns a
/// null image for depths this program does not draw on.
QImage serverLayout(const QImage& image, uint8_t depth, const xcb_format_t* format)
{
    if (!format || format->scanline_pad != 32)
        return QImage();
    if ((depth == 24 || depth == 32) && format->bits_per_pixel == 32)
        return image.format() == QImage::Format_RGB32 || image.format() == QImage::Format_ARGB32
                   ? image
                   : image.convertToFormat(QImage::Format_RGB32);
    if (depth == 16 && format->bits_per_pixel == 16)
        return image.convertToFormat(QImage::Format_RGB16);
    return QImage();
}

/// Makes the pages of `size` bytes at `memory` (a new shared segment, all
/// zeros) present at once, on this thread: the threads that trace a frame
/// drawn there would otherwise fault them in, and faults on one shared
/// segment from many threads at a time wait for each other (about 140 ms of
/// CPU for 33 MB on 15 threads, against some 20 ms on one).
void makePresent(void* memory, size_t size)
{
#ifdef MADV_POPULATE_WRITE
    if (madvise(memory, size, MADV_POPULATE_WRITE) == 0)
        return;
#endif
    std::memset(memory, 0, size);
}

/// Uploads `data` into `pixmap` in bands of rows that fit one request.
void putImageInBands(xcb_connection_t* c, xcb_pixmap_t pixmap, xcb_gcontext_t gc,
                     const QImage& data, uint8_t depth)
{
    const uint64_t maxBytes = uint64_t(xcb_get_maximum_request_length(c)) * 4;
    const int bpl = static_cast<int>(data.bytesPerLine());
    const int rowsPerBand = std::max<int>(1, static_cast<int>((maxBytes - kPutImageHeaderBytes) / bpl));
    for (int y = 0; y < data.height(); y += rowsPerBand) {
        const int rows = std::min(rowsPerBand, data.height() - y);
        xcb_put_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, pixmap, gc,
                      static_cast<uint16_t>(data.width()), static_cast<uint16_t>(rows), 0,
                      static_cast<int16_t>(y), 0, depth, static_cast<uint32_t>(bpl) * rows,
                      data.constScanLine(y));
    }
}

} // namespace

struct RootBackground::Mapping {
    explicit Mapping(void* memory) : memory(memory) {}
    ~Mapping() { shmdt(memory); }
    Mapping(const Mapping&) = delete;
    Mapping& operator=(const Mapping&) = delete;
    void* const memory;
};

bool RootBackground::sharedMemoryOffered() const
{
    if (!qtConnection || upload != Upload::Auto)
        return false;
    const xcb_query_extension_reply_t* ext = xcb_get_extension_data(qtConnection, &xcb_shm_id);
    return ext && ext->present;
}

// The segments are attached on the toolkit's own connection, which lives as
// long as the program: the server maps a segment once, and every frame is at
// most one copy into it and one request. A frame drawn in the memory
// frameMemory() handed out is not copied at all. The pixmap itself belongs
// to the retained connection of the frame; any client may draw into it.
bool RootBackground::putImageShared(xcb_pixmap_t pixmap, const QImage& data, uint8_t depth)
{
    if (!sharedMemoryOffered())
        return false;
    makeGc(depth);
    const size_t size = static_cast<size_t>(data.sizeInBytes());
    xcb_shm_seg_t segment = 0;
    const std::shared_ptr<Mapping> drawnIn = lentMapping.lock();
    if (!drawnIn)
        releaseLent();   // let go of by all who held it: the server need not keep it
    if (drawnIn && drawnIn->memory == data.constBits() && lent.size >= size) {
        segment = lent.segment;
    } else {
        if (!ownMapping || own.size < size) {
            releaseOwn();
            if (!attachOwn(size))
                return false;
        }
        std::memcpy(ownMapping->memory, data.constBits(), size);
        segment = own.segment;
    }
    const auto w = static_cast<uint16_t>(data.width()), h = static_cast<uint16_t>(data.height());
    xcb_generic_error_t* error = xcb_request_check(
        qtConnection, xcb_shm_put_image_checked(qtConnection, pixmap, gc, w, h, 0, 0, w, h, 0, 0, depth,
                                                XCB_IMAGE_FORMAT_Z_PIXMAP, 0, segment, 0));
    const bool ok = error == nullptr;
    std::free(error);
    return ok;
}

// A pixmap of the depth to create the GC with: GCs serve every drawable of
// their depth and screen.
void RootBackground::makeGc(uint8_t depth)
{
    if (gc != 0 && gcDepth == depth)
        return;
    if (gc != 0)
        xcb_free_gc(qtConnection, gc);
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(qtConnection)).data;
    const xcb_pixmap_t scratch = xcb_generate_id(qtConnection);
    xcb_create_pixmap(qtConnection, depth, scratch, screen->root, 1, 1);
    gc = xcb_generate_id(qtConnection);
    xcb_create_gc(qtConnection, gc, scratch, 0, nullptr);
    xcb_free_pixmap(qtConnection, scratch);
    gcDepth = depth;
}

bool RootBackground::attachOwn(size_t size)
{
    const int id = shmget(IPC_PRIVATE, size, IPC_CREAT | 0600);
    if (id < 0)
        return false;
    void* memory = shmat(id, nullptr, 0);
    if (memory == reinterpret_cast<void*>(-1)) {
        shmctl(id, IPC_RMID, nullptr);
        return false;
    }
    auto mapping = std::make_shared<Mapping>(memory);
    makePresent(memory, size);
    const xcb_shm_seg_t segment = xcb_generate_id(qtConnection);
    xcb_generic_error_t* error =
        xcb_request_check(qtConnection, xcb_shm_attach_checked(qtConnection, segment, static_cast<uint32_t>(id), 1));
    shmctl(id, IPC_RMID, nullptr);   // gone once both sides have detached
    if (error) {
        std::free(error);
        return false;
    }
    own = {segment, size};
    ownMapping = std::move(mapping);
    return true;
}

void RootBackground::releaseOwn()
{
    if (own.segment == 0)
        return;
    xcb_shm_detach(qtConnection, own.segment);
    xcb_flush(qtConnection);
    own = SharedSegment();
    ownMapping.reset();
}

// The server's side only: the memory is the image's, for as long as it is held.
void RootBackground::releaseLent()
{
    if (lent.segment == 0)
        return;
    xcb_shm_detach(qtConnection, lent.segment);
    xcb_flush(qtConnection);
    lent = SharedSegment();
    lentMapping.reset();
}

// The segment handed out is the one frames were copied into so far: its
// pages are the process's already. The image's cleanup lets go of the
// mapping it was given.
QImage RootBackground::frameMemory(const QSize& size)
{
    if (!available || !sharedMemoryOffered() || size.isEmpty() || size.width() > 0xFFFF || size.height() > 0xFFFF
        || !lentMapping.expired())
        return QImage();
    releaseLent();
    const size_t bytes = static_cast<size_t>(size.width()) * static_cast<size_t>(size.height()) * sizeof(QRgb);
    if (!ownMapping || own.size < bytes) {
        releaseOwn();
        if (!attachOwn(bytes))
            return QImage();
    }
    auto holder = std::make_unique<std::shared_ptr<Mapping>>(ownMapping);
    QImage image(static_cast<uchar*>(ownMapping->memory), size.width(), size.height(),
                 static_cast<qsizetype>(size.width()) * static_cast<qsizetype>(sizeof(QRgb)), QImage::Format_ARGB32,
                 [](void* mapping) { delete static_cast<std::shared_ptr<Mapping>*>(mapping); }, holder.get());
    if (image.isNull())
        return image;
    holder.release();   // the image owns it, and deletes it in its cleanup function
    lent = own;
    lentMapping = ownMapping;
    own = SharedSegment();
    ownMapping.reset();
    return image;
}

RootBackground::RootBackground(Upload upload) : upload(upload)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return;
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11 || !x11->display())
        return;
    displayName = DisplayString(x11->display());
    qtConnection = x11->connection();
    available = true;
}

RootBackground::~RootBackground()
{
    releaseOwn();
    releaseLent();
    if (gc != 0) {
        xcb_free_gc(qtConnection, gc);
        xcb_flush(qtConnection);
    }
}

bool RootBackground::fail(const char* reason)
{
    return report.fail(QString::fromLatin1(reason));
}

bool RootBackground::show(const QImage& image)
{
    if (!available)
        return fail("no X11 display");
    if (image.width() > 0xFFFF || image.height() > 0xFFFF || image.isNull())
        return fail("image size not supported by X11");

    int screenNumber = 0;
    xcb_connection_t* c = xcb_connect(displayName.constData(), &screenNumber);
    if (xcb_connection_has_error(c)) {
        xcb_disconnect(c);
        return fail("cannot connect to the X display");
    }
    xcb_screen_t* screen = screenOf(c, screenNumber);
    const uint8_t depth = screen ? screen->root_depth : 0;
    QImage data = screen ? serverLayout(image, depth, formatOf(c, depth)) : QImage();
    if (data.isNull() || xcb_get_setup(c)->image_byte_order != XCB_IMAGE_ORDER_LSB_FIRST) {
        xcb_disconnect(c);
        return fail("the root window's pixel format is not supported");
    }

    const xcb_window_t root = screen->root;
    const xcb_pixmap_t pixmap = xcb_generate_id(c);
    xcb_create_pixmap(c, depth, pixmap, root, static_cast<uint16_t>(data.width()),
                      static_cast<uint16_t>(data.height()));
    const xcb_gcontext_t gc = xcb_generate_id(c);
    xcb_create_gc(c, gc, pixmap, 0, nullptr);
    bool shared = false;
    if (upload == Upload::Auto) {
        // The pixmap must exist before the other connection draws into it.
        std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
        shared = putImageShared(pixmap, data, depth);
    }
    if (!shared)
        putImageInBands(c, pixmap, gc, data, depth);
    xcb_free_gc(c, gc);

    const xcb_atom_t rootPmap = internAtom(c, "_XROOTPMAP_ID");
    const xcb_atom_t esetroot = internAtom(c, "ESETROOT_PMAP_ID");
    const xcb_pixmap_t previous = readPixmapProperty(c, root, esetroot);
    const bool previousIsRetained =
        previous != XCB_NONE && previous == readPixmapProperty(c, root, rootPmap);

    xcb_change_window_attributes(c, root, XCB_CW_BACK_PIXMAP, &pixmap);
    xcb_clear_area(c, 0, root, 0, 0, 0, 0);
    for (xcb_atom_t atom : {rootPmap, esetroot})
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, root, atom, XCB_ATOM_PIXMAP, 32, 1, &pixmap);
    // The previous background's pixmap lives on in a retained client of its
    // own; killing that client frees it (the root keeps what it shows).
    if (previousIsRetained)
        xcb_kill_client(c, previous);

    xcb_set_close_down_mode(c, XCB_CLOSE_DOWN_RETAIN_PERMANENT);
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));   // round trip
    const bool ok = !xcb_connection_has_error(c);
    xcb_disconnect(c);
    return ok ? true : fail("the X server refused the background");
}
