// SPDX-License-Identifier: GPL-2.0-or-later
#include "display/output.h"

#include "display/dumpoutput.h"
#include "display/gsettingsoutput.h"
#include "display/plasmaoutput.h"
#include "display/rootoutput.h"
#include "display/swaybgoutput.h"
#include "display/swayoutput.h"
#include "display/windowoutput.h"
#include "display/xfceoutput.h"

#include <QProcessEnvironment>

namespace {

using Desktop = DesktopBackground::Desktop;

std::unique_ptr<Output> desktopOutput(Desktop desktop, const QString& directory)
{
    switch (desktop) {
    case Desktop::Gnome:
        return std::make_unique<GsettingsOutput>(directory, GsettingsOutput::gnome());
    case Desktop::Cinnamon:
        return std::make_unique<GsettingsOutput>(directory, GsettingsOutput::cinnamon());
    case Desktop::Mate:
        return std::make_unique<GsettingsOutput>(directory, GsettingsOutput::mate());
    case Desktop::Plasma:
        return std::make_unique<PlasmaOutput>(directory);
    case Desktop::Xfce:
        return std::make_unique<XfceOutput>(directory);
    case Desktop::Sway:
        return std::make_unique<SwayOutput>(directory);
    case Desktop::Wlroots:
        return std::make_unique<SwaybgOutput>(directory);
    case Desktop::X11Root:
        break;
    }
    return std::make_unique<RootOutput>();
}

} // namespace

Output::~Output() = default;

bool Output::finish()
{
    return true;
}

std::optional<QSize> Output::ownSizePx() const
{
    return std::nullopt;
}

QImage Output::frameMemory(const QSize&)
{
    return QImage();
}

std::unique_ptr<Output> Output::create(const OutputChoice& choice)
{
    switch (choice.kind) {
    case OutputChoice::Kind::Dump:
        return std::make_unique<DumpOutput>(choice.file, std::nullopt, DumpOutput::FileBytes::KeptToTheEnd);
    case OutputChoice::Kind::DumpCommand:
        return std::make_unique<DumpOutput>(choice.file, choice.command);
    case OutputChoice::Kind::Window: {
        auto window = std::make_unique<WindowOutput>();
        if (!window->hasFrameBuffer())
            return nullptr;
        return window;
    }
    case OutputChoice::Kind::Desktop:
        break;
    }
    const QString directory = choice.cacheDirectory.isEmpty()
                                  ? DesktopBackground::cacheDirectory(QProcessEnvironment::systemEnvironment())
                                  : choice.cacheDirectory;
    return desktopOutput(choice.desktop, directory);
}
