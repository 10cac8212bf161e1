// SPDX-License-Identifier: GPL-2.0-or-later
#include "app/helptext.h"

#include "app/switchtable.h"

#include <algorithm>

namespace {
constexpr int kTextIndent = 15;   // columns: where the help's text starts after a switch
constexpr int kLineWidth = 79;    // columns
} // namespace

namespace helptext {

const char* const kVersion = VANDRI_VERSION;   // project() in CMakeLists.txt
const char* const kUsageHeader = "Vandri %s\n";
const char* const kHelpHeader = "Vandri %s command line options:\n\n";

const char* const kUsageLines[] = {
    "Usage: %s [-pos pos_spec] [-wait seconds] [-mag factor] [-rot angle]",
    "[-markers|-nomarkers] [-markerfile file] [-label|-nolabel] [-labelpos geom]",
    "[-ambientlight level] [-ambientrgb rgblevel] [-nice priority]",
    "[-nightmap|-nonightmap] [-mapfile file] [-nightmapfile file] [-mapcache size]",
    "[-cloudmapfile file] [-cloudfilter n] [-cloudurl url] [-cloudrefresh hours]",
    "[-dump] [-dumpcmd cmd] [-outfile file] [-once]",
    "[-grid|-nogrid|-newgrid] [-grid1 grid1] [-grid2 grid2]",
    "[-timewarp factor] [-size size_spec] [-shift spec] [-fov angle] [-proj kind]",
    "[-backg file] [-tiled|-center] [-kde] [-stars|-nostars] [-starfreq frequency]",
    "[-term pct] [-shade_area pct] [-span] [-quit] [-refresh] [-noconfig] [-help]",
    "For an explanation of command line options, use the switch -help.",
};
const int kUsageLineCount = sizeof kUsageLines / sizeof kUsageLines[0];

const char* const kFormatsReadMark = "{formats read}";
const char* const kFormatsWrittenMark = "{formats written}";

QByteArray helpText(const QList<QByteArray>& formatsRead, const QList<QByteArray>& formatsWritten)
{
    QByteArray text = SwitchTable::help();
    text.replace("%%", "%");
    text.replace(kFormatsReadMark, formatLines(formatsRead));
    text.replace(kFormatsWrittenMark, formatLines(formatsWritten));
    return text;
}

QByteArray formatLines(QList<QByteArray> formats)
{
    for (QByteArray& format : formats)
        format = format.toLower();
    std::sort(formats.begin(), formats.end());
    formats.erase(std::unique(formats.begin(), formats.end()), formats.end());

    const QByteArray indent(kTextIndent, ' ');
    QByteArray lines;
    QByteArray line;   // without its indent
    for (qsizetype k = 0; k < formats.size(); ++k) {
        const QByteArray item = formats[k] + (k + 1 < formats.size() ? "," : "");
        if (!line.isEmpty() && indent.size() + line.size() + 1 + item.size() > kLineWidth) {
            lines += indent + line + '\n';
            line.clear();
        }
        line += (line.isEmpty() ? "" : " ") + item;
    }
    return lines + indent + line;
}

} // namespace helptext
