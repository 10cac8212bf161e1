// SPDX-License-Identifier: GPL-2.0-or-later
#include "render/textfont.h"

#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QString>

#include <fontconfig/fontconfig.h>

#include <future>
#include <system_error>

namespace {
const char* const kTextFontFamily = "helvetica";
constexpr int kTextFontPoints = 12;

/// The thread reading the font configuration; without a thread to be had,
/// none, and the toolkit reads it when it needs it. Destroyed at the end of
/// the process, which then waits for the thread.
const std::shared_future<void>& fontConfiguration()
{
    static const std::shared_future<void> reading = [] {
        try {
            return std::async(std::launch::async, [] { FcInit(); }).share();
        } catch (const std::system_error&) {
            return std::shared_future<void>();
        }
    }();
    return reading;
}
} // namespace

QFont render::textFont(double textScale)
{
    QFont font(QString::fromLatin1(kTextFontFamily), kTextFontPoints, QFont::Bold, false);
    if (textScale != 1.0)
        font.setPointSizeF(kTextFontPoints * textScale);
    font.setStyleStrategy(QFont::NoAntialias);
    return font;
}

void render::startFontConfiguration()
{
    fontConfiguration();
}

void render::prepareTextFont(double textScale)
{
    // The toolkit would read the configuration again rather than wait.
    if (const std::shared_future<void>& reading = fontConfiguration(); reading.valid())
        reading.wait();
    const QFont font = textFont(textScale);
    const QString sample = QStringLiteral("Dec 22 03:00 UTC 0.00\u00b0 N");
    QImage scratch(QFontMetrics(font).boundingRect(sample).size().expandedTo(QSize(1, 1)), QImage::Format_RGB32);
    QPainter p(&scratch);
    p.setFont(font);
    p.drawText(scratch.rect(), Qt::AlignLeft | Qt::AlignTop, sample);
}
