// SPDX-License-Identifier: GPL-2.0-or-later
#include "display/swayoutput.h"

#include "display/helperprogram.h"

namespace {

/// A double-quoted word of sway's command language.
QString swayQuoted(const QString& s)
{
    return HelperProgram::quoted(s, QLatin1Char('"'));
}

} // namespace

SwayOutput::SwayOutput(const QString& directory) : FrameFileOutput(directory) {}

bool SwayOutput::showFiles(const DesktopFrames& frames, const QStringList& files)
{
    if (files.size() == 1)
        return setBackground(QStringLiteral("*"), files.first());
    for (size_t i = 0; i < frames.screens.size(); ++i)
        if (!setBackground(swayQuoted(frames.screens[i].screenName), files[static_cast<int>(i)]))
            return false;
    return true;
}

bool SwayOutput::setBackground(const QString& output, const QString& file)
{
    return run(QStringLiteral("swaymsg"),
               {QStringLiteral("output"), output, QStringLiteral("bg"), swayQuoted(file), QStringLiteral("fill")});
}
