// SPDX-License-Identifier: GPL-2.0-or-later
#include "app/switchtable.h"

#include "app/switchcontext.h"
#include "app/switchvalues.h"

#include <QDir>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <ctime>
#include <optional>

#include <unistd.h>

namespace {

using Context = SwitchContext;
using Value = SwitchValue;

// Holds the one table of switches and the setters that carry a value into the settings.
// SwitchParser looks a word up with find(), reads its value as the entry's kind says and calls the
// entry's setter, which writes to the settings, asks for an effect, refuses the value or ends the
// reading. Setters run in the order of the words, so where two write the same field the later one
// wins. The same entries supply the names and the help text, in table order.
constexpr double kMaxPercent = 100.0;
// Turns a percentage into the fraction that the render options take: 15 becomes 0.15.
constexpr double kPercent = 100.0;
// -pos gives the orbit's period in hours while the settings keep seconds: 4.2 hours become 15120.
constexpr double kSecondsPerHour = 3600.0;
// Holds for both signs, the limit itself included: 90 and -90 are accepted, 90.5 is not.
constexpr double kMaxInclinationDeg = 90.0;

// What a switch's message says after the value, where several say it.
const char* const kExpectNumber = "is not a number";
// Shared by -nice and -cloudfilter. Neither setter refuses a number for its range, so the message
// names none.
const char* const kExpectWhole = "is not a whole number";
// Serves two refusals of -grid1 and -grid2: a word that is no whole number, found by
// SwitchSpec::read(), and a number of 0 or less, found by setGrid().
const char* const kExpectPositiveWhole = "is not a whole number above 0";
// For -term and -shade_area. SwitchSpec::read() checks this range itself, so their setters get a
// fraction from 0 to 1 and have nothing left to refuse.
const char* const kExpectPercent = "is not a percentage from 0 to 100";

// For the ambient light switches, which bring a number out of range to the nearest limit where a
// Percent value would be refused: 130 becomes 100 and -5 becomes 0.
double clampPercent(double v) { return v > kMaxPercent ? kMaxPercent : (v < 0 ? 0 : v); }

/// Quotes `text` for the shell: single quotes, with each ' written as '\''.
QByteArray shellQuote(const QByteArray& text)
{
    // Between single quotes a POSIX shell takes each character as it stands, so blanks, $ and *
    // need no treatment. Only the quote itself would end the string.
    QByteArray quoted = "'";
    for (char c : text) {
        // A quote closes the string, adds an escaped quote and opens the string again: it's
        // becomes 'it'\''s', which the shell joins into one word.
        if (c == '\'')
            quoted += "'\\''";
        else
            quoted += c;
    }
    // The closing quote comes even after an empty text; the result '' still counts as one
    // argument.
    return quoted + "'";
}

/// The dots of a full circle: four quarters of -grid1 lines with -grid2 dots
/// between two of them. The product may not fit an int; the renderer limits
/// the density.
int gridDotsPerCircle(const Settings& s)
{
    // The leading 4.0 makes the whole product a double, so nothing overflows before the limit is
    // applied. The help's defaults give 4 x 6 x 15 = 360 dots, one a degree. A larger product than
    // INT_MAX becomes INT_MAX, which a double holds exactly and the cast can therefore take.
    return static_cast<int>(
        std::min(4.0 * s.render.gridLinesPerQuarter * s.gridDotsPerGap, static_cast<double>(INT_MAX)));
}

// The orbit's checks, in this order, each ending the reading.
void setOrbit(Context& c, const switchvalues::Position& p)
{
    // The values are stored first and checked afterwards, so after a failure the settings hold the
    // refused ones. They are fit for use only when the outcome of the reading is not Failure.
    Settings& s = c.settings;
    s.orbitPeriodS = kSecondsPerHour * p.periodHours;
    s.orbitInclinationDeg = p.inclination;
    // Without a shift in the value the setting stays as it was, so the shift of an earlier -pos
    // orbit, for example one in the configuration file, goes on counting.
    if (p.shiftGiven)
        s.orbitShift = p.shift;
    // Written as a negated comparison so that a NaN, for which every comparison is false, would
    // fail here too; s.orbitPeriodS <= 0 would let it pass.
    if (!(s.orbitPeriodS > 0))
        return c.fail("orbit period must be a positive number.");
    if (s.orbitInclinationDeg > kMaxInclinationDeg || s.orbitInclinationDeg < -kMaxInclinationDeg)
        return c.fail("orbit inclination must be between -90 and 90");
    // Looks at the setting, not at p.shift, so it covers a shift kept from before as well. A shift
    // of 0 passes, unlike a period of 0.
    if (s.orbitShift < 0)
        return c.fail("orbit shift must be larger than or equal to zero");
    // Reached only when all three checks have passed. An earlier -pos fixed or sunrel may have
    // left a latitude and longitude behind; an orbit starts from 0 for both.
    s.viewLatDeg = s.viewLonDeg = 0;
}

// The parser has already sorted the word into a mode, so this stores just the fields that count
// for that mode. The fields of the other modes keep what earlier switches gave them.
void setPosition(Context& c, const Value& v)
{
    const switchvalues::Position& p = v.position;
    // Stored for each mode alike, ahead of the switch: for moonpos this is all there is to do.
    c.settings.viewMode = p.kind;
    switch (p.kind) {
    case ViewMode::Random:
        // Seeds the C library's generator, whose state the whole process shares. The time counts
        // in whole seconds, so the process id is added to give two processes started within the
        // same second different seeds.
        std::srand(static_cast<unsigned>(std::time(nullptr) + getpid()));
        break;
    // Both modes use the same two fields. Only viewMode tells whether they are a place on the
    // Earth or an offset from the point under the sun, so the fields mean nothing without it.
    case ViewMode::Fixed:
    case ViewMode::SunRelative:
        c.settings.viewLatDeg = p.lat;
        c.settings.viewLonDeg = p.lon;
        break;
    // The mode has no arguments; a latitude and longitude from an earlier switch stay in the
    // settings.
    case ViewMode::MoonPosition:
        break;
    case ViewMode::Orbit:
        // setOrbit() reports a failure through the context and returns nothing, so a statement
        // added after this call would run after a failure as well.
        setOrbit(c, p);
        break;
    }
}

// The kind passes the three percentages on unclamped, so they are limited here: '1 4 200' gives
// 0.01, 0.04 and 1.0. These are the fields that -ambientlight sets too, so the later of the two
// switches decides.
void setAmbientRgb(Context& c, const Value& v)
{
    RenderOptions& o = c.settings.render;
    o.ambientRed = clampPercent(v.rgb[0]) / kPercent;
    o.ambientGreen = clampPercent(v.rgb[1]) / kPercent;
    o.ambientBlue = clampPercent(v.rgb[2]) / kPercent;
}

// The image path is quoted for the shell, so that a working directory with
// blanks or shell characters reaches the command as one argument.
void setDumpCommand(Context& c, const Value& v)
{
    Settings& s = c.settings;
    s.dumpCmd = true;
    // The path is fixed while the switches are read, from the working directory of that moment; a
    // later change of directory does not move the file.
    s.dumpFile = QDir::currentPath().toLocal8Bit() + "/vandri.bmp";
    // Only the path is quoted. The text of the switch goes in as written, so it can bring options
    // of its own: in the directory /tmp/a b, -dumpcmd 'cp -v' gives cp -v '/tmp/a b/vandri.bmp'.
    s.dumpCommand = v.text + " " + shellQuote(s.dumpFile);
}

/// -grid1 and -grid2: a whole number above 0 into `setting`.
void setGrid(Context& c, const Value& v, int& setting)
{
    // The kind lets 0 and negative numbers through. Refusing them before anything is stored leaves
    // both the setting and the dot count as they were.
    if (v.whole <= 0)
        return c.refuse();
    // setting refers to a field of c.settings, and gridDotsPerCircle() reads that field again, so
    // it must be stored before the count is computed.
    setting = v.whole;
    // Computed anew for either switch, so their order does not matter: -grid1 10 and -grid2 4 end
    // at 4 x 10 x 4 = 160 both ways round.
    c.settings.render.gridDotsPerCircle = gridDotsPerCircle(c.settings);
}

} // namespace

// The switches, in the order of the help. The command line and the
// configuration file are both read through this table (SwitchParser). To
// add a switch:
//  1. its field in Settings (src/app/settings.h), with the default;
//  2. its entry here, at the place of its help: the name; the kind of its
//     value (ValueKind::None for a switch without one; a new kind is a
//     member of SwitchValue and a case of SwitchSpec::read); what the message
//     says after a value it cannot use; the setter that puts the value into
//     the settings and calls c.refuse() for a value out of its range; its
//     lines of the help, as they are printed. For example:
//
//       {"-cloudrefresh", ValueKind::Real, "is not a number of hours of 0.5 or more",
//        [](Context& c, const Value& v) {
//            if (!(v.real >= Settings::kMinCloudRefreshHours))
//                return c.refuse();
//            c.settings.cloudRefreshHours = v.real;
//        },
//        "-cloudrefresh hours  The hours between two fetches of -cloudurl, 0.5 or\n"
//        "                     more. ...\n"
//        "                     (default: -cloudrefresh 3)\n\n"},
//
//     A word out of a few (globe|flat) is Text, its setter refusing the
//     other words;
//  3. the switch in the usage synopsis (src/app/helptext.cpp), the manual
//     page (doc/vandri.1) and the README: the documentation test checks that
//     the help, the synopsis and the manual name the switches of this table.
const std::vector<SwitchSpec>& SwitchTable::all()
{
    // Built at the first call and kept until the program ends, which is why find() can hand out
    // pointers into it. The setters are lambdas without captures: only those convert to the plain
    // function pointer of SwitchSpec::Setter, so a setter reaches everything through its context.
    // The order matters to the help and to names(), not to the lookup, which compares whole names:
    // -grid and -grid1 do not clash.
    static const std::vector<SwitchSpec> table = {
        {"-pos", ValueKind::Position,
         "is not a position: random, moonpos, fixed LAT LON, sunrel LAT LON or orbit PERIOD INCLINATION [SHIFT]",
         setPosition,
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
         "               (default: -pos 'sunrel 0 0')\n\n"},
        {"-wait", ValueKind::Whole, "is not a whole number of seconds above 0",
         [](Context& c, const Value& v) {
             // The number becomes an interval in seconds, so 0 and negative numbers are refused
             // and the earlier interval stays.
             if (v.whole <= 0)
                 return c.refuse();
             // An interval that is too long is cut to kMaxDelayS without a message, whereas one
             // that is too short is refused.
             c.settings.delayS = std::min(v.whole, Settings::kMaxDelayS);
         },
         "-wait secs     Specifies the interval in seconds between screen updates,\n"
         "               a whole number above 0. After a resume from sleep, a step\n"
         "               of the clock or a change of the time zone, and on SIGUSR1,\n"
         "               a new image comes at once and the next one secs after it.\n"
         "               (default: -wait 300)\n\n"},
        {"-mag", ValueKind::Real, "is not a magnification above 0",
         [](Context& c, const Value& v) {
             // Only the lower end is checked, and 0 itself fails; a large factor such as 12.5 is
             // stored as given.
             if (!(v.real > 0))
                 return c.refuse();
             c.settings.render.zoom = v.real;
         },
         "-mag factor    Specifies the size of the globe in relation to the screen size.\n"
         "               The diameter of the globe is factor (above 0) times the\n"
         "               shorter side of the screen.\n"
         "               (default: -mag 1.0)\n\n"},
        {"-rot", ValueKind::Real, "is not a number of degrees",
         [](Context& c, const Value& v) {
             // Stored as given, not reduced to a single turn: 450 stays 450.
             c.settings.render.rotationDeg = v.real;
             // Records that the switch was used, which the angle alone cannot show: -rot 0 stores
             // the same number as the default that the help names.
             c.settings.rotationGiven = true;
         },
         "-rot angle     A positive angle rotates the globe clockwise, a negative one\n"
         "               counterclockwise (degrees).\n"
         "               (default: -rot 0)\n\n"},
        {"-proj", ValueKind::Text, "is not a projection: globe or flat",
         [](Context& c, const Value& v) {
             // The kind accepts any word, so the choice is checked here. The comparison is exact,
             // capitals included: "Globe" is refused, and the projection stays as it was.
             if (v.text == "globe")
                 c.settings.render.projection = RenderOptions::Projection::Globe;
             else if (v.text == "flat")
                 c.settings.render.projection = RenderOptions::Projection::Flat;
             else
                 c.refuse();
         },
         "-proj kind     How the Earth is drawn: \"globe\", the globe seen from the\n"
         "               viewing position, or \"flat\", the whole Earth as a world map\n"
         "               (equirectangular) centred on the viewing position's\n"
         "               longitude, as wide as the screen times -mag, with the same\n"
         "               light, places, grid and label; no stars, and no -rot.\n"
         "               (default: -proj globe)\n\n"},
        // A field of view the camera cannot have keeps the default.
        {"-fov", ValueKind::Real, kExpectNumber,
         [](Context& c, const Value& v) {
             // Both ends are left out: 0 and kMaxFovDeg itself count as impossible.
             const bool possible = v.real > 0 && v.real < RenderOptions::kMaxFovDeg;
             // A fresh RenderOptions supplies the default, so the number need not be repeated
             // here. An impossible angle also undoes an earlier one: -fov 20 followed by -fov 100
             // ends at the default, not at 20.
             c.settings.render.fovDeg = possible ? v.real : RenderOptions().fovDeg;
         },
         "-fov angle     The field of view in degrees, above 0 and below 90. The globe\n"
         "               keeps the size -mag gives it: a larger angle brings the\n"
         "               viewer nearer, with a stronger perspective that shows less\n"
         "               of the globe. An angle outside that range gives the default.\n"
         "               (default: -fov 0.5)\n\n"},
        {"-markers", ValueKind::None, nullptr,
         [](Context& c, const Value&) { c.settings.loadDefaultMarkers = c.settings.render.markersVisible = true; },
         "-markers       Enable displaying of built-in display markers.\n"},
        {"-nomarkers", ValueKind::None, nullptr,
         [](Context& c, const Value&) { c.settings.loadDefaultMarkers = c.settings.render.markersVisible = false; },
         "-nomarkers     Disable displaying of built-in display markers.\n"
         "               (default: -markers)\n\n"},
        // The file is read at once: its markers come before those of the
        // default file, and an error in it ends the reading.
        {"-markerfile", ValueKind::Text, nullptr,
         [](Context& c, const Value& v) {
             // A false return means that the reason has been printed already, so fail() gets an
             // empty message: the outcome is Failure, but nothing more appears. The effect must
             // have been set by the creator of the parser, as calling an empty std::function
             // throws.
             if (!c.effects.loadMarkerFile(v.text))
                 return c.fail(QByteArray());
             // Reached only when the file could be used. loadDefaultMarkers is left alone, so
             // -nomarkers before this switch still keeps the default markers out, while -nomarkers
             // after it turns the display of all markers off again.
             c.settings.render.markersVisible = true;
         },
         "-markerfile file  Load an additional location marker file. (Have a look at\n"
         "                  the file \"vandri-markers\" in the maps directory to see\n"
         "                  how it is written.) The markers are shown even after\n"
         "                  -nomarkers.\n\n"},
        {"-satfile", ValueKind::Text, nullptr,
         [](Context& c, const Value& v) { c.settings.satFiles.push_back(v.text); },
         "-satfile file  Draw the satellites of the element file (repeatable): sets\n"
         "               of a name line and the two element lines, or bare two-line\n"
         "               sets, as element services publish them. Options may follow\n"
         "               the name: color=NAME|#RRGGBB, track=off, footprint=off.\n"
         "               Each is drawn at its sub-satellite point with its name, its\n"
         "               ground track from 45 minutes before to 90 minutes after\n"
         "               the frame's time and the circle it can be seen from.\n\n"},
        {"-saturl", ValueKind::Url, "is not an http, https or file URL",
         [](Context& c, const Value& v) { c.settings.satUrls.push_back(v.url); },
         "-saturl url    Fetch an element file from url (http, https or file) at\n"
         "               start-up and again every -satrefresh hours (repeatable),\n"
         "               fetched and cached as -cloudurl is, the cache in\n"
         "               ~/.cache/vandri/satellites ($XDG_CACHE_HOME/vandri/satellites).\n\n"},
        {"-satrefresh", ValueKind::Real, "is not a number of hours of 2 or more",
         [](Context& c, const Value& v) {
             // The limit itself is accepted. The message and the help both spell it out as 2, so a
             // change of kMinSatRefreshHours has to be made in those texts too.
             if (!(v.real >= Settings::kMinSatRefreshHours))
                 return c.refuse();
             // There is one interval for all the -saturl addresses, wherever the switch stands
             // among them; a second -satrefresh replaces the first.
             c.settings.satRefreshHours = v.real;
         },
         "-satrefresh hours  The hours between two fetches of each -saturl, 2 or\n"
         "                   more: element services ask for a few requests a day.\n"
         "                   (default: -satrefresh 12)\n\n"},
        {"-satlabel", ValueKind::None, nullptr, [](Context& c, const Value&) { c.settings.render.satelliteLabel = true; },
         "-satlabel      Add the first satellite's position to the label, as in\n"
         "               \"ISS (ZARYA) 51.6 N 12.3 E 417 km\".\n\n"},
        {"-label", ValueKind::None, nullptr, [](Context& c, const Value&) { c.settings.render.labelVisible = true; },
         "-label         Enable displaying of label indicating current date and time etc.\n"},
        {"-nolabel", ValueKind::None, nullptr, [](Context& c, const Value&) { c.settings.render.labelVisible = false; },
         "-nolabel       Disable displaying of the label.\n"
         "               (default: -label)\n\n"},
        {"-labelpos", ValueKind::LabelPos, "is not {+-}X{+-}Y (as in -5+5)",
         [](Context& c, const Value& v) {
             // The offsets keep the sign that the parser gave them, and a negative one is not
             // refused: a minus counts from the right or the bottom edge, as the help explains.
             c.settings.render.labelXPx = v.point.x();
             c.settings.render.labelYPx = v.point.y();
         },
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
         "                (default: -labelpos -5+5)\n\n"},
        {"-ambientlight", ValueKind::Real, kExpectNumber,
         [](Context& c, const Value& v) {
             RenderOptions& o = c.settings.render;
             // One level goes into all three colours, so this replaces an earlier -ambientrgb
             // completely. A level of 130 is stored as 1.0 rather than refused.
             o.ambientRed = o.ambientGreen = o.ambientBlue = clampPercent(v.real) / kPercent;
         },
         "-ambientlight level  Indicates how the dark side of the globe appears:\n"
         "                     0 is totally black, 100 is totally bright, as bright\n"
         "                     as the day side.\n"
         "                     (default: -ambientlight 15)\n\n"},
        {"-ambientrgb", ValueKind::AmbientRgb, "is not RED GREEN BLUE (three percentages)", setAmbientRgb,
         "-ambientrgb rgblevel Works like -ambientlight but takes 3 parameters (red,\n"
         "                     green and blue, each 0 to 100), e.g. -ambientrgb '1 4 20'\n"
         "                     for a bluish night side.\n\n"},
        {"-nice", ValueKind::Whole, kExpectWhole, [](Context& c, const Value& v) { c.effects.setPriority(v.whole); },
         "-nice priority Run the vandri process with the given priority (see nice(1) and\n"
         "               setpriority(2) manual pages).\n\n"},
        {"-nightmap", ValueKind::None, nullptr, [](Context& c, const Value&) { c.settings.useNightMap = true; },
         "-nightmap      Use default world map for the night side. The switch\n"
         "               -ambientlight is ignored when a night map is used.\n"},
        {"-nonightmap", ValueKind::None, nullptr, [](Context& c, const Value&) { c.settings.useNightMap = false; },
         "-nonightmap    Use the day map in ambient light for the night side.\n"
         "               (default: -nonightmap)\n\n"},
        {"-mapfile", ValueKind::Text, nullptr, [](Context& c, const Value& v) { c.settings.mapFile = v.text; },
         "-mapfile file  Use another than the default world map. The file is looked up\n"
         "               as given, then in the maps directory. Maps larger than\n"
         "               4096x2048 (up to 43200x21600) are prepared once into\n"
         "               ~/.cache/vandri/maps and then load at once. The map may be\n"
         "               in any image format that the installed Qt image plugins read:\n"
         "{formats read}\n\n"},
        {"-nightmapfile", ValueKind::Text, nullptr,
         [](Context& c, const Value& v) {
             // Only the name is stored. The file is not looked for while the switches are read, so
             // a missing one causes no failure at this point.
             c.settings.nightMapFile = v.text;
             // Naming a night map also turns it on, without -nightmap. A later -nonightmap clears
             // this flag but not the name, so a further -nightmap returns to the same file.
             c.settings.useNightMap = true;
         },
         "-nightmapfile file  Same as -mapfile, but for the night map.\n\n"},
        {"-cloudmapfile", ValueKind::Text, nullptr,
         [](Context& c, const Value& v) {
             c.settings.cloudMapFile = v.text;
             // The flag goes on together with the name. -cloudfilter sets it as well, and no
             // switch of this table clears it.
             c.settings.useCloudMap = true;
         },
         "-cloudmapfile file  Same as -mapfile, but for the cloud map.\n\n"},
        {"-mapcache", ValueKind::Text,
         "is not a size above 0 (bytes, or a number with K, M, G or T for KiB, MiB, GiB or TiB: 20G)",
         [](Context& c, const Value& v) {
             // The kind is Text, so the suffix is dealt with here and not in SwitchSpec::read().
             // The result needs 64 bits: the 8G that the help gives as default are 8589934592
             // bytes, more than a 32-bit int holds.
             const std::optional<qint64> bytes = switchvalues::parseByteSize(v.text);
             // An empty result is how the parser reports a word that is no size; the earlier limit
             // then stays in force.
             if (!bytes)
                 return c.refuse();
             c.settings.mapCacheBytes = *bytes;
         },
         "-mapcache size The most the prepared maps may take together in\n"
         "               ~/.cache/vandri/maps: bytes, or a number with K, M, G or T\n"
         "               for KiB, MiB, GiB or TiB (20G). When a map is prepared, the\n"
         "               ones used longest ago make room for it, never one in use;\n"
         "               maps not used for 30 days are removed at start-up.\n"
         "               (default: -mapcache 8G)\n\n"},
        {"-cloudurl", ValueKind::Url, "is not an http, https or file URL",
         [](Context& c, const Value& v) { c.settings.cloudUrl = v.url; },
         "-cloudurl url  Fetch the cloud map from url (http, https or file), an\n"
         "               equirectangular image in a format -mapfile reads, at start-up\n"
         "               and again every -cloudrefresh hours; the frames go on with\n"
         "               the map they have while it comes. The last map fetched is\n"
         "               kept in ~/.cache/vandri/clouds ($XDG_CACHE_HOME/vandri/clouds)\n"
         "               and used at once at the next start, and a refresh asks the\n"
         "               server whether it has changed. A fetch that fails prints one\n"
         "               line and keeps the map in use. A -cloudmapfile is used until\n"
         "               the url delivers; -dump and -once wait for the first fetch.\n\n"},
        {"-cloudrefresh", ValueKind::Real, "is not a number of hours of 0.5 or more",
         [](Context& c, const Value& v) {
             // A shorter interval is refused, not raised to the limit: with the 0.5 that the
             // message names, 0.25 fails and 0.5 passes. The number stands in the message and the
             // help as well as in the constant.
             if (!(v.real >= Settings::kMinCloudRefreshHours))
                 return c.refuse();
             // Neither this setter nor that of -cloudurl looks at what the other stored, so the
             // two may come in either order, and an interval without a URL is no error.
             c.settings.cloudRefreshHours = v.real;
         },
         "-cloudrefresh hours  The hours between two fetches of -cloudurl, 0.5 or\n"
         "                     more. After failed fetches the wait doubles, up to 8\n"
         "                     times as long.\n"
         "                     (default: -cloudrefresh 3)\n\n"},
        {"-cloudfilter", ValueKind::Whole, kExpectWhole,
         [](Context& c, const Value& v) {
             // A number out of range moves to the nearest limit instead of being refused: -5
             // becomes 0, and 1000 becomes kMaxCloudFilter, which the help gives as 255.
             c.settings.render.cloudFilter = std::clamp(v.whole, 0, RenderOptions::kMaxCloudFilter);
             // Turns the cloud map on even when no -cloudmapfile was given; the file name stays as
             // it was.
             c.settings.useCloudMap = true;
         },
         "-cloudfilter n Used with -cloudmapfile or -cloudurl, this controls how much\n"
         "               cloud is shown: n goes from 0 (all cloud) to 255 (only the\n"
         "               brightest clouds). The default value is 110.\n"},
        {"-backg", ValueKind::Text, nullptr,
         [](Context& c, const Value& v) {
             // Whether the image is scaled or tiled is kept apart, in backImageTiled, so -tiled
             // works before this switch as well as after it.
             c.settings.backImageFile = v.text;
             c.settings.useBackImage = true;
             // Takes effect at this point of the reading, so the order decides: -backg sky.png
             // -stars keeps the stars, -stars -backg sky.png loses them.
             c.settings.render.starsVisible = false;
         },
         "-backg file    Use the image in file (in a format -mapfile reads) as the\n"
         "               screen background, instead of a black screen. Stars are\n"
         "               switched off; use -stars after -backg to have both.\n\n"},
        {"-tiled", ValueKind::None, nullptr, [](Context& c, const Value&) { c.settings.backImageTiled = true; },
         "-tiled         The background image specified using -backg is by default\n"
         "               scaled to the screen size. With this switch it is tiled\n"
         "               instead.\n"},
        {"-center", ValueKind::None, nullptr, [](Context& c, const Value&) { c.settings.backImageTiled = false; },
         "-center        Scale the background image to the screen size again, as\n"
         "               without -tiled.\n"
         "               (default: -center)\n\n"},
        {"-kde", ValueKind::None, nullptr, [](Context& c, const Value&) { c.settings.kde = true; },
         "-kde           Use this option when the globe disappears after switching\n"
         "               virtual screens. This is needed when using KDE.\n\n"},
        {"-span", ValueKind::None, nullptr, [](Context& c, const Value&) { c.settings.span = true; },
         "-span          Draws one globe over the whole desktop instead of one globe\n"
         "               on each screen.\n\n"},
        {"-dump", ValueKind::None, nullptr, [](Context& c, const Value&) { c.settings.dump = true; },
         "-dump          Saves the rendered image to the file specified with the -outfile\n"
         "               option and exits.\n"
         "               (default: \"vandri-dump.bmp\")\n\n"},
        {"-dumpcmd", ValueKind::Text, nullptr, setDumpCommand,
         "-dumpcmd cmd   Saves the rendered image to \"vandri.bmp\" in the current\n"
         "               directory at every update and runs the command cmd with the\n"
         "               image file name as argument, e.g. '-dumpcmd Esetroot'.\n\n"},
        {"-outfile", ValueKind::Text, nullptr,
         [](Context& c, const Value& v) { c.settings.outFileName = QString::fromLocal8Bit(v.text); },
         "-outfile file  Specifies the output file name for the -dump option. Its\n"
         "               extension chooses the format (BMP for .bmp, for no extension\n"
         "               and for one that cannot be written), one of those that the\n"
         "               installed Qt image plugins write:\n"
         "{formats written}\n\n"},
        {"-once", ValueKind::None, nullptr, [](Context& c, const Value&) { c.settings.once = true; },
         "-once          With this option, Vandri renders an image once and exits.\n\n"},
        {"-grid", ValueKind::None, nullptr, [](Context& c, const Value&) { c.settings.render.gridType = 1; },
         "-grid          Enable displaying of grid on the globe.\n"},
        {"-nogrid", ValueKind::None, nullptr, [](Context& c, const Value&) { c.settings.render.gridType = 0; },
         "-nogrid        Disable displaying of grid on the globe.\n"},
        {"-newgrid", ValueKind::None, nullptr, [](Context& c, const Value&) { c.settings.render.gridType = 2; },
         "-newgrid       Displays a more fancy grid, shaded like the globe.\n"
         "               (default: -nogrid)\n\n"},
        {"-grid1", ValueKind::Whole, kExpectPositiveWhole,
         [](Context& c, const Value& v) { setGrid(c, v, c.settings.render.gridLinesPerQuarter); },
         "-grid1 grid1   Specify the spacing of major grid lines: they are drawn with a\n"
         "               90/grid1 degree spacing.\n"
         "               (default: 6, that is 15\xb0 between grid lines)\n\n"},
        {"-grid2", ValueKind::Whole, kExpectPositiveWhole,
         [](Context& c, const Value& v) { setGrid(c, v, c.settings.gridDotsPerGap); },
         "-grid2 grid2   Specify spacing of dots along major grid lines. Along the\n"
         "               grid lines there are dots every 90/(grid1 x grid2) degrees.\n"
         "               (default: 15, with -grid1 6 a dot every 1\xb0)\n\n"},
        {"-timewarp", ValueKind::Real, kExpectNumber,
         [](Context& c, const Value& v) {
             // A factor of 0 passes. refuseNegative() is used because the wording depends on where
             // the word came from; the text given here is for the command line only and brings its
             // own newline, as it is printed ahead of the usage text.
             if (v.real < 0)
                 return c.refuseNegative("Error: timewarp must be positive!\n");
             c.settings.timeWarp = v.real;
         },
         "-timewarp factor  Scale the apparent rate at which time progresses by 'factor'.\n"
         "                  (default: -timewarp 1.0)\n\n"},
        {"-size", ValueKind::Size, "is not WIDTH,HEIGHT",
         [](Context& c, const Value& v) {
             // parseSize() checks the form and leaves the sign to this setter, so 0,768 gets this
             // far. The message differs from the entry's own because such a value does have the
             // form WIDTH,HEIGHT and needs to be told what else is wanted.
             if (v.size.width() <= 0 || v.size.height() <= 0)
                 return c.refuse("is not WIDTH,HEIGHT: both must be 1 or more");
             c.settings.size = v.size;
         },
         "-size size_spec Specify the size of the image to be rendered (useful in\n"
         "                conjunction with -dump). size_spec consists of two positive\n"
         "                integers, the width and the height, separated as in a\n"
         "                pos_spec or by an x, e.g. -size 1024,768 or -size 1024x768.\n"
         "                (default: the size of each screen, one globe a screen)\n\n"},
        {"-shift", ValueKind::Shift, "is not X Y (two whole numbers and a blank between them)",
         [](Context& c, const Value& v) {
             // Unlike a size, an offset may be 0 or negative, so there is nothing to refuse: '10
             // -20' stores 10 for x and -20 for y.
             c.settings.render.shiftXPx = v.point.x();
             c.settings.render.shiftYPx = v.point.y();
         },
         "-shift spec    Specify that the center of the rendered image should be shifted\n"
         "               by an amount: the X and Y offsets in pixels, two integers\n"
         "               separated by a blank (e.g. -shift '10 -20').\n"
         "               (default: the globe is centered)\n\n"},
        {"-stars", ValueKind::None, nullptr, [](Context& c, const Value&) { c.settings.render.starsVisible = true; },
         "-stars         Enable displaying of stars in the background (default)\n"},
        {"-nostars", ValueKind::None, nullptr, [](Context& c, const Value&) { c.settings.render.starsVisible = false; },
         "-nostars       Disable displaying of stars in the background.\n\n"},
        {"-starfreq", ValueKind::Real, kExpectNumber,
         [](Context& c, const Value& v) {
             // Handled as for -timewarp: 0 passes, and only a number below it is refused, in the
             // wording that suits its source.
             if (v.real < 0)
                 return c.refuseNegative("Error: star frequency must be positive!\n");
             c.settings.render.starFrequency = v.real;
         },
         "-starfreq frequency    If displaying of stars is enabled, this fraction of\n"
         "                       the background pixels become stars (0.002 is 0.2%%).\n"
         "                       (default: -starfreq 0.002)\n\n"},
        {"-term", ValueKind::Percent, kExpectPercent,
         [](Context& c, const Value& v) { c.settings.render.transition = v.real; },
         "-term pct      Specify the shading discontinuity at the terminator (day/night\n"
         "               line): 0 to 100, where 100 is the maximum discontinuity and 0\n"
         "               a very smooth transition.\n"
         "               (default: -term 0)\n\n"},
        {"-shade_area", ValueKind::Percent, kExpectPercent,
         [](Context& c, const Value& v) { c.settings.render.shadeArea = v.real; },
         "-shade_area pct Specify the proportion of the day-side to be progressively\n"
         "                shaded prior to the terminator: 100 shades the whole day\n"
         "                side, 0 none; 60 leaves the 40%% nearest the sun unshaded.\n"
         "                (default: -shade_area 100)\n\n"},
        // -quit, -refresh and -help act at once: the switches after them are not read.
        {"-quit", ValueKind::None, nullptr, [](Context& c, const Value&) { c.end(SwitchEnding::Quit); },
         "-quit          Ends the Vandri that runs on this display. (Starting Vandri\n"
         "               on a display where one runs already also ends that one: the\n"
         "               new one takes over.)\n\n"},
        {"-refresh", ValueKind::None, nullptr, [](Context& c, const Value&) { c.end(SwitchEnding::Refresh); },
         "-refresh       Asks the Vandri that runs on this display for a new image at\n"
         "               once (as SIGUSR1 does) and exits; status 1 when none runs.\n\n"},
        // Looked for before the switches are read (SwitchParser).
        {"-noconfig", ValueKind::None, nullptr, [](Context&, const Value&) {},
         "-noconfig      Does not read the configuration file\n"
         "               ~/.config/vandri/vandri.conf\n"
         "               ($XDG_CONFIG_HOME/vandri/vandri.conf).\n\n"},
        {"-help", ValueKind::None, nullptr, [](Context& c, const Value&) { c.end(SwitchEnding::Help); },
         "-help          Display this help text, with the image formats that can be\n"
         "               read and written.\n\n"},
    };
    // All callers share this one vector. It is const, so it cannot grow, and the entries keep
    // their addresses.
    return table;
}

// Walks the table and returns the first entry of that name, or null for an unknown word, so a
// second entry with the same name would never be reached. SwitchParser uses it twice: to step over
// values while it looks for -noconfig, and to read each switch. The pointer belongs to the table
// and must not be deleted.
const SwitchSpec* SwitchTable::find(const QByteArray& name)
{
    for (const SwitchSpec& entry : all()) {
        // Compares the whole name, capitals included: "-cloud" does not stand for -cloudurl, and
        // "-Help" is unknown.
        if (name == entry.name)
            return &entry;
    }
    return nullptr;
}

// Lists the names in table order, with their leading "-". They are plain ASCII, so the conversion
// from Latin-1 leaves them as they are.
QStringList SwitchTable::names()
{
    QStringList names;
    for (const SwitchSpec& entry : all())
        names << QString::fromLatin1(entry.name);
    return names;
}

// Joins the help lines just as the entries hold them. The result therefore still contains "%%" and
// the placeholders {formats read} and {formats written}, which have to be replaced before it is
// shown. The degree signs are single Latin-1 bytes, so the text must not be decoded as UTF-8.
QByteArray SwitchTable::help()
{
    QByteArray text;
    // Nothing is put between two entries: each has to bring its own newlines, and an entry that
    // ends without one would run into the next switch's first line.
    for (const SwitchSpec& entry : all())
        text += entry.help;
    return text;
}
