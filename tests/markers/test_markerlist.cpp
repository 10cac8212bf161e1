// SPDX-License-Identifier: GPL-2.0-or-later
#include "markers/markerlist.h"
#include "support/testsupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <vector>

namespace {

QString writeFile(const QByteArray& content, const QString& name = "markers")
{
    const QString path = QDir(testsupport::makeTempDir()).filePath(name);
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(content);
    return path;
}

struct Loaded {
    bool ok = false;
    std::string err;
};

Loaded load(MarkerList& list, const QString& path)
{
    Loaded result;
    testing::internal::CaptureStderr();
    result.ok = list.loadMarkerFile(path.toLocal8Bit().constData());
    result.err = testing::internal::GetCapturedStderr();
    return result;
}

std::vector<Location*> entries(const MarkerList& list)
{
    return std::vector<Location*>(list.begin(), list.end());
}

// One file with every accepted form of a line, and the place each gives
// (`name` in UTF-8).
struct Row {
    const char* line;
    double lat, lon;
    const char* name;
    QRgb colour;
};
constexpr QRgb kRed = 0xFFFF0000;
const Row kRows[] = {
    {"10 20 \"Oslo\"", 10, 20, "Oslo", kRed},
    {"10 20 \"New York\"", 10, 20, "New York", kRed},
    {"abc 20 \"A\"", 0, 20, "A", kRed},
    {"10x 20 \"A\"", 10, 20, "A", kRed},
    {"10 20 \"A\" color=blue", 10, 20, "A", 0xFF0000FF},
    {"10 20 \"A\" color=#00ff00 big", 10, 20, "A", 0xFF00FF00},
    {"10 20 \"A\"color=blue", 10, 20, "A", 0xFF0000FF},
    {"10 20 \"A\" Color=blue", 10, 20, "A", kRed},
    {"10 20 \"Bar #1\" color=blue", 10, 20, "Bar #1", kRed},
    {"10 20 \"A\" # color=blue", 10, 20, "A", kRed},
    {"10 20 \"A\" # color=nosuchcolour", 10, 20, "A", kRed},
    {"-34.5 151.25 \"\"", -34.5, 151.25, "", kRed},
    {"100 -500 junk \"Far\" color=yellow", 100, -500, "Far", 0xFFFFFF00},
    {"1e1 2.5e1 \"Exp\"", 10, 25, "Exp", kRed},
    {"10  \t 20\t\"Tabbed  Name\"   color=cyan", 10, 20, "Tabbed Name", 0xFF00FFFF},
    {"  48.9 2.3 \"Paris\" color=yellow  ", 48.9, 2.3, "Paris", 0xFFFFFF00},
    // Names: a line that is valid UTF-8 is read as UTF-8, any other line as
    // Latin-1 (the files of older versions), each line on its own.
    {"47.37 8.54 \"Zürich\" color=blue", 47.37, 8.54, "Zürich", 0xFF0000FF},
    {"56.95 24.11 \"Рига\"", 56.95, 24.11, "Рига", kRed},   // Р is D0 A0: A0 is no blank
    {"35.69 139.69 \"東京\"", 35.69, 139.69, "東京", kRed},
    {"47.37 8.54 \"Z\xFC" "rich\" color=blue", 47.37, 8.54, "Zürich", 0xFF0000FF},
    {"10 20 \"Zürich\" # caf\xE9", 10, 20, "ZÃ¼rich", kRed},
};

TEST(MarkerFile, EveryLineFormGivesItsPlace)
{
    QByteArray file = "# a comment\n\n   # 10 20 \"x\"\n";
    for (const Row& row : kRows)
        file += QByteArray(row.line) + "\n";
    MarkerList list;
    const Loaded r = load(list, writeFile(file));
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.err, "");
    const auto got = entries(list);
    ASSERT_EQ(got.size(), std::size(kRows));
    for (size_t i = 0; i < got.size(); ++i) {
        const Row& row = kRows[i];
        EXPECT_DOUBLE_EQ(got[i]->getLatitude(), row.lat) << row.line;
        EXPECT_DOUBLE_EQ(got[i]->getLongitude(), row.lon) << row.line;
        EXPECT_EQ(got[i]->getName(), QString::fromUtf8(row.name)) << row.line;
        EXPECT_EQ(got[i]->getColor().argb(), row.colour) << row.line;
    }
}

TEST(MarkerFile, SyntaxErrorsNameTheirLineAndKeepEarlierPlaces)
{
    struct Case { QByteArray content; int line; int kept; };
    const Case cases[] = {
        {"10 20 \"\n", 1, 0},                                  // no closing quote
        {"10 20\n", 1, 0},                                     // no second blank
        {"10 \"A\"\n", 1, 0},                                  // the second blank is missing
        {"10\n", 1, 0},                                        // no blank at all
        {"10 20 Oslo\n", 1, 0},                                // no quotes
        {"1 2 \"A\"\n10 20 Oslo\n3 4 \"B\"\n", 2, 1},          // stops at the error
        {"#\n# c\n\n#\n10 20 Oslo\n", 5, 0},                   // comments and blanks count
        {"1 2 \"A\"\r\n\r\n3 4 Oslo\r\n", 3, 1},               // CR LF line ends
        {"1 2 \"A\"\r3 4 \"B\"\r5 6\r", 3, 2},                 // CR line ends
        {"nan 20 \"A\"\n", 1, 0},                               // no number a place can have
        {"10 inf \"A\"\n", 1, 0},
        {"1 2 \"A\"\n1e999 20 \"B\"\n", 2, 1},
        {"\xEF\xBB\xBF" "1 2 \"A\"\n10 20 Oslo\n", 2, 1},  // a byte-order mark is no line
        {"10 20 \"A\" color=nosuchcolour\n", 1, 0},            // no colour
        {"10 20 \"A\" color=#12345\n", 1, 0},
        {"1 2 \"A\"\n# c\n3 4 \"B\" color=\n5 6 \"C\"\n", 3, 1},
        {"1 2 \"A\" color=red\n3 4 \"B\" color=#00ff00x\n", 2, 1},
    };
    for (const Case& c : cases) {
        MarkerList list;
        const QString path = writeFile(c.content);
        const Loaded r = load(list, path);
        EXPECT_FALSE(r.ok) << c.content.constData();
        EXPECT_EQ(r.err, "Syntax error in marker file \"" + path.toStdString() + "\", line "
                             + std::to_string(c.line) + ".\n")
            << c.content.constData();
        EXPECT_EQ(list.count(), c.kept) << c.content.constData();
    }
}

TEST(MarkerFile, ByteOrderMarkAtTheStartIsSkipped)
{
    const QByteArray bom = "\xEF\xBB\xBF";
    const QByteArray cases[] = {
        bom + "47.37 8.54 \"Zürich\"\n",
        bom + "# places\n47.37 8.54 \"Zürich\"\n",
        bom + "47.37 8.54 \"Zürich\"",
        bom + "\r\n47.37 8.54 \"Zürich\"\r\n",
    };
    for (const QByteArray& content : cases) {
        MarkerList list;
        const Loaded r = load(list, writeFile(content));
        EXPECT_TRUE(r.ok) << r.err;
        ASSERT_EQ(list.count(), 1) << content.constData();
        EXPECT_DOUBLE_EQ(entries(list)[0]->getLatitude(), 47.37) << content.constData();
        EXPECT_EQ(entries(list)[0]->getName(), QString::fromUtf8("Zürich")) << content.constData();
    }
}

TEST(MarkerFile, EmptyAndCommentOnlyFilesAddNothing)
{
    for (const QByteArray& content : {QByteArray(), QByteArray("# only\n\n  \n#x\n")}) {
        MarkerList list;
        const Loaded r = load(list, writeFile(content));
        EXPECT_TRUE(r.ok);
        EXPECT_EQ(list.count(), 0);
    }
}

TEST(MarkerFile, MissingFileFailsSilently)
{
    MarkerList list;
    const Loaded missing = load(list, testsupport::makeTempDir() + "/nothing-here");
    EXPECT_FALSE(missing.ok);
    EXPECT_EQ(missing.err, "");
    const Loaded directory = load(list, testsupport::makeTempDir());
    EXPECT_FALSE(directory.ok);
    EXPECT_EQ(directory.err, "");
}

TEST(MarkerFile, FilesAppendInOrderAndClearDeletes)
{
    MarkerList list;
    ASSERT_TRUE(load(list, writeFile("1 2 \"A\"\n3 4 \"B\"\n")).ok);
    ASSERT_TRUE(load(list, writeFile("5 6 \"C\"\n")).ok);
    const auto got = entries(list);
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0]->getName(), "A");
    EXPECT_EQ(got[2]->getName(), "C");
    list.clear();
    EXPECT_EQ(list.count(), 0);
    EXPECT_TRUE(list.begin() == list.end());
}

TEST(MarkerFile, HostileFilesReadInLinearTime)
{
    // A million-character line, NUL bytes, bytes that are not UTF-8 and
    // 100 000 lines: read without a crash, each in well under a second.
    QByteArray longLine = "1 2 \"" + QByteArray(1000000, 'x') + "\"\n";
    static const char kBinary[] = "3 4 \"a\0b\xff\xfe\" color=red\n";
    QByteArray binary(kBinary, sizeof kBinary - 1);
    QByteArray many;
    for (int i = 0; i < 100000; ++i)
        many += "1.5 2.5 \"P" + QByteArray::number(i) + "\" color=#123456\n";
    QByteArray longNoQuote = QByteArray(1000000, ' ') + "1 2" + QByteArray(1000000, 'y') + "\n";

    MarkerList list;
    QElapsedTimer t;
    t.start();
    EXPECT_TRUE(load(list, writeFile(longLine)).ok);
    EXPECT_EQ(list.count(), 1);
    EXPECT_EQ(entries(list)[0]->getName().size(), 1000000);
    EXPECT_TRUE(load(list, writeFile(binary)).ok);
    EXPECT_EQ(entries(list)[1]->getName(), QString::fromLatin1("a\0b\xff\xfe", 5));
    EXPECT_TRUE(load(list, writeFile(many)).ok);
    EXPECT_EQ(list.count(), 100002);
    EXPECT_FALSE(load(list, writeFile(longNoQuote)).ok);
    EXPECT_LT(t.elapsed(), 10000);
}

// The default places are thinned out so that their names never meet (see
// maps/make_markers.py); every continent keeps a few, in its own colour.
TEST(MarkerFile, DefaultFileIsValidAndCoversEveryContinent)
{
    MarkerList list;
    const Loaded r = load(list, testsupport::sourceDir() + "/maps/vandri-markers");
    ASSERT_TRUE(r.ok) << r.err;
    EXPECT_GE(list.count(), 50);
    int north = 0, south = 0, west = 0, east = 0, antarctic = 0;
    std::map<std::uint32_t, int> byColour;
    for (Location* loc : list) {
        EXPECT_FALSE(loc->getName().isEmpty());
        EXPECT_TRUE(loc->getColor().isValid()) << loc->getName().toStdString();
        EXPECT_LE(std::abs(loc->getLatitude()), 90.0);
        EXPECT_LE(std::abs(loc->getLongitude()), 180.0);
        north += loc->getLatitude() > 0;
        south += loc->getLatitude() < 0;
        west += loc->getLongitude() < 0;
        east += loc->getLongitude() > 0;
        antarctic += loc->getLatitude() < -60;
        ++byColour[loc->getColor().argb()];
    }
    EXPECT_GT(north, 20);
    EXPECT_GT(south, 10);
    EXPECT_GT(west, 20);
    EXPECT_GT(east, 20);
    EXPECT_GT(antarctic, 0);
    // Europe, Asia, Africa, North and Central America, South America,
    // Oceania, Antarctica.
    for (const char* colour : {"yellow", "orange", "red", "#00ff00", "cyan", "magenta", "white"})
        EXPECT_GE(byColour[MarkerColor::fromString(colour).argb()], 3) << colour;
    EXPECT_EQ(byColour.size(), 7u);
}

} // namespace
