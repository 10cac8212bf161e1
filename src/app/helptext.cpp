#include "app/helptext.h"

#include <algorithm>

namespace {
constexpr int kTextIndent = 15;   // columns: where the help's text starts after a switch
constexpr int kLineWidth = 79;    // columns
} // namespace

namespace helptext {

const char* const kVersion = "0.5";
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
    "[-timewarp factor] [-size size_spec] [-shift spec] [-fov angle]",
    "[-backg file] [-tiled|-center] [-kde] [-stars|-nostars] [-starfreq frequency]",
    "[-term pct] [-shade_area pct] [-span] [-quit] [-refresh] [-noconfig] [-help]",
    "For an explanation of command line options, use the switch -help.",
};
const int kUsageLineCount = sizeof kUsageLines / sizeof kUsageLines[0];

const char* const kHelpBlocks[] = {
    "-pos pos_spec  pos_spec consists of one of the keywords \"fixed\", \"sunrel\",\n"
    "               \"moonpos\", \"random\" or \"orbit\", followed by the arguments of\n"
    "               the mode:\n"
    "               fixed lat long   view the globe from the fixed point lat/long\n"
    "                                (degrees, north and east positive)\n"
    "               sunrel lat long  view it from the point lat/long degrees away\n"
    "                                from the point where the sun is overhead\n"
    "               moonpos          view it from the point where the moon is\n"
    "                                overhead\n"
    "               random           view it from a random point, a new one for\n"
    "                                every image\n"
    "               orbit period inclination [shift]\n"
    "                                follow a circular orbit of the given period\n"
    "                                (hours, above 0) and inclination (degrees,\n"
    "                                -90 to 90) that passes over latitude 0,\n"
    "                                longitude 0 at time zero (the Unix epoch);\n"
    "                                a shift (0 or more) moves the ground track\n"
    "                                east with every revolution\n"
    "               The parts are separated by blanks, commas or slashes (orbit\n"
    "               takes blanks only), e.g. -pos 'fixed 30.0 40.53',\n"
    "               -pos sunrel,-12.3,130 or -pos 'orbit 4.2 26.3'.\n"
    "               (default: -pos 'sunrel 0 0')\n\n",
    "-wait secs     Specifies the interval in seconds between screen updates,\n"
    "               a whole number above 0. After a resume from sleep, a step\n"
    "               of the clock or a change of the time zone, and on SIGUSR1,\n"
    "               a new image comes at once and the next one secs after it.\n"
    "               (default: -wait 300)\n\n",
    "-mag factor    Specifies the size of the globe in relation to the screen size.\n"
    "               The diameter of the globe is factor (above 0) times the\n"
    "               shorter side of the screen.\n"
    "               (default: -mag 1.0)\n\n",
    "-rot angle     A positive angle rotates the globe clockwise, a negative one\n"
    "               counterclockwise (degrees).\n"
    "               (default: -rot 0)\n\n",
    "-fov angle     The field of view in degrees, above 0 and below 90. The globe\n"
    "               keeps the size -mag gives it: a larger angle brings the\n"
    "               viewer nearer, with a stronger perspective that shows less\n"
    "               of the globe. An angle outside that range gives the default.\n"
    "               (default: -fov 0.5)\n\n",
    "-markers       Enable displaying of built-in display markers.\n"
    "-nomarkers     Disable displaying of built-in display markers.\n"
    "               (default: -markers)\n\n",
    "-markerfile file  Load an additional location marker file. (Have a look at\n"
    "                  the file \"vandri-markers\" in the maps directory to see\n"
    "                  how it is written.) The markers are shown even after\n"
    "                  -nomarkers.\n\n",
    "-label         Enable displaying of label indicating current date and time etc.\n"
    "-nolabel       Disable displaying of the label.\n"
    "               (default: -label)\n\n",
    "-labelpos geom  geom specifies the screen location of the label.\n"
    "                Syntax: {+-}<xoffset>{+-}<yoffset>\n"
    "                +xoffset: distance of the label's left edge from the left\n"
    "                          edge of the display\n"
    "                -xoffset: distance of the label's right edge from the right\n"
    "                          edge of the display\n"
    "                +yoffset: distance of the label's top edge from the top\n"
    "                          edge of the display\n"
    "                -yoffset: distance of the label's bottom edge from the\n"
    "                          bottom edge of the display\n"
    "                (default: -labelpos -5+5)\n\n",
    "-ambientlight level  Indicates how the dark side of the globe appears:\n"
    "                     0 is totally black, 100 is totally bright, as bright\n"
    "                     as the day side.\n"
    "                     (default: -ambientlight 15)\n\n",
    "-ambientrgb rgblevel Works like -ambientlight but takes 3 parameters (red,\n"
    "                     green and blue, each 0 to 100), e.g. -ambientrgb '1 4 20'\n"
    "                     for a bluish night side.\n\n",
    "-nice priority Run the vandri process with the given priority (see nice(1) and\n"
    "               setpriority(2) manual pages).\n\n",
    "-nightmap      Use default world map for the night side. The switch\n"
    "               -ambientlight is ignored when a night map is used.\n"
    "-nonightmap    Use the day map in ambient light for the night side.\n"
    "               (default: -nonightmap)\n\n",
    "-mapfile file  Use another than the default world map. The file is looked up\n"
    "               as given, then in the maps directory. Maps larger than\n"
    "               4096x2048 (up to 43200x21600) are prepared once into\n"
    "               ~/.cache/vandri/maps and then load at once. The map may be\n"
    "               in any image format that the installed Qt image plugins read:\n"
    "{formats read}\n\n",
    "-nightmapfile file  Same as -mapfile, but for the night map.\n\n",
    "-cloudmapfile file  Same as -mapfile, but for the cloud map.\n\n",
    "-mapcache size The most the prepared large maps may take together in\n"
    "               ~/.cache/vandri/maps: bytes, or a number with K, M, G or T\n"
    "               for KiB, MiB, GiB or TiB (20G). When a map is prepared, the\n"
    "               ones used longest ago make room for it, never one in use;\n"
    "               maps not used for 30 days are removed at start-up.\n"
    "               (default: -mapcache 8G)\n\n",
    "-cloudurl url  Fetch the cloud map from url (http, https or file), an\n"
    "               equirectangular image in a format -mapfile reads, at start-up\n"
    "               and again every -cloudrefresh hours; the frames go on with\n"
    "               the map they have while it comes. The last map fetched is\n"
    "               kept in ~/.cache/vandri/clouds ($XDG_CACHE_HOME/vandri/clouds)\n"
    "               and used at once at the next start, and a refresh asks the\n"
    "               server whether it has changed. A fetch that fails prints one\n"
    "               line and keeps the map in use. A -cloudmapfile is used until\n"
    "               the url delivers; -dump and -once wait for the first fetch.\n\n",
    "-cloudrefresh hours  The hours between two fetches of -cloudurl, 0.5 or\n"
    "                     more. After failed fetches the wait doubles, up to 8\n"
    "                     times as long.\n"
    "                     (default: -cloudrefresh 3)\n\n",
    "-cloudfilter n Used with -cloudmapfile or -cloudurl, this controls how much\n"
    "               cloud is shown: n goes from 0 (all cloud) to 255 (only the\n"
    "               brightest clouds). The default value is 110.\n",
    "-backg file    Use the image in file (in a format -mapfile reads) as the\n"
    "               screen background, instead of a black screen. Stars are\n"
    "               switched off; use -stars after -backg to have both.\n\n",
    "-tiled         The background image specified using -backg is by default\n"
    "               scaled to the screen size. With this switch it is tiled\n"
    "               instead.\n"
    "-center        Scale the background image to the screen size again, as\n"
    "               without -tiled.\n"
    "               (default: -center)\n\n",
    "-kde           Use this option when the globe disappears after switching\n"
    "               virtual screens. This is needed when using KDE.\n\n",
    "-span          Draws one globe over the whole desktop instead of one globe\n"
    "               on each screen.\n\n",
    "-dump          Saves the rendered image to the file specified with the -outfile\n"
    "               option and exits.\n"
    "               (default: \"vandri-dump.bmp\")\n\n",
    "-dumpcmd cmd   Saves the rendered image to \"vandri.bmp\" in the current\n"
    "               directory at every update and runs the command cmd with the\n"
    "               image file name as argument, e.g. '-dumpcmd Esetroot'.\n\n",
    "-outfile file  Specifies the output file name for the -dump option. Its\n"
    "               extension chooses the format (BMP for .bmp, for no extension\n"
    "               and for one that cannot be written), one of those that the\n"
    "               installed Qt image plugins write:\n"
    "{formats written}\n\n",
    "-once          With this option, Vandri renders an image once and exits.\n\n",
    "-grid          Enable displaying of grid on the globe.\n"
    "-nogrid        Disable displaying of grid on the globe.\n"
    "-newgrid       Displays a more fancy grid, shaded like the globe.\n"
    "               (default: -nogrid)\n\n",
    "-grid1 grid1   Specify the spacing of major grid lines: they are drawn with a\n"
    "               90/grid1 degree spacing.\n"
    "               (default: 6, that is 15\xb0 between grid lines)\n\n",
    "-grid2 grid2   Specify spacing of dots along major grid lines. Along the\n"
    "               grid lines there are dots every 90/(grid1 x grid2) degrees.\n"
    "               (default: 15, with -grid1 6 a dot every 1\xb0)\n\n",
    "-timewarp factor  Scale the apparent rate at which time progresses by 'factor'.\n"
    "                  (default: -timewarp 1.0)\n\n",
    "-size size_spec Specify the size of the image to be rendered (useful in\n"
    "                conjunction with -dump). size_spec consists of two positive\n"
    "                integers, the width and the height, separated as in a\n"
    "                pos_spec or by an x, e.g. -size 1024,768 or -size 1024x768.\n"
    "                (default: the size of each screen, one globe a screen)\n\n",
    "-shift spec    Specify that the center of the rendered image should be shifted\n"
    "               by an amount: the X and Y offsets in pixels, two integers\n"
    "               separated by a blank (e.g. -shift '10 -20').\n"
    "               (default: the globe is centered)\n\n",
    "-stars         Enable displaying of stars in the background (default)\n"
    "-nostars       Disable displaying of stars in the background.\n\n",
    "-starfreq frequency    If displaying of stars is enabled, this fraction of\n"
    "                       the background pixels become stars (0.002 is 0.2%%).\n"
    "                       (default: -starfreq 0.002)\n\n",
    "-term pct      Specify the shading discontinuity at the terminator (day/night\n"
    "               line): 0 to 100, where 100 is the maximum discontinuity and 0\n"
    "               a very smooth transition.\n"
    "               (default: -term 0)\n\n",
    "-shade_area pct Specify the proportion of the day-side to be progressively\n"
    "                shaded prior to the terminator: 100 shades the whole day\n"
    "                side, 0 none; 60 leaves the 40%% nearest the sun unshaded.\n"
    "                (default: -shade_area 100)\n\n",
    "-quit          Ends the Vandri that runs on this display. (Starting Vandri\n"
    "               on a display where one runs already also ends that one: the\n"
    "               new one takes over.)\n\n",
    "-refresh       Asks the Vandri that runs on this display for a new image at\n"
    "               once (as SIGUSR1 does) and exits; status 1 when none runs.\n\n",
    "-noconfig      Does not read the configuration file\n"
    "               ~/.config/vandri/vandri.conf\n"
    "               ($XDG_CONFIG_HOME/vandri/vandri.conf).\n\n",
    "-help          Display this help text, with the image formats that can be\n"
    "               read and written.\n\n",
};
const int kHelpBlockCount = sizeof kHelpBlocks / sizeof kHelpBlocks[0];
const char* const kFormatsReadMark = "{formats read}";
const char* const kFormatsWrittenMark = "{formats written}";

QByteArray helpText(const QList<QByteArray>& formatsRead, const QList<QByteArray>& formatsWritten)
{
    QByteArray text;
    for (int k = 0; k < kHelpBlockCount; ++k)
        text += kHelpBlocks[k];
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
