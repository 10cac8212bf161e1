// SPDX-License-Identifier: GPL-2.0-or-later
#include "display/gsettingsoutput.h"

#include "display/helperprogram.h"

namespace {

const char* const kOneScreen = "zoom";
const char* const kSeveralScreens = "spanned";

/// A GVariant string literal, as gsettings parses its value argument.
QString gvariantString(const QString& s)
{
    return HelperProgram::quoted(s, QLatin1Char('\''));
}

} // namespace

GsettingsOutput::Schema GsettingsOutput::gnome()
{
    return {QStringLiteral("org.gnome.desktop.background"),
            {QStringLiteral("picture-uri"), QStringLiteral("picture-uri-dark")}, true};
}

GsettingsOutput::Schema GsettingsOutput::cinnamon()
{
    return {QStringLiteral("org.cinnamon.desktop.background"), {QStringLiteral("picture-uri")}, true};
}

GsettingsOutput::Schema GsettingsOutput::mate()
{
    return {QStringLiteral("org.mate.background"), {QStringLiteral("picture-filename")}, false};
}

GsettingsOutput::GsettingsOutput(const QString& directory, Schema schema)
    : FrameFileOutput(directory, Pictures::Composed), schema(std::move(schema))
{
}

bool GsettingsOutput::showFiles(const DesktopFrames& frames, const QStringList& files)
{
    const QString value = schema.asUri ? fileUri(files.first()) : files.first();
    for (const QString& key : schema.keys)
        if (!set(key, value))
            return false;
    const QString options = QLatin1String(frames.screens.size() > 1 ? kSeveralScreens : kOneScreen);
    if (options == optionsSet)
        return true;
    if (!set(QStringLiteral("picture-options"), options))
        return false;
    optionsSet = options;
    return true;
}

bool GsettingsOutput::set(const QString& key, const QString& value)
{
    return run(QStringLiteral("gsettings"), {QStringLiteral("set"), schema.schema, key, gvariantString(value)});
}
