// SPDX-License-Identifier: GPL-2.0-or-later
// The help, the usage synopsis, the manual page and the README's examples
// against the program: every switch it reads is documented and nothing else,
// the image formats listed are the ones Qt reads and writes here, every
// example runs as a shell reads it, and groff formats the page without a
// warning.
#include "programrun.h"

#include "app/earthapp.h"
#include "app/helptext.h"

#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QRegularExpression>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using testsupport::runProgram;

QByteArray sourceFile(const QString& relativePath)
{
    QFile file(testsupport::sourceDir() + "/" + relativePath);
    if (!file.open(QIODevice::ReadOnly))
        ADD_FAILURE() << "cannot read " << relativePath.toStdString();
    return file.readAll();
}

QStringList sortedOnce(QStringList names)
{
    names.sort();
    names.removeDuplicates();
    return names;
}

/// The first capture of `pattern` at each match in `text`, sorted, each once.
QStringList captures(const QString& text, const QString& pattern)
{
    QStringList found;
    const QRegularExpression re(pattern, QRegularExpression::MultilineOption);
    for (const QRegularExpressionMatch& m : re.globalMatch(text))
        found << m.captured(1);
    return sortedOnce(found);
}

/// Part of `text` from the line `heading` to the next line that starts
/// with `nextHeading`.
QString section(const QString& text, const QString& heading, const QString& nextHeading)
{
    const qsizetype start = text.indexOf("\n" + heading + "\n");
    if (start < 0)
        return {};
    const qsizetype end = text.indexOf("\n" + nextHeading, start + heading.size() + 2);
    return text.mid(start, end < 0 ? -1 : end - start);
}

/// The manual page formatted for a terminal as man(1) does, in lines long
/// enough that no example wraps; empty when groff is missing.
QString formattedManual()
{
    const auto run = runProgram("groff", {"-man", "-Tutf8", "-rLL=200n", "-P-cbou", "doc/vandri.1"},
                                testsupport::sourceDir());
    EXPECT_EQ(run.exitCode, 0) << run.err.constData();
    return QString::fromUtf8(run.out);
}

bool haveGroff() { return !QStandardPaths::findExecutable("groff").isEmpty(); }

// --- every switch, each in the help, the synopsis and the manual -------------------

TEST(Documentation, EverySwitchTheProgramTakesAndNoOther)
{
    const QStringList accepted = EarthApplication::switchNames();
    ASSERT_TRUE(accepted.contains("-pos") && accepted.contains("-help") && accepted.contains("-center"))
        << accepted.join(' ').toStdString();
    const QStringList expected = sortedOnce(accepted);

    const QString dir = testsupport::makeTempDir();
    const auto help = runProgram(testsupport::binaryPath(), {"-help"}, dir, {"LC_ALL=C"});
    ASSERT_EQ(help.exitCode, 0);
    const auto usage = runProgram(testsupport::binaryPath(), {"-no-such-switch"}, dir);
    ASSERT_EQ(usage.exitCode, 1);
    const QString manual = QString::fromLatin1(sourceFile("doc/vandri.1"));

    struct Document {
        const char* name;
        QStringList switches;
    };
    const Document documents[] = {
        // A block starts with its switch at the start of a line.
        {"help", captures(QString::fromLatin1(help.out), R"(^(-[a-z0-9_]+)(?: |$))")},
        {"synopsis", captures(QString::fromLatin1(usage.out), R"([\[|](-[a-z0-9_]+)(?=[\] |]))")},
        // The tag of an option's paragraph, as in \fB\-name\fR.
        {"manual page", captures(section(manual, ".SH OPTIONS", ".SH "), R"(^\\fB\\(-[a-z0-9_]+)\\fR)")},
    };
    for (const Document& d : documents)
        EXPECT_EQ(d.switches.join(' ').toStdString(), expected.join(' ').toStdString()) << d.name;
}

// --- the image formats -------------------------------------------------------------

/// Qt's names of its image formats as the help lists them.
QStringList helpFormats(const QList<QByteArray>& formats)
{
    QStringList names;
    for (const QByteArray& f : formats)
        names << QString::fromLatin1(f).toLower();
    return sortedOnce(names);
}

/// The formats the help lists after the line that ends with `intro`: the
/// lines up to the end of the block, split at the commas.
QStringList listedFormats(const QByteArray& help, const QByteArray& intro)
{
    const qsizetype at = help.indexOf(intro + "\n");
    if (at < 0)
        return {};
    const qsizetype from = at + intro.size() + 1;
    const QString list = QString::fromLatin1(help.mid(from, help.indexOf("\n\n", from) - from));
    return list.simplified().split(", ");
}

TEST(Documentation, HelpListsTheImageFormatsQtReadsAndWritesHere)
{
    const auto help = runProgram(testsupport::binaryPath(), {"-help"}, testsupport::makeTempDir());
    ASSERT_EQ(help.exitCode, 0);
    const QStringList read = helpFormats(QImageReader::supportedImageFormats());
    const QStringList written = helpFormats(QImageWriter::supportedImageFormats());
    ASSERT_TRUE(read.contains("bmp") && written.contains("bmp"));   // built into Qt
    EXPECT_EQ(listedFormats(help.out, "Qt image plugins read:"), read);
    EXPECT_EQ(listedFormats(help.out, "Qt image plugins write:"), written);
}

TEST(Documentation, FormatListIsSortedOnceInLowerCaseAndFitsTheHelp)
{
    QList<QByteArray> formats = {"PNG", "bmp", "png", "Jpeg", "xpm"};
    for (int k = 0; k < 30; ++k)
        formats << "format" + QByteArray::number(k);
    const QByteArray lines = helptext::formatLines(formats);

    EXPECT_EQ(QString::fromLatin1(lines).simplified(), helpFormats(formats).join(", "));
    const QList<QByteArray> split = lines.split('\n');
    EXPECT_GT(split.size(), 2);
    for (const QByteArray& line : split) {
        EXPECT_TRUE(line.size() > 15 && line.startsWith(QByteArray(15, ' ')) && line[15] != ' ') << line.constData();
        EXPECT_LE(line.size(), 79) << line.constData();
        EXPECT_NE(line.back(), ' ') << line.constData();
    }
}

// --- the manual page ---------------------------------------------------------------

TEST(Documentation, ManualPageIsAsciiAndFormatsWithoutWarnings)
{
    const QByteArray page = sourceFile("doc/vandri.1");
    // Other characters are troff escapes (\(de), so that no reader has to
    // guess the page's character set.
    const qsizetype notAscii = std::find_if(page.begin(), page.end(), [](char c) { return c & 0x80; }) - page.begin();
    EXPECT_EQ(notAscii, page.size()) << "a byte that is not ASCII at offset " << notAscii;

    if (!haveGroff())
        GTEST_SKIP() << "groff is not installed (Debian package groff-base)";
    const auto run = runProgram("groff", {"-man", "-Tutf8", "-ww", "-z", "doc/vandri.1"}, testsupport::sourceDir());
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.err.toStdString(), "");
}

// --- the examples, run from a shell --------------------------------------------------

/// The command lines of the manual's EXAMPLES as a terminal shows them.
QStringList manualExamples()
{
    QStringList examples;
    for (const QString& line : section(formattedManual(), "EXAMPLES", "FILES").split('\n')) {
        const QString command = line.trimmed();
        if (command == "vandri" || command.startsWith("vandri "))
            examples << command;
    }
    return examples;
}

/// The README's example command lines: those of its sh blocks that run
/// build/vandri, with their comments.
QStringList readmeExamples()
{
    QStringList examples;
    bool inShell = false;
    for (const QString& line : QString::fromUtf8(sourceFile("README.md")).split('\n')) {
        if (line.startsWith("```"))
            inShell = !inShell && line == "```sh";
        else if (inShell && (line == "build/vandri" || line.startsWith("build/vandri ")))
            examples << line.mid(QString("build/").size());
    }
    return examples;
}

/// Runs `example` (a line that starts with "vandri") with sh, where vandri
/// is the program with -dump of a small image added, in a directory with the
/// maps and the marker file "myplaces" the examples name.
void runExample(const QString& example)
{
    const QString dir = dirWithMaps();
    QFile places(dir + "/myplaces");
    ASSERT_TRUE(places.open(QIODevice::WriteOnly));
    places.write("48.87 2.33 \"Paris\" color=yellow\n");
    places.close();
    const QString script = "vandri() { \"$VANDRI\" \"$@\" -dump -size 64,48 -outfile example.bmp; }\n" + example + "\n";
    const auto run = runProgram("/bin/sh", {"-c", script}, dir, {"VANDRI=" + testsupport::binaryPath()});
    EXPECT_EQ(run.exitCode, 0) << run.out.constData() << run.err.constData();
    EXPECT_EQ(run.err.toStdString(), "");
    EXPECT_EQ(QImage(dir + "/example.bmp").size(), QSize(64, 48));
}

TEST(Documentation, ManualExamplesRunAsAShellReadsThem)
{
    if (!haveGroff())
        GTEST_SKIP() << "groff is not installed (Debian package groff-base)";
    const QStringList examples = manualExamples();
    EXPECT_GE(examples.size(), 1) << "no examples found in the formatted manual page";
    for (const QString& example : examples) {
        SCOPED_TRACE(example.toStdString());
        runExample(example);
    }
}

TEST(Documentation, ReadmeExamplesRunAsAShellReadsThem)
{
    const QStringList examples = readmeExamples();
    EXPECT_GE(examples.size(), 1) << "no build/vandri lines in the sh blocks of README.md";
    for (const QString& example : examples) {
        SCOPED_TRACE(example.toStdString());
        runExample(example);
    }
}

} // namespace
