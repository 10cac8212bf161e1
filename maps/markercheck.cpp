// SPDX-License-Identifier: GPL-2.0-or-later
// Reports the places of a marker file whose rings and names cover one another
// in the program's default views at 1920 x 1080 (see MarkerLayout):
//   vandri_markercheck FILE            each clashing pair; status 1 if any
//   vandri_markercheck --select FILE   the places to keep, tried in file order
// The first line of output names the font the names were measured in.
#include "markers/location.h"
#include "markers/markerlist.h"
#include "render/markerlayout.h"
#include "render/renderoptions.h"

#include <QFontInfo>
#include <QGuiApplication>
#include <QSize>

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

constexpr int kFrameWidthPx = 1920;
constexpr int kFrameHeightPx = 1080;

void printFont(const MarkerLayout& layout)
{
    const QFontInfo info(layout.nameFont());
    std::printf("font: %s %s, %d px\n", info.family().toUtf8().constData(), info.styleName().toUtf8().constData(),
                info.pixelSize());
}

void printClashes(const MarkerList& markers, const std::vector<MarkerLayout::Clash>& clashes)
{
    const std::vector<const Location*> places(markers.begin(), markers.end());
    for (const MarkerLayout::Clash& c : clashes)
        std::printf("%s and %s clash in the view from %.2f %.2f\n",
                    places[static_cast<std::size_t>(c.first)]->getName().toUtf8().constData(),
                    places[static_cast<std::size_t>(c.second)]->getName().toUtf8().constData(), c.viewLatDeg,
                    c.viewLonDeg);
    std::printf("%d places, %zu clashing pairs\n", markers.count(), clashes.size());
}

} // namespace

int main(int argc, char** argv)
{
    const bool select = argc == 3 && std::strcmp(argv[1], "--select") == 0;
    if (argc != 2 && !select) {
        std::fprintf(stderr, "usage: %s [--select] MARKERFILE\n", argv[0]);
        return 2;
    }
    // Names are measured as the program draws them without a screen: 96 dpi.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    MarkerList markers;
    if (!markers.loadMarkerFile(argv[argc - 1])) {
        std::fprintf(stderr, "cannot read marker file %s\n", argv[argc - 1]);
        return 2;
    }
    MarkerLayout layout(QSize(kFrameWidthPx, kFrameHeightPx), RenderOptions());
    printFont(layout);
    const std::vector<MarkerLayout::Clash> clashes = layout.clashes(markers);
    if (!select) {
        printClashes(markers, clashes);
        return clashes.empty() ? 0 : 1;
    }
    for (int index : MarkerLayout::select(markers.count(), clashes))
        std::printf("%d\n", index);
    return 0;
}
