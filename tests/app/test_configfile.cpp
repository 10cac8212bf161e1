// SPDX-License-Identifier: GPL-2.0-or-later
// The user's default switches in $XDG_CONFIG_HOME/vandri/vandri.conf: how
// lines are split into words, and the program run with such a file.
#include "app/configfile.h"
#include "programrun.h"

#include <QDir>
#include <QFile>
#include <QImage>

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace {

using testsupport::runProgram;
using Words = std::vector<QByteArray>;

TEST(ConfigFile, LinesSplitAsAShellWould)
{
    struct Case { const char* line; std::optional<Words> words; };
    const Case cases[] = {
        {"-nightmap -wait 120", Words{"-nightmap", "-wait", "120"}},
        {"  -pos 'sunrel 20 -60'\t-mag 1.5  ", Words{"-pos", "sunrel 20 -60", "-mag", "1.5"}},
        {"-pos \"fixed 10 20\"", Words{"-pos", "fixed 10 20"}},
        {"-outfile \"a \\\"b\\\" \\\\ \\x\"", Words{"-outfile", "a \"b\" \\ \\x"}},
        {"-outfile it\\'s\\ here", Words{"-outfile", "it's here"}},
        {"-outfile 'x'\"y\"z", Words{"-outfile", "xyz"}},
        {"-outfile ''", Words{"-outfile", ""}},
        {"# all of it a comment", Words{}},
        {"-nostars # the rest is a comment", Words{"-nostars"}},
        {"-outfile a#b", Words{"-outfile", "a#b"}},          // "#" inside a word
        {"-markerfile ~/places ~ a~/b '~/c'", Words{"-markerfile", "/home/u/places", "/home/u", "a~/b", "~/c"}},
        {"-nostars\r", Words{"-nostars"}},                    // a file with CR LF line ends
        {"", Words{}},
        {"-pos 'sunrel 20 -60", std::nullopt},
        {"-outfile \"open", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ConfigFile::splitLine(c.line, "/home/u"), c.words) << c.line;
}

/// A home directory with a configuration file of `text` under .config, and
/// the environment that names it (as the default, without XDG_CONFIG_HOME).
struct ConfigHome {
    explicit ConfigHome(const QByteArray& text, bool useXdg = false)
    {
        const QString home = testsupport::makeTempDir();
        const QString base = useXdg ? home + "/xdg" : home + "/.config";
        path = base + "/vandri/vandri.conf";
        QDir().mkpath(base + "/vandri");
        QFile file(path);
        if (file.open(QIODevice::WriteOnly))
            file.write(text);
        env = frozenClock();
        env << "HOME=" + home << "XDG_CONFIG_HOME=" + (useXdg ? base : QString());
    }
    QString path;
    QStringList env;
};

QImage dumped(const QString& dir, const QStringList& args, const QStringList& env)
{
    QFile::remove(dir + "/out.bmp");
    const auto run = runProgram(testsupport::binaryPath(), QStringList{"-dump", "-outfile", "out.bmp"} + args, dir, env);
    EXPECT_EQ(run.exitCode, 0) << run.err.constData();
    EXPECT_EQ(run.err, QByteArray());
    return QImage(dir + "/out.bmp");
}

TEST(ConfigFile, SwitchesComeBeforeTheCommandLineAndNoconfigSkipsThem)
{
    const QString dir = dirWithMaps();
    const QStringList plain = frozenClock() << "XDG_CONFIG_HOME=" + testsupport::makeTempDir();
    const QImage wanted = dumped(dir, {"-size", "96,64", "-nomarkers", "-pos", "fixed 10 20", "-nostars"}, plain);
    ASSERT_FALSE(wanted.isNull());

    for (bool useXdg : {false, true}) {
        const ConfigHome config("# my desktop\n-size 96,64 -nomarkers\n-pos 'fixed 10 20'  # a comment\n\n-nostars\n",
                                useXdg);
        EXPECT_EQ(testsupport::differingPixels(dumped(dir, {}, config.env), wanted), 0) << useXdg;
        // The command line overrides the file.
        const QImage larger = dumped(dir, {"-size", "100,70"}, config.env);
        EXPECT_EQ(larger.size(), QSize(100, 70));
        EXPECT_EQ(dumped(dir, {"-noconfig", "-size", "96,64"}, config.env).size(), QSize(96, 64));
    }
    // -noconfig as a switch skips the file, even a broken one; as a value it
    // is just a value.
    const ConfigHome broken("-size 'not closed\n");
    EXPECT_FALSE(dumped(dir, {"-size", "8,8", "-noconfig", "-nomarkers"}, broken.env).isNull());
    const auto asValue = runProgram(testsupport::binaryPath(), {"-dump", "-outfile", "-noconfig"}, dir, broken.env);
    EXPECT_EQ(asValue.exitCode, 1);
    EXPECT_EQ(asValue.err, "vandri: " + broken.path.toLocal8Bit() + ":1: a quote is not closed\n");
}

TEST(ConfigFile, ErrorsNameTheFileAndLine)
{
    struct Case { QByteArray text; QByteArray message; };   // the message after "FILE:"
    const Case cases[] = {
        {"-nostars\n-size 1920", "2: -size: \"1920\" is not WIDTH,HEIGHT"},
        {"-wait 0", "1: -wait: \"0\" is not a whole number of seconds above 0"},
        {"-nostars -bogus", "1: unknown switch \"-bogus\""},
        {"-outfile\nvandri.bmp", "1: -outfile: the value is missing"},
        {"\n\n-pos \"fixed 1 2", "3: a quote is not closed"},
        {"-timewarp -2", "1: -timewarp: \"-2\" is not a number of 0 or more"},
    };
    const QString dir = dirWithMaps();
    for (const Case& c : cases) {
        const ConfigHome config(c.text);
        const auto run = runProgram(testsupport::binaryPath(), {"-dump", "-size", "8,8"}, dir, config.env);
        EXPECT_EQ(run.exitCode, 1) << c.text.constData();
        EXPECT_EQ(run.err, "vandri: " + config.path.toLocal8Bit() + ":" + c.message + "\n") << c.text.constData();
        EXPECT_EQ(run.out, QByteArray()) << c.text.constData();   // no usage text for a file's error
    }
    // A value the command line misses is not taken from the file.
    const ConfigHome config("-nostars\n");
    const auto run = runProgram(testsupport::binaryPath(), {"-dump", "-outfile"}, dir, config.env);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err, "vandri: -outfile: the value is missing\n");
    EXPECT_EQ(run.out, usageText(testsupport::binaryPath()));
}

TEST(ConfigFile, AFileThatCannotBeReadIsNamed)
{
    const QString dir = dirWithMaps();
    ConfigHome config("");
    QFile::remove(config.path);
    QDir().mkpath(config.path);
    const auto run = runProgram(testsupport::binaryPath(), {"-dump", "-size", "8,8"}, dir, config.env);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err, "vandri: Cannot read \"" + config.path.toLocal8Bit() + "\": it is a directory\n");
    // Without the file nothing changes.
    QDir(config.path).removeRecursively();
    EXPECT_EQ(runProgram(testsupport::binaryPath(), {"-dump", "-size", "8,8", "-nomarkers"}, dir, config.env).exitCode,
              0);
}

} // namespace
