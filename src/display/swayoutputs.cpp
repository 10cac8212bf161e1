// SPDX-License-Identifier: GPL-2.0-or-later
#include "display/swayoutputs.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRect>

#include <algorithm>
#include <cmath>

namespace {

constexpr int kSwaymsgTimeoutMs = 5000;
constexpr int kMaxSidePixels = 1 << 16;   // far beyond any desktop; keeps the product an int

} // namespace

std::optional<QSize> SwayOutputs::desktopSize()
{
    QProcess swaymsg;
    swaymsg.start(QStringLiteral("swaymsg"), {QStringLiteral("-r"), QStringLiteral("-t"),
                                              QStringLiteral("get_outputs")});
    if (!swaymsg.waitForFinished(kSwaymsgTimeoutMs)) {
        swaymsg.kill();
        swaymsg.waitForFinished();
        return std::nullopt;
    }
    if (swaymsg.exitStatus() != QProcess::NormalExit || swaymsg.exitCode() != 0)
        return std::nullopt;
    return desktopSizeFromJson(swaymsg.readAllStandardOutput());
}

std::optional<QSize> SwayOutputs::desktopSizeFromJson(const QByteArray& json)
{
    QRect area;
    double scale = 1.0;
    for (const QJsonValue& value : QJsonDocument::fromJson(json).array()) {
        const QJsonObject output = value.toObject();
        const QJsonObject rect = output.value(QLatin1String("rect")).toObject();
        const QRect r(rect.value(QLatin1String("x")).toInt(), rect.value(QLatin1String("y")).toInt(),
                      rect.value(QLatin1String("width")).toInt(), rect.value(QLatin1String("height")).toInt());
        if (!output.value(QLatin1String("active")).toBool() || r.isEmpty())
            continue;
        area = area.united(r);
        const double s = output.value(QLatin1String("scale")).toDouble(1.0);
        if (std::isfinite(s) && s > scale)
            scale = s;
    }
    if (area.isEmpty())
        return std::nullopt;
    const auto side = [scale](int logical) {
        return static_cast<int>(std::clamp(std::lround(logical * scale), 1L, static_cast<long>(kMaxSidePixels)));
    };
    return QSize(side(area.width()), side(area.height()));
}
