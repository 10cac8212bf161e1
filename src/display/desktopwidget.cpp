// SPDX-License-Identifier: GPL-2.0-or-later
#include "display/desktopwidget.h"

#include "common/softassert.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QImage>
#include <QPaintEvent>
#include <QPainter>
#include <QPixmap>
#include <QRectF>
#include <QScreen>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/shape.h>
#include <xcb/xcb.h>

namespace {

/// Gives `window` an empty input shape, so that pointer events go to the
/// window below it: for the desktop window, the root window.
void makeTransparentForInput(xcb_window_t window)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return;
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* c = x11 ? x11->connection() : nullptr;
    if (!c)
        return;
    xcb_shape_rectangles(c, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_INPUT, XCB_CLIP_ORDERING_UNSORTED, window, 0, 0, 0,
                         nullptr);
    xcb_flush(c);
}

} // namespace

DesktopWidget::DesktopWidget(QWidget* parent, const char* name)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnBottomHint)
{
    if (name)
        setObjectName(QString::fromLatin1(name));
    // Qt 6 has no desktop window type of its own any more; the window
    // manager learns it from _NET_WM_WINDOW_TYPE_DESKTOP, which Qt sets only
    // on a window that already has its native handle.
    winId();
    setAttribute(Qt::WA_X11NetWmWindowTypeDesktop);
    setAttribute(Qt::WA_OpaquePaintEvent);
    if (QScreen* screen = QGuiApplication::primaryScreen())
        setGeometry(screen->virtualGeometry());

    pixmap = QPixmap(sizePx());
    if (!pixmap.isNull())
        show();
}

DesktopWidget::~DesktopWidget() = default;

bool DesktopWidget::hasFrameBuffer() const { return !pixmap.isNull(); }

QSize DesktopWidget::sizePx() const
{
    const qreal ratio = devicePixelRatioF();
    return QSize(qRound(width() * ratio), qRound(height() * ratio));
}

void DesktopWidget::updateDisplay(QImage* image)
{
    if (!VANDRI_CHECK(image != NULL, "desktopwidget"))
        return;
    pixmap.convertFromImage(*image);
    imageLoaded = true;
    update();
}

void DesktopWidget::paintEvent(QPaintEvent* event)
{
    if (!imageLoaded)
        return;
    // The painter works in logical pixels; a pixmap of the same device
    // pixel ratio, drawn from the exposed rectangle in device pixels, lands
    // one frame pixel on one device pixel.
    const qreal ratio = devicePixelRatioF();
    pixmap.setDevicePixelRatio(ratio);
    QPainter painter(this);
    for (const QRect& r : event->region()) {
        const QRectF source(r.x() * ratio, r.y() * ratio, r.width() * ratio, r.height() * ratio);
        painter.drawPixmap(QRectF(r), pixmap, source);
    }
}

void DesktopWidget::closeEvent(QCloseEvent* event) { event->ignore(); }

bool DesktopWidget::nativeEvent(const QByteArray& eventType, void* message, qintptr* result)
{
    // The window manager copies the client's input shape to its frame only
    // when the shape changes while the client is mapped: a shape set before
    // mapping leaves the frame taking the clicks. So it is set anew on
    // every map, and whenever the window moves into a new frame.
    if (eventType == "xcb_generic_event_t") {
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        const uint8_t type = event->response_type & ~0x80;
        if (type == XCB_MAP_NOTIFY || type == XCB_REPARENT_NOTIFY)
            makeTransparentForInput(static_cast<xcb_window_t>(winId()));
    }
    return QWidget::nativeEvent(eventType, message, result);
}
