// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef VANDRI_APP_SCREENLAYOUT_H
#define VANDRI_APP_SCREENLAYOUT_H

#include "render/renderoptions.h"

#include <QList>
#include <QRect>
#include <QSize>
#include <QString>

#include <vector>

class QScreen;

/// One area the globe is drawn for: a screen, or the whole desktop.
struct ScreenArea {
    QString name;        ///< the toolkit's screen name; empty for the whole desktop
    QRect rectPx;        ///< the area on the desktop, device pixels, origin top left
    QRect availablePx;   ///< the part panels leave free (the work area), device pixels
    double devicePixelRatio = 1.0;   ///< device pixels per logical pixel

    /// The user's options for this area's frame: the globe fitted into the
    /// free part at the user's zoom and centred there (the user's shift
    /// counts from that centre), the label counted from the free part's
    /// edges, text at the area's density. Without panels: `user`, with the
    /// text scale.
    RenderOptions renderOptions(const RenderOptions& user) const;

    bool operator==(const ScreenArea& o) const
    {
        return name == o.name && rectPx == o.rectPx && availablePx == o.availablePx
               && devicePixelRatio == o.devicePixelRatio;
    }
};

/// The areas the frames of one tick are drawn for, in device pixels: one per
/// screen, or a single one covering the desktop (-span, -size).
class ScreenLayout
{
public:
    /// What the toolkit says of one screen: logical geometry and its ratio
    /// to device pixels.
    struct Screen {
        QString name;
        QRect geometry;
        QRect available;
        double devicePixelRatio = 1.0;
    };

    /// One area of `sizePx` with no panels.
    static ScreenLayout single(const QSize& sizePx);
    /// The layout of `screens`: one area each, or with `span` one covering
    /// them all, whose work area is the desktop less the panels along its
    /// outer edges. Screens of no size are left out; the desktop's origin is
    /// the top left of all screens.
    static ScreenLayout fromScreens(const std::vector<Screen>& screens, bool span);
    /// The same for the toolkit's screens.
    static ScreenLayout fromScreens(const QList<QScreen*>& screens, bool span);

    const std::vector<ScreenArea>& areas() const { return screenAreas; }
    QSize desktopSizePx() const { return desktopSize; }
    bool isEmpty() const { return screenAreas.empty(); }
    bool operator==(const ScreenLayout& o) const
    {
        return desktopSize == o.desktopSize && screenAreas == o.screenAreas;
    }
    bool operator!=(const ScreenLayout& o) const { return !(*this == o); }

private:
    QSize desktopSize;
    std::vector<ScreenArea> screenAreas;
};

#endif
