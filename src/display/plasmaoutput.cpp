// SPDX-License-Identifier: GPL-2.0-or-later
#include "display/plasmaoutput.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QJsonArray>
#include <QJsonDocument>

namespace {

constexpr int kCallTimeoutMs = 10000;

/// A JavaScript literal of `value` (JSON is one).
QString scriptLiteral(const QJsonValue& value)
{
    const QString array = QString::fromUtf8(QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact));
    return array.mid(1, array.size() - 2);   // the value inside [ ]
}

const char* const kOneImageScript =
    "var all = desktops();\n"
    "for (var i = 0; i < all.length; i++) {\n"
    "    all[i].wallpaperPlugin = \"org.kde.image\";\n"
    "    all[i].currentConfigGroup = [\"Wallpaper\", \"org.kde.image\", \"General\"];\n"
    "    all[i].writeConfig(\"Image\", %1);\n"
    "}\n";

// frames: [left, top, width, height, image] in device pixels, on a desktop
// `width` device pixels wide.
const char* const kScreenImagesScript =
    "var frames = %1;\n"
    "var width = %2;\n"
    "var all = desktops();\n"
    "var left = Infinity, top = Infinity, right = -Infinity;\n"
    "for (var i = 0; i < all.length; i++) {\n"
    "    var g = screenGeometry(all[i].screen);\n"
    "    left = Math.min(left, g.x);\n"
    "    top = Math.min(top, g.y);\n"
    "    right = Math.max(right, g.x + g.width);\n"
    "}\n"
    "var scale = right > left ? width / (right - left) : 1;\n"
    "for (var i = 0; i < all.length; i++) {\n"
    "    var g = screenGeometry(all[i].screen);\n"
    "    var x = (g.x - left + g.width / 2) * scale, y = (g.y - top + g.height / 2) * scale;\n"
    "    var image = frames[0][4];\n"
    "    for (var f = 0; f < frames.length; f++)\n"
    "        if (x >= frames[f][0] && x < frames[f][0] + frames[f][2]\n"
    "            && y >= frames[f][1] && y < frames[f][1] + frames[f][3])\n"
    "            image = frames[f][4];\n"
    "    all[i].wallpaperPlugin = \"org.kde.image\";\n"
    "    all[i].currentConfigGroup = [\"Wallpaper\", \"org.kde.image\", \"General\"];\n"
    "    all[i].writeConfig(\"Image\", image);\n"
    "}\n";

} // namespace

PlasmaOutput::PlasmaOutput(const QString& directory) : FrameFileOutput(directory) {}

bool PlasmaOutput::showFiles(const DesktopFrames& frames, const QStringList& files)
{
    if (files.size() == 1)
        return evaluate(QString::fromLatin1(kOneImageScript).arg(scriptLiteral(fileUri(files.first()))));
    QJsonArray places;
    for (size_t i = 0; i < frames.screens.size(); ++i) {
        const QRect& r = frames.screens[i].rectPx;
        places.append(QJsonArray{r.x(), r.y(), r.width(), r.height(), fileUri(files[static_cast<int>(i)])});
    }
    return evaluate(QString::fromLatin1(kScreenImagesScript)
                        .arg(QString::fromUtf8(QJsonDocument(places).toJson(QJsonDocument::Compact)),
                             QString::number(frames.desktopSizePx.width())));
}

bool PlasmaOutput::evaluate(const QString& script)
{
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.kde.plasmashell"), QStringLiteral("/PlasmaShell"),
        QStringLiteral("org.kde.PlasmaShell"), QStringLiteral("evaluateScript"));
    call << script;
    const QDBusMessage reply = QDBusConnection::sessionBus().call(call, QDBus::Block, kCallTimeoutMs);
    if (reply.type() == QDBusMessage::ErrorMessage)
        return fail(QStringLiteral("org.kde.PlasmaShell.evaluateScript"), reply.errorMessage());
    return true;
}
