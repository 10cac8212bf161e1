// SPDX-License-Identifier: GPL-2.0-or-later
#include "app/screenlayout.h"

#include <QScreen>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

/// A logical rectangle in device pixels: both corners scaled, so that
/// neighbouring screens stay neighbours.
QRect toDevicePixels(const QRect& logical, double ratio)
{
    const auto scaled = [ratio](int v) { return static_cast<int>(std::lround(v * ratio)); };
    const QPoint topLeft(scaled(logical.left()), scaled(logical.top()));
    const QPoint end(scaled(logical.left() + logical.width()), scaled(logical.top() + logical.height()));
    return QRect(topLeft, end - QPoint(1, 1));
}

/// a + b, held within the range of int.
int saturatedSum(int a, int b)
{
    constexpr long long kMin = std::numeric_limits<int>::min(), kMax = std::numeric_limits<int>::max();
    return static_cast<int>(std::clamp(static_cast<long long>(a) + b, kMin, kMax));
}

/// The pixel a frame of `r`'s size centres its globe on (halves truncated).
QPoint globeCentre(const QRect& r) { return {r.left() + r.width() / 2, r.top() + r.height() / 2}; }

/// The part of `desktop` that no panel of `areas` covers along the desktop's
/// outer edges: a panel at the bottom of one of two screens side by side
/// takes its rows from both, as the globe spans them. Panels along an edge
/// between two screens lie inside the desktop and are left alone.
QRect spannedWorkArea(const QRect& desktop, const std::vector<ScreenArea>& areas)
{
    QRect free = desktop;
    for (const ScreenArea& a : areas) {
        const QRect& s = a.rectPx;
        const QRect& f = a.availablePx;
        if (s.top() == desktop.top())
            free.setTop(std::max(free.top(), f.top()));
        if (s.bottom() == desktop.bottom())
            free.setBottom(std::min(free.bottom(), f.bottom()));
        if (s.left() == desktop.left())
            free.setLeft(std::max(free.left(), f.left()));
        if (s.right() == desktop.right())
            free.setRight(std::min(free.right(), f.right()));
    }
    return free.isEmpty() ? desktop : free;
}

} // namespace

// The globe's centre moves from the screen's centre to the free part's; the
// label's offsets keep their signs, so they still select the edge they count
// from.
RenderOptions ScreenArea::renderOptions(const RenderOptions& user) const
{
    const QRect& free = availablePx;
    const QPoint moved = globeCentre(free) - globeCentre(rectPx);
    const QPoint fromLeftTop = free.topLeft() - rectPx.topLeft();
    const QPoint fromRightBottom = free.bottomRight() - rectPx.bottomRight();
    RenderOptions options = user;
    options.globeAreaPx = free.size();
    options.shiftXPx = saturatedSum(user.shiftXPx, moved.x());
    options.shiftYPx = saturatedSum(user.shiftYPx, moved.y());
    options.labelXPx = saturatedSum(user.labelXPx, user.labelXPx > 0 ? fromLeftTop.x() : fromRightBottom.x());
    options.labelYPx = saturatedSum(user.labelYPx, user.labelYPx > 0 ? fromLeftTop.y() : fromRightBottom.y());
    options.textScale = devicePixelRatio;
    return options;
}

ScreenLayout ScreenLayout::single(const QSize& sizePx)
{
    ScreenLayout layout;
    layout.desktopSize = sizePx;
    layout.screenAreas.push_back({QString(), QRect(QPoint(0, 0), sizePx), QRect(QPoint(0, 0), sizePx)});
    return layout;
}

ScreenLayout ScreenLayout::fromScreens(const std::vector<Screen>& screens, bool span)
{
    std::vector<ScreenArea> areas;
    QRect desktop;
    for (const Screen& s : screens) {
        const QRect rect = toDevicePixels(s.geometry, s.devicePixelRatio);
        if (rect.isEmpty())
            continue;
        // A work area outside the screen (or none) leaves the whole screen.
        QRect available = toDevicePixels(s.available, s.devicePixelRatio).intersected(rect);
        if (available.isEmpty())
            available = rect;
        areas.push_back({s.name, rect, available, s.devicePixelRatio});
        desktop = desktop.united(rect);
    }
    ScreenLayout layout;
    if (areas.empty())
        return layout;
    if (span) {
        layout = single(desktop.size());
        ScreenArea& spanned = layout.screenAreas.front();
        spanned.availablePx = spannedWorkArea(desktop, areas).translated(-desktop.topLeft());
        for (const ScreenArea& area : areas)
            spanned.devicePixelRatio = std::max(spanned.devicePixelRatio, area.devicePixelRatio);
        return layout;
    }
    layout.desktopSize = desktop.size();
    for (ScreenArea& area : areas) {
        area.rectPx.translate(-desktop.topLeft());
        area.availablePx.translate(-desktop.topLeft());
        layout.screenAreas.push_back(area);
    }
    return layout;
}

ScreenLayout ScreenLayout::fromScreens(const QList<QScreen*>& screens, bool span)
{
    std::vector<Screen> described;
    for (const QScreen* screen : screens)
        described.push_back({screen->name(), screen->geometry(), screen->availableGeometry(),
                             screen->devicePixelRatio()});
    return fromScreens(described, span);
}
