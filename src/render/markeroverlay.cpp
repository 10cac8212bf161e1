// SPDX-License-Identifier: GPL-2.0-or-later
// The marker overlay: places of the marker list as rings with their names.
#include "render/markeroverlay.h"

#include "common/softassert.h"
#include "markers/location.h"
#include "markers/markerlist.h"
#include "render/renderer_constants.h"
#include "render/textfont.h"

#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <QPixmap>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <new>
#include <optional>
#include <vector>

using namespace render;

namespace {

// The ring: red with a black outline inside and outside.
const char* const kRingXpm[] = {
    "7 7 3 1",
    " \tc None",
    ".\tc #000000",
    "+\tc #FF0000",
    "  ...  ",
    " .+++. ",
    ".+...+.",
    ".+. .+.",
    ".+...+.",
    " .+++. ",
    "  ...  ",
};

constexpr int kCompositeTextGap = 5;   // ring-to-text gap plus the outline on both sides
constexpr int kCompositeTextMargin = 3; // the outline above and below, plus one
constexpr QRgb kCompositeBackground = 0xFF0000FF;  // blue: never copied
constexpr QRgb kCompositeText = 0xFFFF0000;        // red: takes the place's colour

/// A place of the marker list where the current frame shows it.
struct PlacedMarker {
    const Location* place;
    double facing;   // SurfacePixel::facing: the drawing order
    int x, y;        // image pixel, pixels
};

/// Whether a composite pixel is drawn: the outline (black) and the ring and
/// name (red, in the place's colour); the background is not.
bool drawn(QRgb compositePixel)
{
    const QRgb c = compositePixel & RGB_MASK;
    return c == 0 || c == (kCompositeText & RGB_MASK);
}

/// The smallest rectangle of `composite` that holds every pixel drawn;
/// empty when there is none.
QRect inkOf(const QImage& composite)
{
    QRect ink;
    for (int y = 0; y < composite.height(); ++y) {
        const QRgb* row = reinterpret_cast<const QRgb*>(composite.constScanLine(y));
        for (int x = 0; x < composite.width(); ++x)
            if (drawn(row[x]))
                ink |= QRect(x, y, 1, 1);
    }
    return ink;
}

/// Makes room for n entries; false when memory runs out.
template <typename T>
bool tryReserve(std::vector<T>* entries, int n)
{
    try {
        entries->reserve(static_cast<std::size_t>(n));
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

} // namespace

MarkerOverlay::MarkerOverlay() : ring(kRingXpm) {}

void MarkerOverlay::draw(QImage& frame, const Projection& projection, const MarkerList& markers)
{
    std::vector<PlacedMarker> placed;
    if (!VANDRI_CHECK(tryReserve(&placed, markers.count()), "renderer"))
        return;

    for (const Location* place : markers) {
        projection.forEachPixel(toRadians(place->getLatitude()), toRadians(place->getLongitude()),
                                [&](const SurfacePixel& p) { placed.push_back({place, p.facing, p.x, p.y}); });
    }

    // Ascending facing, the place nearest the view centre painted last; stable,
    // so that places of equal depth keep their list order.
    std::stable_sort(placed.begin(), placed.end(),
                     [](const PlacedMarker& a, const PlacedMarker& b) { return a.facing < b.facing; });
    for (const PlacedMarker& m : placed)
        paint(frame, m.x, m.y, *m.place);
}

void MarkerOverlay::setTextScale(double scale)
{
    if (!(scale > 0) || !std::isfinite(scale) || scale == textScale)
        return;
    textScale = scale;
    composites.clear();
}

// The marker composite of a name: the ring at the left, the name in red with
// a black outline, on blue. It depends only on the name, so it is drawn once.
const MarkerOverlay::Composite& MarkerOverlay::composite(const QString& name)
{
    auto it = composites.constFind(name);
    if (it != composites.constEnd())
        return *it;

    const QFont font = nameFont();
    const QRect T = QFontMetrics(font).boundingRect(name);
    const int mw = ring.width();
    const int mh = ring.height();
    const int cw = mw + (T.right() - T.left()) + kCompositeTextGap;
    const int ch = std::max(mh, (T.bottom() - T.top()) + kCompositeTextMargin);

    QPixmap composite(cw, ch);
    composite.fill(QColor::fromRgb(kCompositeBackground));
    {
        QPainter p(&composite);
        p.setFont(font);
        const int bx = mw + 3 - T.left();
        const int by = 1 - T.top();
        p.setPen(Qt::black);
        p.drawText(QPoint(bx - 1, by), name);
        p.drawText(QPoint(bx, by - 1), name);
        p.drawText(QPoint(bx, by + 1), name);
        p.drawText(QPoint(bx + 1, by), name);
        p.setPen(QColor::fromRgb(kCompositeText));
        p.drawText(QPoint(bx, by), name);
        p.drawPixmap(0, (ch - mh) / 2, ring);
    }
    const QImage image = composite.toImage().convertToFormat(QImage::Format_RGB32);
    return *composites.insert(name, Composite{image, inkOf(image)});
}

// The ring's centre column sits on the pixel, and the composite's middle row.
QPoint MarkerOverlay::origin(const Composite& composite, QPoint centre) const
{
    return centre - QPoint(ring.width() / 2, composite.image.height() / 2);
}

QFont MarkerOverlay::nameFont() const { return textFont(textScale); }

QRect MarkerOverlay::area(const QString& name, QPoint centre)
{
    const Composite& c = composite(name);
    return c.ink.translated(origin(c, centre));
}

void MarkerOverlay::paint(QImage& frame, int x, int y, const Location& place)
{
    const Composite& marker = composite(place.getName());
    const QPoint topLeft = origin(marker, QPoint(x, y));
    const int left = topLeft.x();
    const int top = topLeft.y();
    const QRect area = marker.ink.translated(topLeft).intersected(frame.rect());
    if (area.isEmpty())
        return;
    const QRgb colour = kOpaqueBlack | (place.getColor().argb() & RGB_MASK);
    for (int iy = area.top(); iy <= area.bottom(); ++iy) {
        const QRgb* src = reinterpret_cast<const QRgb*>(marker.image.constScanLine(iy - top));
        QRgb* dst = reinterpret_cast<QRgb*>(frame.scanLine(iy));
        for (int ix = area.left(); ix <= area.right(); ++ix) {
            const QRgb c = src[ix - left];
            if (drawn(c))
                dst[ix] = (c & RGB_MASK) == 0 ? 0 : colour;
        }
    }
}
