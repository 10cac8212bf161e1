#include "render/textfont.h"

#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QString>

namespace {
const char* const kTextFontFamily = "helvetica";
constexpr int kTextFontPoints = 12;
} // namespace

QFont render::textFont(double textScale)
{
    QFont font(QString::fromLatin1(kTextFontFamily), kTextFontPoints, QFont::Bold, false);
    if (textScale != 1.0)
        font.setPointSizeF(kTextFontPoints * textScale);
    font.setStyleStrategy(QFont::NoAntialias);
    return font;
}

void render::prepareTextFont(double textScale)
{
    const QFont font = textFont(textScale);
    const QString sample = QStringLiteral("Dec 22 03:00 UTC 0.00\u00b0 N");
    QImage scratch(QFontMetrics(font).boundingRect(sample).size().expandedTo(QSize(1, 1)), QImage::Format_RGB32);
    QPainter p(&scratch);
    p.setFont(font);
    p.drawText(scratch.rect(), Qt::AlignLeft | Qt::AlignTop, sample);
}
