// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef VANDRI_RENDER_MARKEROVERLAY_H
#define VANDRI_RENDER_MARKEROVERLAY_H

#include "render/projection.h"

#include <QFont>
#include <QHash>
#include <QImage>
#include <QPixmap>
#include <QPoint>
#include <QRect>
#include <QString>

class Location;
class MarkerList;

/// The marker overlay: places of a marker list as rings with their names.
/// It keeps what it drew for each name, so that later frames only copy it.
/// Made and used where a QGuiApplication exists (it draws with fonts).
class MarkerOverlay
{
public:
    MarkerOverlay();

    /// Draws the places of `markers` that `projection` shows inside `frame`
    /// (32 bits per pixel), the one nearest the view centre last: each a ring
    /// centred on its pixel with the name to the right, both in the place's
    /// colour with a black outline.
    void draw(QImage& frame, const Projection& projection, const MarkerList& markers);
    /// Names in 12 points times `scale` (> 0; others are ignored).
    void setTextScale(double scale);
    /// The smallest frame rectangle that holds every pixel draw() sets for
    /// the place named `name` at pixel `centre`: its ring and name with their
    /// outline, before the frame's edges clip them.
    QRect area(const QString& name, QPoint centre);
    /// The font the names are drawn in (QFontInfo tells the one used).
    QFont nameFont() const;

private:
    /// A name's marker: the ring and the name in red with a black outline, on
    /// blue, and the part of it that is not blue (the pixels draw() copies).
    struct Composite {
        QImage image;
        QRect ink;   // in image coordinates
    };

    const Composite& composite(const QString& name);
    /// Where the top-left corner of a marker `composite` lands for a place at
    /// frame pixel `centre`.
    QPoint origin(const Composite& composite, QPoint centre) const;
    /// Draws `place` centred on frame pixel (x, y).
    void paint(QImage& frame, int x, int y, const Location& place);

    QPixmap ring;
    QHash<QString, Composite> composites;   // by name: the composite does not depend on the colour
    double textScale = 1.0;
};

#endif
