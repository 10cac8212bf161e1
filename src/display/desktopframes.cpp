// SPDX-License-Identifier: GPL-2.0-or-later
#include "display/desktopframes.h"

#include <cstring>

namespace {
constexpr QRgb kNoScreen = 0xFF000000;   // opaque black between screens
}

// Rows are copied as they are, so every screen's pixels reach the picture
// unchanged (a painter would blend by alpha).
QImage DesktopFrames::composed() const
{
    // One screen covering the desktop: its frame is the picture, shared.
    if (screens.size() == 1 && screens.front().rectPx == QRect(QPoint(0, 0), desktopSizePx))
        return screens.front().image;
    QImage picture(desktopSizePx, QImage::Format_ARGB32);
    if (picture.isNull())
        return picture;
    picture.fill(kNoScreen);
    const QRect desktop = picture.rect();
    for (const ScreenFrame& screen : screens) {
        const QImage frame = screen.image.convertToFormat(QImage::Format_ARGB32);
        const QRect area = QRect(screen.rectPx.topLeft(), frame.size()).intersected(screen.rectPx).intersected(desktop);
        for (int y = area.top(); y <= area.bottom(); ++y) {
            const uchar* from = frame.constScanLine(y - screen.rectPx.top())
                                + static_cast<size_t>(area.left() - screen.rectPx.left()) * sizeof(QRgb);
            std::memcpy(picture.scanLine(y) + static_cast<size_t>(area.left()) * sizeof(QRgb), from,
                        static_cast<size_t>(area.width()) * sizeof(QRgb));
        }
    }
    return picture;
}
