// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef VANDRI_RENDER_LABEL_H
#define VANDRI_RENDER_LABEL_H

#include <QImage>
#include <QString>

namespace render {

/// The label's three lines: the local date, time and zone at `time` (seconds
/// since 1970-01-01 UTC), the view position and the sub-solar point (degrees,
/// north and east positive).
QString labelText(unsigned long time, double viewLatDeg, double viewLonDeg, double sunLatDeg,
                  double sunLonDeg);

/// Draws `text` into `frame` over a box that darkens the frame below it. The
/// offsets x, y are pixels from the left / top edge when positive, else from
/// the right / bottom edge. The text is 12 points times `textScale`.
void drawLabel(QImage& frame, const QString& text, int x, int y, double textScale = 1.0);

} // namespace render

#endif
