// SPDX-License-Identifier: GPL-2.0-or-later
// The information label: local date and time, view and sun position.
#include "render/label.h"

#include "render/renderer_constants.h"
#include "render/textfont.h"

#include <QDateTime>
#include <QFont>
#include <QFontMetrics>
#include <QLocale>
#include <QPainter>
#include <QPixmap>

#include <cmath>
#include <ctime>

using namespace render;

namespace {

constexpr int kLabelMargin = 5;                    // pixels around the text
constexpr QRgb kLabelBackground = 0xFFFFFF00;      // yellow: darkens the image

/// The abbreviation of the local time zone in force at time t, e.g. "CEST".
QString zoneAbbreviation(std::time_t t)
{
    std::tm local {};
    localtime_r(&t, &local);
    char zone[64] = "";
    std::strftime(zone, sizeof zone, "%Z", &local);
    return QString::fromLocal8Bit(zone);
}

QByteArray latin1(const QString& s) { return s.toLatin1(); }

/// Darkens a pixel under the label box: each channel halved, opaque.
inline QRgb halved(QRgb p)
{
    return kOpaqueBlack | (static_cast<QRgb>(qRed(p) / 2) << 16) | (static_cast<QRgb>(qGreen(p) / 2) << 8)
           | static_cast<QRgb>(qBlue(p) / 2);
}

} // namespace

QString render::labelText(unsigned long t, double vLat, double vLong, double sLat, double sLong)
{
    const QDateTime local = QDateTime::fromSecsSinceEpoch(static_cast<qint64>(t), Qt::LocalTime);
    const QDate date = local.date();
    const QTime time = local.time();
    const QLocale english(QLocale::English);
    return QString::asprintf(
        "%s, %s %d. %d, %d:%02d %s\nView pos %2.2f  %c %2.2f  %c\nSun pos %2.2f  %c %2.2f  %c",
        latin1(english.dayName(date.dayOfWeek(), QLocale::ShortFormat)).constData(),
        latin1(english.monthName(date.month(), QLocale::ShortFormat)).constData(), date.day(),
        date.year(), time.hour(), time.minute(),
        zoneAbbreviation(static_cast<std::time_t>(t)).toLocal8Bit().constData(),
        std::fabs(vLat), vLat >= 0 ? 'N' : 'S', std::fabs(vLong), vLong >= 0 ? 'E' : 'W',
        std::fabs(sLat), sLat >= 0 ? 'N' : 'S', std::fabs(sLong), sLong >= 0 ? 'E' : 'W');
}

void render::drawLabel(QImage& frame, const QString& text, int labelX, int labelY, double textScale)
{
    const QFont font = textFont(textScale);
    const int flags = Qt::AlignLeft | Qt::AlignTop;
    const QRect bounds = QFontMetrics(font).boundingRect(QRect(0, 0, 0, 0), flags, text);
    const int tw = bounds.width(), th = bounds.height();

    QPixmap composite(tw + 2 * kLabelMargin, th + 2 * kLabelMargin);
    composite.fill(QColor::fromRgb(kLabelBackground));
    {
        QPainter p(&composite);
        p.setFont(font);
        // Light text reads over the darkened box on the black sky and on the
        // lit globe alike.
        p.setPen(Qt::white);
        p.drawText(QRect(kLabelMargin, kLabelMargin, tw, th), flags, text);
    }
    const QImage label = composite.toImage().convertToFormat(QImage::Format_RGB32);

    const int W = frame.width(), H = frame.height();
    const int cw = label.width(), ch = label.height();
    const int x = labelX > 0 ? labelX : W - cw + labelX;
    const int y = labelY > 0 ? labelY : H - ch + labelY;
    const QRect area = QRect(x, y, cw, ch).intersected(frame.rect());
    for (int iy = area.top(); iy <= area.bottom(); ++iy) {
        const QRgb* src = reinterpret_cast<const QRgb*>(label.constScanLine(iy - y));
        QRgb* dst = reinterpret_cast<QRgb*>(frame.scanLine(iy));
        for (int ix = area.left(); ix <= area.right(); ++ix) {
            const QRgb c = src[ix - x];
            dst[ix] = (c & RGB_MASK) == (kLabelBackground & RGB_MASK) ? halved(dst[ix]) : c;
        }
    }
}
