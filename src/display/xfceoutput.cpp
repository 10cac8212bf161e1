// SPDX-License-Identifier: GPL-2.0-or-later
#include "display/xfceoutput.h"

#include <QRegularExpression>

namespace {

const char* const kProgram = "xfconf-query";
const char* const kChannel = "xfce4-desktop";
const char* const kDefaultMonitor = "0";

QString lastImageProperty(const QString& monitor, int workspace)
{
    return QStringLiteral("/backdrop/screen0/monitor%1/workspace%2/last-image").arg(monitor).arg(workspace);
}

/// The monitor NAME of /backdrop/screen0/monitorNAME/.../last-image.
QString monitorOf(const QString& property)
{
    static const QRegularExpression pattern(QStringLiteral("^/backdrop/screen[^/]*/monitor([^/]*)/"));
    return pattern.match(property).captured(1);
}

} // namespace

XfceOutput::XfceOutput(const QString& directory) : FrameFileOutput(directory, Pictures::EachScreenAndComposed) {}

bool XfceOutput::showFiles(const DesktopFrames& frames, const QStringList& files)
{
    const QString composed = files.last();
    QByteArray listing;
    if (!run(QLatin1String(kProgram), {QStringLiteral("-c"), QLatin1String(kChannel), QStringLiteral("-l")}, &listing))
        return false;
    QStringList properties;
    for (const QByteArray& line : listing.split('\n'))
        if (line.trimmed().endsWith("/last-image"))
            properties << QString::fromLocal8Bit(line.trimmed());
    if (properties.isEmpty()) {
        for (size_t i = 0; i < frames.screens.size(); ++i) {
            const QString& name = frames.screens[i].screenName;
            const QString monitor = name.isEmpty() ? QLatin1String(kDefaultMonitor) : name;
            if (!set(lastImageProperty(monitor, 0), files[static_cast<int>(i)], true))
                return false;
        }
        return true;
    }
    for (const QString& property : properties) {
        QString file = composed;
        for (size_t i = 0; i < frames.screens.size(); ++i)
            if (!frames.screens[i].screenName.isEmpty() && frames.screens[i].screenName == monitorOf(property))
                file = files[static_cast<int>(i)];
        if (!set(property, file, false))
            return false;
    }
    return true;
}

// A new property needs its type.
bool XfceOutput::set(const QString& property, const QString& file, bool create)
{
    QStringList args = {QStringLiteral("-c"), QLatin1String(kChannel), QStringLiteral("-p"), property};
    if (create)
        args << QStringLiteral("-n") << QStringLiteral("-t") << QStringLiteral("string");
    return run(QLatin1String(kProgram), args << QStringLiteral("-s") << file);
}
