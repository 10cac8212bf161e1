// SPDX-License-Identifier: GPL-2.0-or-later
// The command line of the real executable: messages, streams, exit statuses,
// and the effect of each switch on the image it writes with -dump, compared
// pixel by pixel with the renderer set up by hand.
#include "framerecorder.h"
#include "programrun.h"
#include "support/smalltmpfs.h"

#include "astro/moonpos.h"
#include "markers/markerlist.h"
#include "maps/mapsearch.h"
#include "render/renderer.h"
#include "render/renderfixture.h"

#include <QImage>

#include <cstdlib>
#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QThread>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

using testsupport::differingPixels;
using testsupport::runProgram;

// --- errors -------------------------------------------------------------------

enum class Out { Nothing, Usage, Help };

// One run of the program and what it must leave behind. `err` is compared with the whole of
// stderr, while `out` selects how stdout is judged: `Nothing` expects `outPrefix` alone, `Usage`
// expects `outPrefix` followed by the usage text, and `Help` looks at the start of the text and
// ignores `outPrefix`.
struct ErrorCase {
    QStringList args;
    int status;
    QByteArray outPrefix;   // printed before the usage text
    Out out;
    QByteArray err;
};

// GoogleTest finds this overload by argument-dependent lookup, so it has to stay in the namespace
// of `ErrorCase`. With it a failing row is named by its command line; without it the report would
// show the raw bytes of the struct.
void PrintTo(const ErrorCase& c, std::ostream* os) { *os << c.args.join(' ').toStdString(); }

// Carries no state; it ties the parameter type to the TEST_P below and gives the table a suite to
// instantiate.
class CommandLineErrors : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(CommandLineErrors, MessageStreamAndStatus)
{
    const ErrorCase c = GetParam();
    // The program runs in a directory that has the maps, so a missing map cannot be the reason for
    // a failure the row expects from its switches.
    const auto run = runProgram(testsupport::binaryPath(), c.args, dirWithMaps());
    const QString what = c.args.join(' ');
    EXPECT_FALSE(run.crashed) << what.toStdString();
    EXPECT_EQ(run.exitCode, c.status) << what.toStdString();
    // An exact comparison, so a stray warning from a library or a second message after the first
    // breaks the row as well.
    EXPECT_EQ(run.err, c.err) << what.toStdString();
    // Puts the expected stdout together from its parts. For `-timewarp -0.5` that is the timewarp
    // line and then the usage text, both on the same stream and in this order.
    QByteArray out = c.outPrefix;
    if (c.out == Out::Usage)
        out += usageText(testsupport::binaryPath());
    // The help text is checked here by its opening alone, which is enough to tell it from the
    // usage text; the Help test goes through its blocks.
    if (c.out == Out::Help)
        EXPECT_TRUE(run.out.startsWith("Vandri 0.5 command line options:\n\n-pos pos_spec")) << what.toStdString();
    else
        EXPECT_EQ(run.out, out) << what.toStdString();
}

// These two messages are expected through `outPrefix`, that is on stdout in front of the usage
// text, unlike the messages made by `bad`, which the table expects on stderr.
const QByteArray kTimewarp = "Error: timewarp must be positive!\n";
const QByteArray kStarfreq = "Error: star frequency must be positive!\n";

// What a switch's message says after the value.
const char* const kNotSize = "is not WIDTH,HEIGHT";
// For a size that reads as two numbers of which at least one is below 1, as in `0,768` or
// `1024/-1`. A value that does not give two numbers, such as `1024` or `1920x`, gets `kNotSize`
// instead.
const char* const kZeroSize = "is not WIDTH,HEIGHT: both must be 1 or more";
// The comma in `10,20` is enough for this message: -shift takes blanks between its numbers,
// whereas -size also accepts a comma, a slash or an x.
const char* const kNotShift = "is not X Y (two whole numbers and a blank between them)";
const char* const kNotRGB = "is not RED GREEN BLUE (three percentages)";
const char* const kNotGeometry = "is not {+-}X{+-}Y (as in -5+5)";
const char* const kNotWhole = "is not a whole number";
const char* const kNotPositiveWhole = "is not a whole number above 0";
const char* const kNotPercent = "is not a percentage from 0 to 100";
const char* const kNotMagnification = "is not a magnification above 0";
const char* const kNotDegrees = "is not a number of degrees";
const char* const kNotNumber = "is not a number";
const char* const kNotSeconds = "is not a whole number of seconds above 0";
const char* const kNotHours = "is not a number of hours of 0.5 or more";
const char* const kNotUrl = "is not an http, https or file URL";
const char* const kNotByteSize =
    "is not a size above 0 (bytes, or a number with K, M, G or T for KiB, MiB, GiB or TiB: 20G)";
const char* const kNotPosition =
    "is not a position: random, moonpos, fixed LAT LON, sunrel LAT LON or orbit PERIOD INCLINATION [SHIFT]";

/// The one line for a value that `name` cannot use.
QByteArray bad(const char* name, const char* value, const char* expected)
{
    // The value is repeated exactly as typed, leading blanks included: `bad("-size", "1024",
    // kNotSize)` gives `vandri: -size: "1024" is not WIDTH,HEIGHT` and a newline. The chain has to
    // start with a QByteArray, because two plain char pointers cannot be added.
    return QByteArray("vandri: ") + name + ": \"" + value + "\" " + expected + "\n";
}

// Several rows fix the order of work as well as the wording. Switches are handled from left to
// right and the first one that ends the program wins: `-help -foo` shows the help with status 0,
// `-foo -help` complains about -foo with status 1, and a bad orbit in front of -foo hides the
// unknown switch. A word after a switch that takes a value is that value even with a leading
// minus, so `-grid2 -3` is a bad number and not an unknown switch. -rot with a flat map is refused
// even for an angle of 0.
INSTANTIATE_TEST_SUITE_P(Table, CommandLineErrors, ::testing::Values(
    ErrorCase{{"-foo"}, 1, "", Out::Usage, "Unknown command line switch: -foo\n\n"},
    ErrorCase{{"stray"}, 1, "", Out::Usage, "Unknown command line switch: stray\n\n"},
    ErrorCase{{"-Dump"}, 1, "", Out::Usage, "Unknown command line switch: -Dump\n\n"},
    ErrorCase{{"-outfile"}, 1, "", Out::Usage, "vandri: -outfile: the value is missing\n"},
    ErrorCase{{"-wait"}, 1, "", Out::Usage, "vandri: -wait: the value is missing\n"},
    ErrorCase{{"-size", "1024"}, 1, "", Out::Usage, bad("-size", "1024", kNotSize)},
    ErrorCase{{"-size", "0,768"}, 1, "", Out::Usage, bad("-size", "0,768", kZeroSize)},
    ErrorCase{{"-size", "1024/-1"}, 1, "", Out::Usage, bad("-size", "1024/-1", kZeroSize)},
    ErrorCase{{"-shift", "10,20"}, 1, "", Out::Usage, bad("-shift", "10,20", kNotShift)},
    ErrorCase{{"-ambientrgb", "1,4"}, 1, "", Out::Usage, bad("-ambientrgb", "1,4", kNotRGB)},
    ErrorCase{{"-ambientrgb", "14"}, 1, "", Out::Usage, bad("-ambientrgb", "14", kNotRGB)},
    ErrorCase{{"-labelpos", "5+5"}, 1, "", Out::Usage, bad("-labelpos", "5+5", kNotGeometry)},
    ErrorCase{{"-labelpos", "-5"}, 1, "", Out::Usage, bad("-labelpos", "-5", kNotGeometry)},
    ErrorCase{{"-labelpos", "-5x5"}, 1, "", Out::Usage, bad("-labelpos", "-5x5", kNotGeometry)},
    ErrorCase{{"-grid1", "0"}, 1, "", Out::Usage, bad("-grid1", "0", kNotPositiveWhole)},
    ErrorCase{{"-grid2", "-3"}, 1, "", Out::Usage, bad("-grid2", "-3", kNotPositiveWhole)},
    ErrorCase{{"-term", "100.01"}, 1, "", Out::Usage, bad("-term", "100.01", kNotPercent)},
    ErrorCase{{"-shade_area", "-1"}, 1, "", Out::Usage, bad("-shade_area", "-1", kNotPercent)},
    ErrorCase{{"-timewarp", "-0.5"}, 1, kTimewarp, Out::Usage, ""},
    ErrorCase{{"-starfreq", "-1"}, 1, kStarfreq, Out::Usage, ""},
    ErrorCase{{"-pos", "fixed"}, 1, "", Out::Usage, bad("-pos", "fixed", kNotPosition)},
    ErrorCase{{"-pos", "fixed 10"}, 1, "", Out::Usage, bad("-pos", "fixed 10", kNotPosition)},
    ErrorCase{{"-pos", "north 10 20"}, 1, "", Out::Usage, bad("-pos", "north 10 20", kNotPosition)},
    ErrorCase{{"-pos", " fixed 10 20"}, 1, "", Out::Usage, bad("-pos", " fixed 10 20", kNotPosition)},
    ErrorCase{{"-pos", "orbit 4.2"}, 1, "", Out::Usage, bad("-pos", "orbit 4.2", kNotPosition)},
    ErrorCase{{"-pos", "orbit 4.2,26.3"}, 1, "", Out::Usage, bad("-pos", "orbit 4.2,26.3", kNotPosition)},
    ErrorCase{{"-pos", "orbit 0 10"}, 1, "", Out::Nothing, "orbit period must be a positive number.\n"},
    ErrorCase{{"-pos", "orbit 1 91"}, 1, "", Out::Nothing, "orbit inclination must be between -90 and 90\n"},
    ErrorCase{{"-pos", "orbit 1 30 -1"}, 1, "", Out::Nothing, "orbit shift must be larger than or equal to zero\n"},
    ErrorCase{{"-pos", "orbit 0 10", "-foo"}, 1, "", Out::Nothing, "orbit period must be a positive number.\n"},
    ErrorCase{{"-markerfile", "no-such-file"}, 1, "", Out::Nothing,
              "Cannot read marker file \"no-such-file\": No such file or directory\n"},
    ErrorCase{{"-help", "-foo"}, 0, "", Out::Help, ""},
    ErrorCase{{"-wait", "5", "-help"}, 0, "", Out::Help, ""},
    ErrorCase{{"-foo", "-help"}, 1, "", Out::Usage, "Unknown command line switch: -foo\n\n"},
    // Reals that are no number a user means.
    ErrorCase{{"-mag", "nan"}, 1, "", Out::Usage, bad("-mag", "nan", kNotMagnification)},
    ErrorCase{{"-rot", "inf"}, 1, "", Out::Usage, bad("-rot", "inf", kNotDegrees)},
    ErrorCase{{"-ambientlight", "-nan"}, 1, "", Out::Usage, bad("-ambientlight", "-nan", kNotNumber)},
    ErrorCase{{"-ambientrgb", "1 nan 3"}, 1, "", Out::Usage, bad("-ambientrgb", "1 nan 3", kNotRGB)},
    ErrorCase{{"-timewarp", "1e999"}, 1, "", Out::Usage, bad("-timewarp", "1e999", kNotNumber)},
    ErrorCase{{"-starfreq", "infinity"}, 1, "", Out::Usage, bad("-starfreq", "infinity", kNotNumber)},
    ErrorCase{{"-fov", "nan"}, 1, "", Out::Usage, bad("-fov", "nan", kNotNumber)},
    ErrorCase{{"-term", "nan"}, 1, "", Out::Usage, bad("-term", "nan", kNotPercent)},
    ErrorCase{{"-pos", "fixed nan 10"}, 1, "", Out::Usage, bad("-pos", "fixed nan 10", kNotPosition)},
    ErrorCase{{"-pos", "sunrel 10 inf"}, 1, "", Out::Usage, bad("-pos", "sunrel 10 inf", kNotPosition)},
    ErrorCase{{"-pos", "orbit inf 10"}, 1, "", Out::Usage, bad("-pos", "orbit inf 10", kNotPosition)},
    ErrorCase{{"-pos", "orbit 1 10 nan"}, 1, "", Out::Usage, bad("-pos", "orbit 1 10 nan", kNotPosition)},
    // Values that can only be mistakes.
    ErrorCase{{"-mag", "0"}, 1, "", Out::Usage, bad("-mag", "0", kNotMagnification)},
    ErrorCase{{"-mag", "-1"}, 1, "", Out::Usage, bad("-mag", "-1", kNotMagnification)},
    ErrorCase{{"-mag", "1.5x"}, 1, "", Out::Usage, bad("-mag", "1.5x", kNotMagnification)},
    ErrorCase{{"-rot", "abc"}, 1, "", Out::Usage, bad("-rot", "abc", kNotDegrees)},
    ErrorCase{{"-proj", "round"}, 1, "", Out::Usage, bad("-proj", "round", "is not a projection: globe or flat")},
    ErrorCase{{"-proj", "Flat"}, 1, "", Out::Usage, bad("-proj", "Flat", "is not a projection: globe or flat")},
    ErrorCase{{"-rot", "0", "-proj", "flat", "-dump"}, 1, "", Out::Nothing,
              "vandri: -rot: a flat map is always drawn north up; -rot cannot be used with -proj flat\n"},
    ErrorCase{{"-timewarp", "fast"}, 1, "", Out::Usage, bad("-timewarp", "fast", kNotNumber)},
    ErrorCase{{"-wait", "0"}, 1, "", Out::Usage, bad("-wait", "0", kNotSeconds)},
    ErrorCase{{"-wait", "0.5"}, 1, "", Out::Usage, bad("-wait", "0.5", kNotSeconds)},
    ErrorCase{{"-wait", "-5"}, 1, "", Out::Usage, bad("-wait", "-5", kNotSeconds)},
    ErrorCase{{"-wait", "soon"}, 1, "", Out::Usage, bad("-wait", "soon", kNotSeconds)},
    ErrorCase{{"-wait", "-2147483648"}, 1, "", Out::Usage, bad("-wait", "-2147483648", kNotSeconds)},
    ErrorCase{{"-nice", "high"}, 1, "", Out::Usage, bad("-nice", "high", kNotWhole)},
    ErrorCase{{"-cloudfilter", "12.5"}, 1, "", Out::Usage, bad("-cloudfilter", "12.5", kNotWhole)},
    ErrorCase{{"-cloudrefresh", "0.1"}, 1, "", Out::Usage, bad("-cloudrefresh", "0.1", kNotHours)},
    ErrorCase{{"-cloudrefresh", "0.49"}, 1, "", Out::Usage, bad("-cloudrefresh", "0.49", kNotHours)},
    ErrorCase{{"-cloudrefresh", "-3"}, 1, "", Out::Usage, bad("-cloudrefresh", "-3", kNotHours)},
    ErrorCase{{"-cloudrefresh", "daily"}, 1, "", Out::Usage, bad("-cloudrefresh", "daily", kNotHours)},
    ErrorCase{{"-cloudrefresh", "inf"}, 1, "", Out::Usage, bad("-cloudrefresh", "inf", kNotHours)},
    ErrorCase{{"-mapcache", "0"}, 1, "", Out::Usage, bad("-mapcache", "0", kNotByteSize)},
    ErrorCase{{"-mapcache", "lots"}, 1, "", Out::Usage, bad("-mapcache", "lots", kNotByteSize)},
    ErrorCase{{"-mapcache", "20X"}, 1, "", Out::Usage, bad("-mapcache", "20X", kNotByteSize)},
    ErrorCase{{"-cloudurl"}, 1, "", Out::Usage, "vandri: -cloudurl: the value is missing\n"},
    ErrorCase{{"-cloudurl", "clouds.jpg"}, 1, "", Out::Usage, bad("-cloudurl", "clouds.jpg", kNotUrl)},
    ErrorCase{{"-cloudurl", "ftp://example.org/c.jpg"}, 1, "", Out::Usage,
              bad("-cloudurl", "ftp://example.org/c.jpg", kNotUrl)},
    ErrorCase{{"-cloudurl", "data:image/png;base64,AAAA"}, 1, "", Out::Usage,
              bad("-cloudurl", "data:image/png;base64,AAAA", kNotUrl)},
    ErrorCase{{"-cloudurl", "file:clouds.jpg"}, 1, "", Out::Usage, bad("-cloudurl", "file:clouds.jpg", kNotUrl)},
    ErrorCase{{"-cloudurl", "file://host/c.jpg"}, 1, "", Out::Usage, bad("-cloudurl", "file://host/c.jpg", kNotUrl)},
    ErrorCase{{"-cloudurl", "https:///c.jpg"}, 1, "", Out::Usage, bad("-cloudurl", "https:///c.jpg", kNotUrl)},
    ErrorCase{{"-grid1", "4.5"}, 1, "", Out::Usage, bad("-grid1", "4.5", kNotPositiveWhole)},
    ErrorCase{{"-term", "half"}, 1, "", Out::Usage, bad("-term", "half", kNotPercent)},
    ErrorCase{{"-size", "0,0"}, 1, "", Out::Usage, bad("-size", "0,0", kZeroSize)},
    ErrorCase{{"-size", "1920x"}, 1, "", Out::Usage, bad("-size", "1920x", kNotSize)},
    ErrorCase{{"-size", "wide,high"}, 1, "", Out::Usage, bad("-size", "wide,high", kNotSize)},
    ErrorCase{{"-shift", "left 10"}, 1, "", Out::Usage, bad("-shift", "left 10", kNotShift)},
    ErrorCase{{"-pos", "sunrel"}, 1, "", Out::Usage, bad("-pos", "sunrel", kNotPosition)},
    ErrorCase{{"-pos", "fixed north 10"}, 1, "", Out::Usage, bad("-pos", "fixed north 10", kNotPosition)},
    ErrorCase{{"-ambientrgb", "1,,3"}, 1, "", Out::Usage, bad("-ambientrgb", "1,,3", kNotRGB)}));

// Runs -help under three locales and uses the output of the first as the yardstick for the other
// two, so the detailed checks are needed just once.
TEST(Help, BlocksInOrderWithPercentSignsAndDegreeSigns)
{
    // A locale without UTF-8 gets the texts as written, in Latin-1.
    const auto run = runProgram(testsupport::binaryPath(), {"-help"}, testsupport::makeTempDir(), {"LC_ALL=C"});
    EXPECT_EQ(run.exitCode, 0);
    const QByteArray& out = run.out;
    // The start of each option's block, in the order they must appear. The blanks at the end
    // matter: they keep `-grid` from matching the line of `-grid1`, `-label` that of `-labelpos`,
    // and `-dump` that of `-dumpcmd`.
    const char* firsts[] = {"-pos pos_spec  ", "-wait secs     ", "-mag factor    ", "-rot angle     ",
                            "-proj kind     ", "-fov angle     ", "-markers       ", "-markerfile file  ",
                            "-satfile file  ", "-saturl url    ", "-satrefresh hours  ",
                            "-satlabel      ", "-label         ", "-labelpos geom  ", "-ambientlight level  ",
                            "-ambientrgb rgblevel ",
                            "-nice priority ", "-nightmap      ", "-mapfile file  ",
                            "-nightmapfile file  ", "-cloudmapfile file  ", "-mapcache size ", "-cloudurl url  ",
                            "-cloudrefresh hours  ", "-cloudfilter n ",
                            "-backg file    ", "-tiled         ", "-center        ", "-kde           ",
                            "-span          ", "-dump          ",
                            "-dumpcmd cmd   ", "-outfile file  ", "-once          ", "-grid          ",
                            "-grid1 grid1   ", "-grid2 grid2   ", "-timewarp factor  ",
                            "-size size_spec ", "-shift spec    ", "-stars         ",
                            "-starfreq frequency    ", "-term pct      ", "-shade_area pct ",
                            "-quit          ", "-refresh       ", "-noconfig      ", "-help          "};
    qsizetype at = 0;
    for (const char* first : firsts) {
        // The newline in front ties the match to the start of a line, so a switch mentioned inside
        // another option's text does not count. Since the search begins at the previous match, a
        // block that has moved ahead of its neighbour is not found and gives -1.
        const qsizetype found = out.indexOf(QByteArray("\n") + first, at);
        // This has to stop the test: carrying on after -1 would set `at` to 0, and the next search
        // would start from the top and lose the order.
        ASSERT_GE(found, 0) << first;
        // One past the newline just matched, so the next search cannot find the same place again.
        at = found + 1;
    }
    EXPECT_TRUE(out.contains("The default value is 110.\n-backg file"));   // no empty line after it
    EXPECT_TRUE(out.contains("(0.002 is 0.2%)"));
    EXPECT_TRUE(out.contains("40% nearest"));
    // A doubled percent sign is how printf-style formats spell a single one, so finding it would
    // mean a text was printed without being formatted. The next check does the same for a
    // `{formats` marker that was not replaced.
    EXPECT_FALSE(out.contains("%%"));
    EXPECT_FALSE(out.contains("{formats"));
    // In Latin-1 the degree sign is the single byte B0, in UTF-8 it is C2 B0. The count of B0
    // alone would be 2 for either encoding, so the check for no C2 B0 pairs is what proves this
    // output to be Latin-1.
    EXPECT_EQ(out.count("\xb0"), 2);
    EXPECT_EQ(out.count("\xc2\xb0"), 0);
    EXPECT_TRUE(out.endsWith("-help          Display this help text, with the image formats that can be\n"
                             "               read and written.\n\n"));

    // POSIX is the C locale under its other name.
    const auto posix = runProgram(testsupport::binaryPath(), {"-help"}, testsupport::makeTempDir(), {"LC_ALL=POSIX"});
    EXPECT_EQ(posix.exitCode, 0);
    EXPECT_EQ(posix.out, out);

    // In a UTF-8 locale the degree sign is UTF-8, the rest unchanged.
    const auto utf8 = runProgram(testsupport::binaryPath(), {"-help"}, testsupport::makeTempDir(), {"LC_ALL=C.UTF-8"});
    EXPECT_EQ(utf8.exitCode, 0);
    EXPECT_EQ(utf8.out.count("\xc2\xb0"), 2);
    // `replace` changes the array in place, hence the copy. Turning the two-byte degree signs back
    // into single bytes must give the C-locale text byte for byte, which shows that nothing else
    // depends on the encoding.
    QByteArray latin1 = utf8.out;
    EXPECT_EQ(latin1.replace("\xc2\xb0", "\xb0"), out);
}

// --- what the switches do to the image ------------------------------------------------

const QSize kSize(160, 120);

/// The moment and view of the frames set up by hand.
FrameAt at;

/// The renderer as the program sets it up with no switches.
std::unique_ptr<Renderer> defaultRenderer(const QString& dir, QSize size = kSize)
{
    // The maps are looked up relative to the current directory, so the test process moves into
    // `dir` while the renderer is made, just as the program runs there, and then moves back so
    // that later relative paths are not affected.
    const QString saved = QDir::currentPath();
    QDir::setCurrent(dir);
    auto r = makeRenderer(size, nullptr, RenderOptions());
    QDir::setCurrent(saved);
    // Values that the program uses when no switch changes them. The label offsets correspond to
    // `-labelpos -5+5`. A test for a switch overrides these afterwards with its own `reconfigure`.
    reconfigure(*r, [&](RenderOptions& o) {
        o.zoom = 1.0;
        o.shadeArea = 1.0;
        o.labelXPx = -5;
        o.labelYPx = 5;
    });
    // `at` is shared by the tests in this file, so it is reset here to keep one test's moment or
    // view out of the next. Because of this reset, callers must change `at` after calling this
    // function; anything set before is lost.
    at = FrameAt();
    at.sky = Sky::at(kFrozenTime);
    // With no -pos the view is centred on the point below the sun. The sun's place is read from
    // `at`, so `sky` has to be set first.
    at.view = {at.sunLatDeg(), at.sunLonDeg()};
    return r;
}

/// The next frame of `r`. The program's stars come from the unseeded runtime
/// generator, so the first frame of each renderer starts from seed 1.
QImage rendered(Renderer& r, bool firstFrame = true)
{
    // A C program that never calls `srand` gets the sequence of seed 1, so seeding with 1 here
    // reproduces the stars of a freshly started process. For a second frame pass false: the
    // program's generator simply runs on, and seeding again would repeat the first frame's
    // numbers.
    if (firstFrame)
        std::srand(1);
    r.renderFrame(at.sky, at.view);
    const QImage img = r.getImage();
    // RGB32 has no alpha channel, so the comparison with an image read back from a file depends on
    // the colours alone.
    return img.convertToFormat(QImage::Format_RGB32);
}

// One set of switches and the same effect made by hand. `setUp` may change the renderer's options,
// the shared `at`, or neither. When `args` contain -size, `size` must say the same, because the
// reference renderer is built from it.
struct DumpCase {
    const char* what;
    QStringList args;
    std::function<void(Renderer&)> setUp;
    QSize size = kSize;
};

void PrintTo(const DumpCase& c, std::ostream* os) { *os << c.what; }

// The plain TESTs further down use the same suite name but not this fixture. GoogleTest lists the
// rows of the table under `Table/SwitchEffects` and the plain tests under `SwitchEffects`, which
// matters when filtering.
class SwitchEffects : public ::testing::TestWithParam<DumpCase> {};

TEST_P(SwitchEffects, DumpMatchesTheRendererSetUpByHand)
{
    const DumpCase c = GetParam();
    const QString dir = dirWithMaps();
    QStringList args = {"-dump", "-nomarkers", "-outfile", "out.bmp"};
    // The default size is left out when the case brings its own, so that a case such as `160x120`
    // really stands on its own parsing and does not get its size from another switch. The case's
    // switches come last because later ones override earlier ones.
    if (!c.args.contains("-size"))
        args << "-size" << "160,120";
    args << c.args;
    const auto run = runProgram(testsupport::binaryPath(), args, dir, frozenClock());
    // Without a successful run there is no image to compare, so the test stops here and shows what
    // the program said.
    ASSERT_EQ(run.exitCode, 0) << c.what << ": " << run.err.constData();
    EXPECT_EQ(run.err, QByteArray()) << c.what;

    // This must come before `setUp`: it resets `at`, and the setups of the sunrel cases start from
    // the sun position that it leaves there.
    auto r = defaultRenderer(dir, c.size);
    const QString saved = QDir::currentPath();
    // `setUp` may load a map, as the night map case does, and needs the same current directory as
    // the program for that.
    QDir::setCurrent(dir);
    c.setUp(*r);
    QDir::setCurrent(saved);
    EXPECT_EQ(differingPixels(QImage(dir + "/out.bmp"), rendered(*r)), 0) << c.what;
}

// A row with an empty setup says that its switches leave the default picture unchanged: `-fov 90`
// is out of range and has no effect, and -cloudfilter does nothing without a cloud map.
// Percentages become fractions, so `-ambientrgb 1/4/20` is 0.01, 0.04 and 0.20, and `-ambientlight
// 150` ends at 1. -pos is more lenient than the other switches about what follows its numbers:
// `30.0junk` counts as 30, while the error table refuses `-mag 1.5x`.
INSTANTIATE_TEST_SUITE_P(Table, SwitchEffects, ::testing::Values(
    DumpCase{"defaults", {}, [](Renderer&) {}},
    DumpCase{"fixed", {"-pos", "fixed 30 40.5"}, [](Renderer&) { at.view = {30, 40.5}; }},
    DumpCase{"sunrel with commas", {"-pos", "sunrel,-12.3,130"},
             [](Renderer&) { at.view = {at.sunLatDeg() - 12.3, at.sunLonDeg() + 130}; }},
    DumpCase{"slashes and trailing text", {"-pos", "fixed/20.0/30.0junk"},
             [](Renderer&) { at.view = {20, 30}; }},
    DumpCase{"keyword prefix, runs of blanks", {"-pos", "fixedfoo   10 \t 20"},
             [](Renderer&) { at.view = {10, 20}; }},
    DumpCase{"later switches override", {"-pos", "fixed 1 2", "-pos", "fixed 3 4"},
             [](Renderer&) { at.view = {3, 4}; }},
    DumpCase{"moon", {"-pos", "moonpos and any text"},
             [](Renderer&) {
                 // The point of the Earth that has the moon overhead, taken at the same frozen
                 // time that the program's clock shows; a different moment would move the view.
                 const MoonPos::SubPoint moon = MoonPos::subLunarPoint(kFrozenTime);
                 at.view = {moon.latDeg, moon.lonDeg};
             }},
    DumpCase{"magnification, rotation, shift", {"-mag", "0.5", "-rot", "30", "-shift", "10 -20"},
             [](Renderer& r) {
                 // These switches pass their numbers on unchanged: the rotation in degrees, the
                 // shift in pixels with a negative second number allowed.
                 reconfigure(r, [](RenderOptions& o) {
                     o.zoom = 0.5;
                     o.rotationDeg = 30;
                     o.shiftXPx = 10;
                     o.shiftYPx = -20;
                 });
             }},
    DumpCase{"size as WIDTHxHEIGHT", {"-size", "160x120"}, [](Renderer&) {}},
    DumpCase{"flat map", {"-proj", "flat"},
             [](Renderer& r) { reconfigure(r, [](RenderOptions& o) { o.projection = RenderOptions::Projection::Flat; }); }},
    DumpCase{"flat map magnified and shifted", {"-proj", "flat", "-mag", "1.7", "-shift", "30 -10"},
             [](Renderer& r) {
                 reconfigure(r, [](RenderOptions& o) {
                     o.projection = RenderOptions::Projection::Flat;
                     o.zoom = 1.7;
                     o.shiftXPx = 30;
                     o.shiftYPx = -10;
                 });
             }},
    DumpCase{"the globe after a flat map", {"-proj", "flat", "-proj", "globe"}, [](Renderer&) {}},
    DumpCase{"ambient light clamped", {"-ambientlight", "150"}, [](Renderer& r) { reconfigure(r, [&](RenderOptions& o) { o.ambientRed = 1; o.ambientGreen = 1; o.ambientBlue = 1; }); }},
    DumpCase{"ambient light below 0", {"-ambientlight", "-3"}, [](Renderer& r) { reconfigure(r, [&](RenderOptions& o) { o.ambientRed = 0; o.ambientGreen = 0; o.ambientBlue = 0; }); }},
    DumpCase{"ambient rgb with slashes", {"-ambientrgb", "1/4/20"},
             [](Renderer& r) { reconfigure(r, [&](RenderOptions& o) { o.ambientRed = 0.01; o.ambientGreen = 0.04; o.ambientBlue = 0.20; }); }},
    DumpCase{"ambient rgb with blanks and tabs", {"-ambientrgb", " 1  4\t20 "},
             [](Renderer& r) { reconfigure(r, [&](RenderOptions& o) { o.ambientRed = 0.01; o.ambientGreen = 0.04; o.ambientBlue = 0.20; }); }},
    DumpCase{"night map, terminator, shade area", {"-nightmap", "-term", "50", "-shade_area", "60"},
             [](Renderer& r) {
                 // The map has to be added before the terminator settings can show any effect at
                 // night. A failed load is reported here by its own message and not just as a mass
                 // of differing pixels.
                 EXPECT_EQ(errorOf(r.addNightMap(MapSearch::load(nullptr, MapSearch::Map::Night))), "");
                 reconfigure(r, [](RenderOptions& o) {
                     // From percentages: -term 50 gives 0.5 and -shade_area 60 gives 0.6, in place
                     // of the 1.0 that `defaultRenderer` sets.
                     o.transition = 0.5;
                     o.shadeArea = 0.6;
                 });
             }},
    DumpCase{"night map off again", {"-nightmap", "-nonightmap"}, [](Renderer&) {}},
    DumpCase{"field of view", {"-fov", "45"}, [](Renderer& r) { reconfigure(r, [&](RenderOptions& o) { o.fovDeg = 45; }); }},
    DumpCase{"field of view out of range", {"-fov", "90"}, [](Renderer&) {}},
    DumpCase{"cloud filter without a cloud map", {"-cloudfilter", "300"}, [](Renderer&) {}},
    DumpCase{"the shortest cloud refresh, without a URL", {"-cloudrefresh", "0.5"}, [](Renderer&) {}},
    DumpCase{"a map cache budget, with the default maps only", {"-mapcache", "20G"}, [](Renderer&) {}},
    DumpCase{"size with a blank", {"-size", "200 150"}, [](Renderer&) {}, QSize(200, 150)},
    DumpCase{"size with a slash", {"-size", "90/70"}, [](Renderer&) {}, QSize(90, 70)}));

TEST(SwitchEffects, MapFileReplacesTheDayMap)
{
    // -mapfile mapnight.bmp draws the night map where the day map was.
    const QString dir = dirWithMaps();
    const auto run = runProgram(testsupport::binaryPath(),
                                {"-dump", "-nomarkers", "-size", "160,120", "-outfile", "out.bmp",
                                 "-mapfile", "mapnight.bmp", "-pos", "fixed 0 0"},
                                dir, frozenClock());
    ASSERT_EQ(run.exitCode, 0);
    const QString saved = QDir::currentPath();
    QDir::setCurrent(dir);
    // The reference names the file together with its folder, while the switch gave the bare name.
    // Equal pictures therefore also show that the program finds a bare map name in the maps
    // folder.
    auto r = makeRenderer(kSize, "maps/mapnight.bmp", RenderOptions());
    QDir::setCurrent(saved);
    // `defaultRenderer` cannot be used because it takes no map name, so its four option values are
    // repeated here. If they change there, they must change here too. For the same reason `at.sky`
    // and `at.view` are both set by hand below.
    reconfigure(*r, [&](RenderOptions& o) {
        o.labelXPx = -5;
        o.labelYPx = 5;
        o.zoom = 1.0;
        o.shadeArea = 1.0;
    });
    at.sky = Sky::at(kFrozenTime);
    at.view = {0, 0};
    EXPECT_EQ(differingPixels(QImage(dir + "/out.bmp"), rendered(*r)), 0);
}

/// The -dump image of the program run in `dir` with `extra` switches, the
/// view fixed on latitude 0, longitude 0.
QImage dumpCentredOnNullIsland(const QString& dir, const QStringList& extra)
{
    // There is no -nomarkers among these switches, so the default markers are drawn unless `extra`
    // turns them off. `extra` goes last and can override anything set here.
    const QStringList args = {"-dump", "-size", "160,120", "-outfile", "out.bmp", "-pos", "fixed 0 0"};
    const auto run = runProgram(testsupport::binaryPath(), args + extra, dir, frozenClock());
    // An ASSERT would not compile here, since it returns without a value and this function returns
    // an image.
    EXPECT_EQ(run.exitCode, 0) << run.err.constData();
    return QImage(dir + "/out.bmp");
}

void writePlaces(const QString& path, const QByteArray& content)
{
    // Opening for writing empties an existing file, so a test can call this repeatedly for the
    // same path. The file is closed when `f` goes out of scope, which puts the content on disk
    // before the program is started.
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(content);
}

// Checks which marker files end up in the picture for different orders of the two switches. A
// marker sits at 0 N 0 E, the centre of the view, so its presence or absence is bound to change
// pixels.
TEST(SwitchEffects, MarkerFilesAndTheMarkerSwitches)
{
    const QString dir = dirWithMaps();
    writePlaces(dir + "/places", "0 0 \"Null Island\" color=cyan\n");
    auto dumpWith = [&](const QStringList& extra) { return dumpCentredOnNullIsland(dir, extra); };
    // Draws the expected picture with the chosen marker files loaded. The user's file is loaded
    // before the default one, and with neither the markers are switched off.
    auto reference = [&](bool withFile, bool withDefault) {
        auto r = defaultRenderer(dir);
        at.view = {0, 0};
        auto list = std::make_shared<MarkerList>();
        if (withFile)
            list->loadMarkerFile((dir + "/places").toLocal8Bit().constData());
        if (withDefault)
            list->loadMarkerFile((dir + "/maps/vandri-markers").toLocal8Bit().constData());
        // The renderer is given a bare pointer and does not share ownership through it, so `list`
        // must live until `rendered` has returned.
        r->setMarkerList(list.get());
        reconfigure(*r, [&](RenderOptions& o) { o.markersVisible = withFile || withDefault; });
        return rendered(*r);
    };
    // The order of the switches decides: -nomarkers drops what was in force up to that point, and
    // a -markerfile after it still counts. So this line expects the user's file alone, the next
    // one no markers at all, the third both files and the last the default file.
    EXPECT_EQ(differingPixels(dumpWith({"-nomarkers", "-markerfile", "places"}), reference(true, false)), 0);
    EXPECT_EQ(differingPixels(dumpWith({"-markerfile", "places", "-nomarkers"}), reference(false, false)), 0);
    EXPECT_EQ(differingPixels(dumpWith({"-markerfile", "places"}), reference(true, true)), 0);
    EXPECT_EQ(differingPixels(dumpWith({}), reference(false, true)), 0);
}

// A name saved in UTF-8 (with or without a byte-order mark) is drawn as the
// same name saved in Latin-1, not as its bytes read one by one.
TEST(SwitchEffects, MarkerNamesInUtf8AndInLatin1DrawAlike)
{
    const QString dir = dirWithMaps();
    auto dumpWithName = [&](const QByteArray& prefix, const QByteArray& name) {
        // The prefix is written before the first line because a byte-order mark counts as one only
        // at the very start of the file.
        writePlaces(dir + "/places", prefix + "0 0 \"" + name + "\" color=cyan\n");
        return dumpCentredOnNullIsland(dir, {"-nomarkers", "-markerfile", "places"});
    };
    // The same letter is C3 BC in UTF-8 and FC in Latin-1. The runs share one directory and
    // overwrite each other's files, which does no harm because a QImage holds its pixels in memory
    // once loaded. The final check, with a name that must look different, keeps the equal results
    // from passing merely because no name was drawn.
    const QImage utf8 = dumpWithName("", "Z\xC3\xBC" "rich");
    EXPECT_EQ(differingPixels(utf8, dumpWithName("", "Z\xFC" "rich")), 0);
    EXPECT_EQ(differingPixels(utf8, dumpWithName("\xEF\xBB\xBF", "Z\xC3\xBC" "rich")), 0);
    // "ZÃ¼rich" in UTF-8: what a UTF-8 file drew when every line was Latin-1.
    EXPECT_GT(differingPixels(utf8, dumpWithName("", "Z\xC3\x83\xC2\xBC" "rich")), 0);
}

TEST(Modes, OrbitFollowsItsGroundTrack)
{
    // Period 1 h, inclination 45, a quarter revolution after the epoch:
    // latitude 45, longitude 90 less the 3.75 deg the Earth has turned.
    struct Case { unsigned long t; const char* pos; double lat, lon; };
    // The second case is half a revolution: after 1800 s of a one-hour period the latitude is back
    // at 0, and the longitude is 180 less the 7.5 degrees the Earth turns in half an hour, so
    // 172.5. The third looks at time 0, where the track starts at 0, 0.
    const Case cases[] = {
        {900, "orbit 1 45", 45.0, 86.25},
        {1800, "orbit 1 30", 0.0, 172.5},
        {0, "orbit 2.5 60 3", 0.0, 0.0},
    };
    for (const Case& c : cases) {
        const QString dir = dirWithMaps();
        const auto run = runProgram(testsupport::binaryPath(),
                                    {"-dump", "-nomarkers", "-size", "160,120", "-outfile", "out.bmp",
                                     "-pos", c.pos},
                                    dir, frozenClock(c.t));
        ASSERT_EQ(run.exitCode, 0) << run.err.constData();
        auto r = defaultRenderer(dir);
        at.sky = Sky::at(c.t);
        // Replaces the view that `defaultRenderer` put on the sun. The tolerance below is 160 *
        // 120 / 100 = 192 of 19200 pixels, so a view that is off by a visible amount still fails.
        at.view = {c.lat, c.lon};
        // The orbit's own arithmetic may differ from these round numbers in
        // the last bits, which moves a few map samples across a boundary.
        EXPECT_LT(differingPixels(QImage(dir + "/out.bmp"), rendered(*r)), kSize.width() * kSize.height() / 100)
            << c.pos;
    }
}

// Both runs have the same clock and the same switches, so a difference between the pictures can
// come only from the program's random numbers. Each picture is loaded before the next run
// overwrites out.bmp.
TEST(Modes, RandomPositionsDifferBetweenRuns)
{
    const QString dir = dirWithMaps();
    QImage images[2];
    for (int k = 0; k < 2; ++k) {
        const auto run = runProgram(testsupport::binaryPath(),
                                    {"-dump", "-nomarkers", "-size", "160,120", "-outfile", "out.bmp",
                                     "-pos", "random"},
                                    dir, frozenClock());
        ASSERT_EQ(run.exitCode, 0);
        images[k] = QImage(dir + "/out.bmp");
    }
    EXPECT_GT(differingPixels(images[0], images[1]), 100);
}

// --- output ---------------------------------------------------------------------------

/// Runs the program in `dir` with `args` plus a -dumpcmd that keeps every
/// image it shows as frames/N.bmp, until `count` images are there; returns
/// whether they are. The program's clock starts at kFrozenTime and moves on
/// one second after every image.
bool collectFrames(const QString& dir, const QStringList& args, int count)
{
    // Declared before the process so that it is destroyed after it; the program needs the
    // recorder's files for as long as it runs.
    const FrameRecorder frames(dir, 1);
    // The clock file must hold a time before the program starts, because the program reads its
    // time from that file from the beginning.
    if (!frames.ready() || !setClock(frames.clockFile(), kFrozenTime))
        return false;
    QProcess program;
    program.setProcessEnvironment(
        testsupport::withVariables(QProcessEnvironment::systemEnvironment(), clockFromFile(frames.clockFile())));
    program.setWorkingDirectory(dir);
    program.start(testsupport::binaryPath(), args + frames.switches());
    // A program that does not start could never deliver a frame, so this returns at once and does
    // not wait for images.
    if (!program.waitForStarted())
        return false;
    const bool all = frames.waitForFrames(count);
    // Without -once the program goes on drawing at its interval and does not end by itself.
    // `waitForFinished` then collects the process, so that the QProcess is not destroyed while its
    // child is still running.
    program.kill();
    program.waitForFinished();
    return all;
}

// The first run leaves out -outfile and so shows the default file name, written into the working
// directory. The second names a directory that does not exist and expects the system's reason
// within the message, and status 1.
TEST(Output, DumpWritesTheDefaultFileAndReportsAFailedWrite)
{
    const QString dir = dirWithMaps();
    auto run = runProgram(testsupport::binaryPath(), {"-dump", "-size", "64,48"}, dir, frozenClock());
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(QImage(dir + "/vandri-dump.bmp").size(), QSize(64, 48));

    run = runProgram(testsupport::binaryPath(), {"-dump", "-size", "64,48", "-outfile", "/no/such/dir/x.bmp"},
                     dir, frozenClock());
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err, QByteArray("Error while writing image \"/no/such/dir/x.bmp\"! (No such file or directory)\n"));
}

/// The lines of a text file; 0 when it is not there.
qsizetype linesOf(const QString& path)
{
    QFile file(path);
    // Counts newlines, so a last line without one is not included. A log that was never created
    // counts as 0, the same as a command that never ran.
    return file.open(QIODevice::ReadOnly) ? file.readAll().count('\n') : 0;
}

// A disk that is full or read-only: the line says why, the picture written
// before stays whole, and -dumpcmd runs no command.
TEST(Output, AFullOrReadOnlyDiskIsNamedInTheLine)
{
    // Mounting needs rights that not every machine grants, so the test is skipped with the reason
    // when it fails.
    testsupport::SmallTmpfs disk;
    if (!disk.mounted())
        GTEST_SKIP() << disk.error().toStdString();
    const QString work = disk.path();
    // A link and not a copy, so that the maps take no room on the small disk.
    ASSERT_TRUE(QFile::link(testsupport::sourceDir() + "/maps", work + "/maps"));
    // The log is kept off the small disk on purpose. If it were there, a command that ran by
    // mistake on a full or read-only disk could not leave its mark, and the test would miss it.
    const QString log = testsupport::makeTempDir() + "/ran.log";
    struct Case {
        const char* what;
        QStringList args;
        QString file;    // as the line names it
        int failedExit;
    };
    // The two -dump rows expect the file name as it was given, while the -dumpcmd row expects the
    // absolute path of the picture in the working directory.
    const Case cases[] = {
        {"-dump BMP", {"-dump", "-outfile", "x.bmp"}, "x.bmp", 1},
        {"-dump PNG", {"-dump", "-outfile", "x.png"}, "x.png", 1},
        {"-once -dumpcmd", {"-once", "-dumpcmd", "echo ran >> '" + log + "'"}, work + "/vandri.bmp", 1},
    };
    const auto run = [&](const Case& c) {
        return runProgram(testsupport::binaryPath(), c.args + QStringList{"-size", "64,48", "-nomarkers"}, work,
                          frozenClock());
    };
    const auto line = [](const Case& c, const char* reason) {
        return ("Error while writing image \"" + c.file + "\"! (" + reason + ")\n").toStdString();
    };
    // Every case goes through the same steps: a good run to get a picture, a run on the full disk,
    // a run on the read-only disk, and then a check that the two failures changed neither the
    // picture nor the log.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(log);
        const auto good = run(c);
        ASSERT_EQ(good.exitCode, 0) << good.err.constData();
        // `absoluteFilePath` returns a path that is already absolute unchanged, so this works for
        // `x.bmp` as well as for the full path of the -dumpcmd row.
        const QString path = QDir(work).absoluteFilePath(c.file);
        const QImage written(path);
        ASSERT_EQ(written.size(), QSize(64, 48));
        // Taken after the good run, whose command may have written a line; the failed runs must
        // not add to it.
        const qsizetype ran = linesOf(log);

        ASSERT_TRUE(disk.fill());
        const auto full = run(c);
        EXPECT_EQ(full.exitCode, c.failedExit);
        EXPECT_EQ(full.err.toStdString(), line(c, "No space left on device"));
        // The space is freed before the disk becomes read-only, so that the next failure has a
        // single possible cause and the expected reason is unambiguous.
        disk.drain();

        ASSERT_TRUE(disk.setReadOnly(true));
        const auto readOnly = run(c);
        EXPECT_EQ(readOnly.exitCode, c.failedExit);
        EXPECT_EQ(readOnly.err.toStdString(), line(c, "Read-only file system"));
        // Must be undone before the end of the loop: removing the picture and the good run of the
        // next case both need to write.
        ASSERT_TRUE(disk.setReadOnly(false));

        // Loads the file again and compares it with the pixels remembered from the good run. A
        // program that opened the old file for writing before noticing the failure would have
        // emptied it.
        EXPECT_EQ(QImage(path), written) << "the picture written before";
        EXPECT_EQ(linesOf(log), ran) << "a command ran without its picture";
        QFile::remove(path);
    }
}

TEST(Output, DumpCommandGetsTheQuotedPathAndTimeWarpMovesTheClock)
{
    // A working directory with a blank and a quote in its name: the command
    // must still get the image path as one argument.
    const QString dir = dirWithMaps("it's a dir");
    ASSERT_TRUE(collectFrames(dir, {"-nomarkers", "-size", "160,120", "-wait", "1", "-timewarp", "3600"}, 2));

    // The clock moved one second after the first image: the second shows
    // start + 1 * 3600.
    auto r = defaultRenderer(dir);
    // The first image shows the start time itself; the time warp acts on the time that has passed
    // since then, which is still 0.
    EXPECT_EQ(differingPixels(QImage(dir + "/frames/0.bmp"), rendered(*r)), 0);
    at.sky = Sky::at(kFrozenTime + 3600);
    at.view = {at.sunLatDeg(), at.sunLonDeg()};
    // The same renderer goes on to its second frame without a new seed, as the program did.
    // Drawing frame 0 above is therefore needed even apart from its own check, because it brings
    // the random generator to the right place for these stars.
    EXPECT_EQ(differingPixels(QImage(dir + "/frames/1.bmp"), rendered(*r, false)), 0);
}

TEST(Output, OnceWithDumpCommandAndAHugeWait)
{
    // -wait is clamped to what the timer can take; -once ends after one image.
    const QString dir = dirWithMaps();
    // The command `true` succeeds without doing anything, so the run tests the program's own loop.
    // It must end after the first image and not sit out the enormous interval.
    const auto run = runProgram(testsupport::binaryPath(),
                                {"-nomarkers", "-size", "64,48", "-wait", "99999999", "-once",
                                 "-dumpcmd", "true"},
                                dir, frozenClock());
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.err, QByteArray());
    EXPECT_EQ(QImage(dir + "/vandri.bmp").size(), QSize(64, 48));
}

TEST(Output, NiceSetsThePriorityOfTheProcessAndItsWorkers)
{
    const QString dir = dirWithMaps();
    // The script reads field 4 of the shell's stat file, the parent's process id, to find the
    // program, and then field 19, the nice value, of each thread. In Linux the nice value belongs
    // to a thread, so looking at the main one alone would say nothing about the workers.
    QFile script(dir + "/nice.sh");
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    // The command runs under sh, whose parent is the program: list the nice
    // value of each of the program's threads.
    script.write("#!/bin/sh\nvandri=$(awk '{print $4}' /proc/$PPID/stat)\n"
                 "for t in /proc/$vandri/task/*; do awk '{print $19}' $t/stat; done > threads.txt\n");
    // Closing writes out the buffered text, and Linux refuses to execute a file that is still open
    // for writing.
    script.close();
    // A newly created file is not executable, and the command calls the script directly by its
    // path.
    script.setPermissions(script.permissions() | QFileDevice::ExeOwner);
    const auto run = runProgram(testsupport::binaryPath(),
                                {"-nice", "7", "-nomarkers", "-size", "64,48", "-once", "-dumpcmd", "./nice.sh"},
                                dir, frozenClock());
    ASSERT_EQ(run.exitCode, 0) << run.err.constData();
    QFile threads(dir + "/threads.txt");
    ASSERT_TRUE(threads.open(QIODevice::ReadOnly));
    // Without `trimmed` the newline at the end would give an empty last element, which would fail
    // the comparison with 7.
    const QList<QByteArray> values = threads.readAll().trimmed().split('\n');
    EXPECT_GT(values.size(), 1);   // the GUI thread and its workers
    for (const QByteArray& v : values)
        EXPECT_EQ(v, "7");
}

TEST(Output, WithoutAnyDisplayDumpStillWorks)
{
    const QString dir = dirWithMaps();
    // QT_QPA_PLATFORM is cleared along with the two display variables because a value in the
    // test's own environment, such as `offscreen`, would let Qt start without a display.
    const QStringList noDisplay = {"QT_QPA_PLATFORM=", "DISPLAY=", "WAYLAND_DISPLAY="};
    auto run = runProgram(testsupport::binaryPath(), {"-nomarkers"}, dir, noDisplay);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.err.startsWith("No display found")) << run.err.constData();
    // Exactly one newline means that the message is a single line, with no further complaints from
    // Qt after it.
    EXPECT_EQ(run.err.count('\n'), 1);

    run = runProgram(testsupport::binaryPath(), {"-dump", "-nomarkers"}, dir, noDisplay);
    EXPECT_EQ(run.exitCode, 0) << run.err.constData();
    // With neither a screen to measure nor a -size, the image comes out as 1920 x 1080.
    EXPECT_EQ(QImage(dir + "/vandri-dump.bmp").size(), QSize(1920, 1080));

    run = runProgram(testsupport::binaryPath(), {"-help"}, dir, noDisplay);
    EXPECT_EQ(run.exitCode, 0);
}

// Values a program must survive: each run ends, quickly, with an image.
TEST(HostileValues, ExtremeSettingsStillGiveAFrame)
{
    const QStringList cases[] = {
        {"-starfreq", "1e9"},
        {"-grid", "-grid1", "2000000000", "-grid2", "2000000000"},
        {"-newgrid", "-grid1", "1", "-grid2", "2000000000"},
        {"-pos", "orbit 1e-300 10"},
        {"-pos", "orbit 1 10 1e308"},
        {"-mag", "1e9"},
        {"-pos", "fixed 1e300 -1e300"},
        {"-pos", "sunrel 1e308 1e308"},
        {"-size", "1,100000"},
        // The grid at magnifications where its lines lie far apart, each
        // with billions of dots, in every kind of view.
        {"-mag", "1e9", "-grid", "-grid1", "2000000000"},
        {"-mag", "1e300", "-newgrid", "-grid1", "2000000000", "-grid2", "2000000000"},
        {"-mag", "1e9", "-grid", "-grid1", "2000000000", "-proj", "flat"},
        {"-mag", "1e9", "-grid", "-grid1", "2000000000", "-grid2", "2000000000", "-rot", "37"},
        {"-mag", "1e9", "-grid", "-grid1", "2000000000", "-grid2", "2000000000", "-shift", "2000000000 -2000000000"},
        {"-mag", "1e9", "-grid", "-grid1", "2000000000", "-grid2", "2000000000", "-pos", "fixed 90 0"},
        {"-mag", "1000", "-grid", "-grid1", "2000000000", "-grid2", "2000000000", "-pos", "fixed 89.999 0"},
        {"-mag", "30", "-newgrid", "-grid1", "2000000000", "-grid2", "2000000000", "-shift", "-1400 0"},
        {"-mag", "1e9", "-grid", "-grid1", "1", "-grid2", "2000000000", "-proj", "flat", "-shift", "0 -2000000000"},
        {"-mag", "1e5", "-grid", "-grid1", "2000000000", "-grid2", "2000000000", "-proj", "flat", "-pos", "fixed 90 0"},
    };
    for (const QStringList& c : cases) {
        const QString dir = dirWithMaps();
        // The switches of the case come last, so that `-size 1,100000` replaces the 96,64 given
        // here.
        const auto run = runProgram(testsupport::binaryPath(),
                                    QStringList{"-dump", "-size", "96,64", "-outfile", "out.bmp"} + c, dir,
                                    frozenClock(), 30000);
        EXPECT_FALSE(run.crashed) << c.join(' ').toStdString();
        EXPECT_EQ(run.exitCode, 0) << c.join(' ').toStdString() << run.err.constData();
        // A QImage made from a path is null when the file is missing or cannot be decoded, so this
        // covers both.
        EXPECT_FALSE(QImage(dir + "/out.bmp").isNull()) << c.join(' ').toStdString();
    }
}

// At -mag 1e9 the image shows a few millionths of a degree: the grid's dots
// at 0 N 0 E still land at the image centre, and no others appear, whether
// the grid computes all its dots or, with too many of them, only those in
// view.
TEST(HostileValues, GridDotAtTheCentreOfAHugeMagnification)
{
    // 15 gives a handful of dots that can all be computed, 20000000 makes the grid restrict itself
    // to those in view. Both are tried on the globe and on the flat map, since the dots must land
    // in the same place either way.
    const QStringList cases[] = {
        {"-grid2", "15"},
        {"-grid2", "20000000"},
        {"-grid2", "15", "-proj", "flat"},
        {"-grid2", "20000000", "-proj", "flat"},
    };
    for (const QStringList& c : cases) {
        const QString dir = dirWithMaps();
        // Markers, label and stars are switched off so that the grid is the one thing left that
        // draws pure white; the count below relies on that.
        const auto run = runProgram(testsupport::binaryPath(),
                                    QStringList{"-dump", "-size", "64,48", "-outfile", "out.bmp", "-nomarkers",
                                                "-nolabel", "-nostars", "-mag", "1e9", "-pos", "fixed 0 0",
                                                "-grid", "-grid1", "1"} + c,
                                    dir, frozenClock(), 30000);
        ASSERT_EQ(run.exitCode, 0) << c.join(' ').toStdString() << run.err.constData();
        const QImage img(dir + "/out.bmp");
        int white = 0, nearCentre = 0;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                if (img.pixel(x, y) == 0xFFFFFFFF) {
                    ++white;
                    // The centre of a 64 x 48 image is (32, 24). One pixel of slack in each
                    // direction allows x from 31 to 33 and y from 23 to 25, as the exact centre
                    // lies on a boundary between pixels. The condition adds 1 or 0.
                    nearCentre += std::abs(x - 32) <= 1 && std::abs(y - 24) <= 1;
                }
        // The equator's dot and the meridian's, in one pixel or side by side.
        EXPECT_GE(white, 1) << c.join(' ').toStdString();
        // Equal counts mean that no white pixel lies anywhere outside that small square.
        EXPECT_EQ(nearCentre, white) << c.join(' ').toStdString();
    }
}

TEST(HostileValues, HugeTimeWarpStaysInsideTheTimeType)
{
    // The second image would lie far past 2106: it shows the last second of
    // the time type instead.
    const QString dir = dirWithMaps();
    ASSERT_TRUE(collectFrames(dir, {"-nomarkers", "-nostars", "-size", "160,120", "-wait", "1", "-timewarp", "1e300"},
                              2));
    auto r = defaultRenderer(dir);
    // Without stars the picture does not depend on the random generator, so the reference can draw
    // the second image directly and need not go through the first one.
    reconfigure(*r, [&](RenderOptions& o) { o.starsVisible = false; });
    // 4294967295 is 2^32 - 1, the largest unsigned 32-bit number of seconds, which is reached in
    // 2106. One second of clock time multiplied by 1e300 is far beyond it and has to stop there.
    at.sky = Sky::at(4294967295UL);
    at.view = {at.sunLatDeg(), at.sunLonDeg()};
    EXPECT_EQ(differingPixels(QImage(dir + "/frames/1.bmp"), rendered(*r)), 0);
}

// Contains zero bytes, so its length must be taken from `sizeof` less the terminating zero; a
// function that measures C strings would stop too early.
const char kGifWithoutPalette[] = "GIF89a\x01\x00\x01\x00\x00\x00\x00\x2c\x00\x00\x00\x00"
                                  "\x01\x00\x01\x00\x00\x02\x02\x44\x01\x00\x3b";

// Hostile map files: each either works or ends with the loader's message and
// status 1, never with a crash, and never takes more memory than a real map.
TEST(HostileValues, MapFilesThatLie)
{
    // Builds a BMP whose header says whatever the caller asks, whether or not `data` bears it out.
    // The 54 bytes are the file header of 14 and the info header of 40. `colours` moves the stated
    // start of the pixels by 4 bytes per entry, but no palette is written. The numbers are copied
    // as they lie in memory, which matches the little-endian BMP format on a little-endian
    // machine.
    auto bmpHeader = [](qint32 w, qint32 h, quint16 bpp, quint32 colours, const QByteArray& data) {
        QByteArray f("BM");
        auto put32 = [&](quint32 v) { f.append(reinterpret_cast<const char*>(&v), 4); };
        auto put16 = [&](quint16 v) { f.append(reinterpret_cast<const char*>(&v), 2); };
        put32(54 + static_cast<quint32>(data.size())); put16(0); put16(0); put32(54 + colours * 4);
        put32(40); put32(static_cast<quint32>(w)); put32(static_cast<quint32>(h)); put16(1); put16(bpp);
        put32(0); put32(static_cast<quint32>(data.size())); put32(2835); put32(2835); put32(colours); put32(0);
        return f + data;
    };
    QFile real(testsupport::sourceDir() + "/maps/map.bmp");
    ASSERT_TRUE(real.open(QIODevice::ReadOnly));
    const QByteArray map = real.readAll();
    struct Case { const char* what; QByteArray file; bool works; };
    // The content is stored under the name map.bmp in every case, so the rows with other formats
    // rely on the loader going by the content and not by the suffix. A file cut to a third still
    // works, because its header is intact, whereas a header that cannot be satisfied must be
    // refused.
    const Case cases[] = {
        {"header claims 100000 x 100000", bmpHeader(100000, 100000, 24, 0, QByteArray(64, 0)), false},
        {"truncated", map.left(map.size() / 3), true},
        {"zero width", bmpHeader(0, 10, 24, 0, QByteArray()), false},
        {"1 x 1", bmpHeader(1, 1, 24, 0, QByteArray("\x10\x20\x30\x00", 4)), true},
        {"8 bits, palette missing", bmpHeader(4, 2, 8, 0, QByteArray(8, 1)), false},
        {"empty", QByteArray(), false},
        {"PGM of zero width", QByteArray("P5\n0 10\n255\n"), false},
        {"PGM claiming 100000 x 100000", QByteArray("P5\n100000 100000\n255\n"), false},
        {"GIF without a palette", QByteArray(kGifWithoutPalette, sizeof kGifWithoutPalette - 1), true},
        {"XPM cut off", QByteArray("/* XPM */\nstatic char *x[] = {\n\"4 4 2 1\",\n\". c #ff0000\","), false},
    };
    for (const Case& c : cases) {
        // A bare directory and not `dirWithMaps`, so that the file under test is the only map in
        // its maps folder.
        const QString dir = testsupport::makeTempDir();
        QDir(dir).mkdir("maps");
        QFile f(dir + "/maps/map.bmp");
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(c.file);
        f.close();
        // `%M` makes time(1) print the largest resident size of the program in kilobytes on
        // stderr, and time passes the program's exit status on as its own. That is why both can be
        // checked from this single run.
        const auto run = runProgram("/usr/bin/time", {"-f", "%M", testsupport::binaryPath(), "-dump", "-nomarkers",
                                                      "-size", "64,48", "-outfile", "out.bmp"}, dir);
        // time(1) adds its own lines: the exit status and, last, the memory.
        QList<QByteArray> lines = run.err.trimmed().split('\n');
        // The figure has to be taken off the list before the rest is read as the program's
        // messages. time(1) also adds a line starting with `Command exited` when the status is not
        // 0, which the loop below leaves out.
        const long maxKb = lines.takeLast().toLong();
        QByteArray messages;
        for (const QByteArray& line : lines)
            if (!line.startsWith("Command exited"))
                messages += line + "\n";
#ifndef __SANITIZE_ADDRESS__   // the sanitizer's shadow memory multiplies the figure
        // 200 * 1024 KB is 200 MB. Believing a header of 100000 x 100000 pixels at 3 bytes each
        // would take about 30 GB, so memory reserved and touched on the strength of the header
        // alone shows up here.
        EXPECT_LT(maxKb, 200 * 1024) << c.what;   // a real 2048 x 1024 map needs far less
#else
        (void)maxKb;
#endif
        if (c.works) {
            EXPECT_EQ(run.exitCode, 0) << c.what << ": " << run.err.constData();
            EXPECT_EQ(messages, QByteArray()) << c.what;
            EXPECT_FALSE(QImage(dir + "/out.bmp").isNull()) << c.what;
        } else {
            EXPECT_EQ(run.exitCode, 1) << c.what;
            // The path in the message is the one under which the program found the map, relative
            // to its working directory.
            EXPECT_EQ(messages, QByteArray("Error while opening map \"./maps/map.bmp\"!\n")) << c.what;
        }
    }
}

TEST(HostileValues, OutputTooLargeToAllocate)
{
    // Each side still fits a signed 32-bit integer, so the value gets through the size check and
    // the failure comes from the image buffer. The product is 4e18 pixels, and at 4 bytes each the
    // byte count is too large even for a signed 64-bit integer.
    const auto run = runProgram(testsupport::binaryPath(), {"-dump", "-nomarkers", "-size", "2000000000,2000000000"},
                                dirWithMaps(), frozenClock());
    EXPECT_FALSE(run.crashed);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err, QByteArray("Not enough memory for offscreen image buffer!\n"));
}

TEST(Output, DumpLeavesTheFinishedFileOnly)
{
    const QString dir = dirWithMaps();
    const auto run = runProgram(testsupport::binaryPath(), {"-dump", "-nomarkers", "-size", "64,48"}, dir,
                                frozenClock());
    ASSERT_EQ(run.exitCode, 0);
    // Directories are not listed, so the maps folder does not count. A temporary file left beside
    // the finished image would appear as a second entry.
    QStringList files = QDir(dir).entryList(QDir::Files);
    EXPECT_EQ(files, QStringList{"vandri-dump.bmp"});
}

TEST(HostileValues, AfterTheEndOfTheTimeTypeFramesShowItsLastSecond)
{
    const QString dir = dirWithMaps();
    // The clock stands one day past the last second. Cutting that time down to 32 bits would give
    // 86399, the end of 1 January 1970, and so a quite different sun; the reference below expects
    // the last second of the type instead.
    const auto run = runProgram(testsupport::binaryPath(),
                                {"-dump", "-nomarkers", "-nostars", "-size", "160,120", "-outfile", "out.bmp"}, dir,
                                frozenClock(4294967295UL + 86400));
    ASSERT_EQ(run.exitCode, 0) << run.err.constData();
    auto r = defaultRenderer(dir);
    reconfigure(*r, [&](RenderOptions& o) { o.starsVisible = false; });
    at.sky = Sky::at(4294967295UL);
    at.view = {at.sunLatDeg(), at.sunLonDeg()};
    EXPECT_EQ(differingPixels(QImage(dir + "/out.bmp"), rendered(*r)), 0);
}

} // namespace
