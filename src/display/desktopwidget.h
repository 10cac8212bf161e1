// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef VANDRI_DISPLAY_DESKTOPWIDGET_H
#define VANDRI_DISPLAY_DESKTOPWIDGET_H

#include <QPixmap>
#include <QSize>
#include <QWidget>

class QImage;

/// A window that stands for the desktop (-kde): on X11 a frameless window of
/// the desktop type (_NET_WM_WINDOW_TYPE_DESKTOP) covering the whole desktop,
/// below all other windows. It keeps the latest frame as a pixmap and paints
/// exposed areas from it, so the globe comes back whenever the desktop is
/// repainted. Clicks pass through it to the root window (the window
/// manager's desktop menu still opens), and the window manager cannot close
/// it: only the program ends it.
class DesktopWidget : public QWidget
{
public:
    /// Creates the window at the size of the desktop (reported by size()
    /// and sizePx() right away) and shows it, unless the pixmap that keeps
    /// the frame cannot be made (see hasFrameBuffer()).
    DesktopWidget(QWidget* parent, const char* name);
    ~DesktopWidget() override;

    /// Whether the pixmap for the frames could be made; without it the
    /// window is not shown.
    bool hasFrameBuffer() const;

    /// The window's size in device pixels, the size to render frames at
    /// (larger than size() on a scaled, high-density screen).
    QSize sizePx() const;

    /// Shows a new frame, in device pixels: pixel (x, y) of the image goes
    /// to device pixel (x, y) of the window. The caller keeps the image. The
    /// whole window is repainted later, from the event loop.
    void updateDisplay(QImage* image);

protected:
    /// Copies the exposed rectangle from the same place of the latest frame,
    /// one frame pixel per device pixel.
    void paintEvent(QPaintEvent* event) override;
    /// Ignores close requests from the window manager.
    void closeEvent(QCloseEvent* event) override;
    /// Makes the window transparent for input whenever it has been mapped.
    bool nativeEvent(const QByteArray& eventType, void* message, qintptr* result) override;

private:
    QPixmap pixmap;
    bool imageLoaded = false;
};

#endif
