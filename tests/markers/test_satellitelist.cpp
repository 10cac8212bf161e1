// SPDX-License-Identifier: GPL-2.0-or-later
#include "markers/satellitelist.h"
#include "support/testsupport.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Checks how a satellite list is read from text holding two-line element sets: which satellites
// are kept, what they are called, how they are drawn and which messages come back. The tests join
// the element lines below into a file's text with `lines`, pass it to readText (or write it to
// disk for loadFile), then compare the returned messages and the kept names. An empty result means
// the text was read without complaint. Reading adds to what the list already holds, so each case
// of a table starts with a list of its own.
const QByteArray kIss1 = "1 25544U 98067A   26350.52083333  .00016717  00000-0  30270-3 0  9990";
const QByteArray kIss2 = "2 25544  51.6393 204.5127 0004537 102.3419 257.8312 15.49845311 45232";
const QByteArray kGeo1 = "1 24208U 96044A   06177.04061740 -.00000094  00000-0  10000-3 0  1600";
const QByteArray kGeo2 = "2 24208   3.8536  80.0121 0026640 311.0977  48.3000  1.00778054 36119";
const QByteArray kAlpha1 = "1 A0001U 26001A   26350.25000000  .00001000  00000-0  10000-3 0  9998";
const QByteArray kAlpha2 = "2 A0001  89.9000  10.0000 0012000  45.0000 315.0000 14.20000000  1009";
constexpr std::uint32_t kYellow = 0xFFFFFF00;

// Puts `end` after each line, the last one included. A text without a final line end is therefore
// made by adding the last line by hand, as in lines({"ISS", kIss1}) + kIss2.
QByteArray lines(std::initializer_list<QByteArray> list, const QByteArray& end = "\n")
{
    QByteArray text;
    for (const QByteArray& line : list)
        text += line + end;
    return text;
}

/// `line` with its check digit made right.
QByteArray withCheckDigit(QByteArray line)
{
    // Index 68 is column 69, the last of an element line, so `line` must be full length. `line` is
    // a copy, and the caller's bytes stay as they were.
    line[68] = static_cast<char>('0' + TwoLineElements::checkDigit(line.toStdString()));
    return line;
}

// GoogleTest prints std::string as text, so a failed comparison shows the messages themselves. The
// conversion gives UTF-8.
std::vector<std::string> strings(const std::vector<QString>& messages)
{
    std::vector<std::string> result;
    for (const QString& m : messages)
        result.push_back(m.toStdString());
    return result;
}

// The names in the order of the list, so comparing them checks which sets were kept, their order
// and their number at once.
std::vector<std::string> names(const SatelliteList& list)
{
    std::vector<std::string> result;
    for (const Satellite& s : list.satellites())
        result.push_back(s.name.toStdString());
    return result;
}

TEST(SatelliteList, ReadsNamedAndBareSetsWithTheirOptions)
{
    SatelliteList list;
    // The set after the blank line has no name line and is called by its catalogue number, 24208.
    // The leading "0 " of "0 POLAR A5" is not part of the name, and options are cut off it too.
    // "Zoë" checks that names are read as UTF-8.
    const QByteArray text = lines({"ISS (ZARYA)", kIss1, kIss2,
                                   "", kGeo1, kGeo2,
                                   "0 POLAR A5   color=#00ff80 track=off footprint=off", kAlpha1, kAlpha2,
                                   "GEO again color=Red footprint=on", kGeo1, kGeo2,
                                   "Zoë", kIss1, kIss2});
    EXPECT_TRUE(list.readText(text, "sats.tle").empty());
    // Stops the test on a mismatch, because the checks below index the satellites up to s[3].
    ASSERT_EQ(names(list), (std::vector<std::string> {"ISS (ZARYA)", "24208", "POLAR A5", "GEO again", "Zoë"}));
    const std::vector<Satellite>& s = list.satellites();
    // The first set gives no options, so these are the defaults: yellow, with track and footprint
    // on.
    EXPECT_EQ(s[0].colour.argb(), kYellow);
    EXPECT_TRUE(s[0].track && s[0].footprint);
    EXPECT_EQ(s[0].model.elements().catalogue, 25544);
    EXPECT_EQ(s[2].colour.argb(), 0xFF00FF80);
    EXPECT_FALSE(s[2].track);
    EXPECT_FALSE(s[2].footprint);
    // A letter in front of the catalogue number stands for its ten-thousands, with A as 10: A0001
    // is 10 * 10000 + 1 = 100001.
    EXPECT_EQ(s[2].model.elements().catalogue, 100001);
    EXPECT_EQ(s[3].colour.argb(), 0xFFFF0000);
    EXPECT_TRUE(s[3].track && s[3].footprint);
}

TEST(SatelliteList, LineEndsAndTrailingBlanksDoNotMatter)
{
    // Blanks before the line end make an element line longer than 69 characters, so they have to
    // go before the length is checked. A lone "\r" must end a line too, or the whole text would be
    // a single line.
    for (const QByteArray& end : {QByteArray("\r\n"), QByteArray("\r"), QByteArray("   \n"), QByteArray("\t \r\n")}) {
        SatelliteList list;
        EXPECT_TRUE(list.readText(lines({"ISS (ZARYA)", kIss1, kIss2, kGeo1, kGeo2}, end), "f").empty());
        EXPECT_EQ(names(list), (std::vector<std::string> {"ISS (ZARYA)", "24208"}));
    }
    SatelliteList byteOrderMark;
    EXPECT_TRUE(byteOrderMark.readText("\xEF\xBB\xBF" + lines({kIss1, kIss2}), "f").empty());
    EXPECT_EQ(names(byteOrderMark), (std::vector<std::string> {"25544"}));
    SatelliteList noFinalEnd;
    EXPECT_TRUE(noFinalEnd.readText(lines({"ISS", kIss1}) + kIss2, "f").empty());
    EXPECT_EQ(names(noFinalEnd), (std::vector<std::string> {"ISS"}));
}

TEST(SatelliteList, BadSetsGetOneMessageAndTheOthersAreKept)
{
    QByteArray badCheck = kGeo2;
    // The right digit is 9, the last character of kGeo2, so this line differs from a valid one in
    // its check digit alone.
    badCheck[68] = '4';
    const struct {
        const char* what;
        QByteArray text;
        std::vector<std::string> messages;
        std::vector<std::string> kept;
    } cases[] = {
        {"bad check digit", lines({"ISS", kIss1, kIss2, "GEO", kGeo1, badCheck}),
         {"satellite file \"f.tle\", line 6: GEO: line 2 has check digit '4' instead of 9"}, {"ISS"}},
        {"line too short", lines({"GEO", kGeo1.left(68), kGeo2, "ISS", kIss1, kIss2}),
         {"satellite file \"f.tle\", line 2: GEO: line 1 has 68 characters instead of 69"}, {"ISS"}},
        {"line too long", lines({kGeo1, kGeo2 + "0", kIss1, kIss2}),
         {"satellite file \"f.tle\", line 2: line 2 has 70 characters instead of 69"}, {"25544"}},
        {"bad field", lines({"ISS", kIss1, withCheckDigit(QByteArray(kIss2).replace(8, 8, "51.6x93 "))}),
         {"satellite file \"f.tle\", line 3: ISS: line 2: the inclination (columns 9-16) reads \"51.6x93 \""}, {}},
        {"missing line 2", lines({"GEO", kGeo1, "ISS", kIss1, kIss2}),
         {"satellite file \"f.tle\", line 2: GEO: line 1 without line 2 after it"}, {"ISS"}},
        {"line 1 at the end", lines({"ISS", kIss1, kIss2, "GEO", kGeo1}),
         {"satellite file \"f.tle\", line 5: GEO: line 1 without line 2 after it"}, {"ISS"}},
        {"line 2 alone", lines({kGeo2, "ISS", kIss1, kIss2}),
         {"satellite file \"f.tle\", line 1: line 2 without line 1 before it"}, {"ISS"}},
        {"name without a set", lines({"ISS", "GEO", kGeo1, kGeo2, "LAST"}),
         {"satellite file \"f.tle\", line 1: \"ISS\" is followed by no element set",
          "satellite file \"f.tle\", line 5: \"LAST\" is followed by no element set"},
         {"GEO"}},
        {"garbage body", lines({"<!DOCTYPE html>", "<html><body>", "<p>Too many requests</p>", "</body></html>"}),
         {"satellite file \"f.tle\": no element sets in it"}, {}},
        {"empty file", QByteArray(), {"satellite file \"f.tle\": no element sets in it"}, {}},
        {"bad colour", lines({"ISS color=blurple", kIss1, kIss2}),
         {"satellite file \"f.tle\", line 1: ISS: \"color=blurple\" is no colour; drawn in yellow"}, {"ISS"}},
        {"bad switch", lines({"ISS track=no footprint=0", kIss1, kIss2}),
         {"satellite file \"f.tle\", line 1: ISS: \"track=no\" is neither on nor off; left on",
          "satellite file \"f.tle\", line 1: ISS: \"footprint=0\" is neither on nor off; left on"},
         {"ISS"}},
        {"unknown option", lines({"ISS size=3", kIss1, kIss2}),
         {"satellite file \"f.tle\", line 1: ISS: \"size=3\" is no option (color=, track=, footprint=); ignored"},
         {"ISS"}},
    };
    for (const auto& c : cases) {
        SatelliteList list;
        EXPECT_EQ(strings(list.readText(c.text, "f.tle")), c.messages) << c.what;
        EXPECT_EQ(names(list), c.kept) << c.what;
    }
}

TEST(SatelliteList, ManyFaultsOfOneFileAreCounted)
{
    QByteArray text;
    for (int i = 0; i < 25; ++i)
        text += lines({kIss1});
    SatelliteList list;
    const std::vector<std::string> messages = strings(list.readText(text, "f"));
    // One message more than the limit, for the closing count: 10 faults are shown and 15 counted,
    // 25 in all.
    ASSERT_EQ(messages.size(), std::size_t(SatelliteList::kMaxMessagesPerFile + 1));
    EXPECT_EQ(messages[0], "satellite file \"f\", line 1: line 1 without line 2 after it");
    EXPECT_EQ(messages.back(), "satellite file \"f\": 15 more faults not shown");
}

TEST(SatelliteList, KeepsTheFirst500SetsOfAllFilesAndSaysSoOnce)
{
    QByteArray text;
    // Every set has the same elements under another name, so this also shows that repeated
    // catalogue numbers are kept.
    for (int i = 0; i < 300; ++i)
        text += lines({"S" + QByteArray::number(i), kIss1, kIss2});
    SatelliteList list;
    EXPECT_TRUE(list.readText(text, "a").empty());
    EXPECT_EQ(strings(list.readText(text, "b")),
              (std::vector<std::string> {"satellite file \"b\": more than 500 element sets; the first 500 are drawn"}));
    // The list is already full and the limit was reported for "b", so a third file adds neither
    // satellites nor a message.
    EXPECT_TRUE(list.readText(text, "c").empty());
    ASSERT_EQ(list.satellites().size(), SatelliteList::kMaxSatellites);
    // "a" fills 300 places and "b" the remaining 200, S0 to S199.
    EXPECT_EQ(list.satellites().back().name, "S199");
}

TEST(SatelliteList, LoadsFilesAndNamesOneItCannotRead)
{
    const QString dir = testsupport::makeTempDir();
    const QString path = QDir(dir).filePath("stations.txt");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(lines({"ISS (ZARYA)", kIss1, kIss2}));
    // Closing writes out what QFile still buffers; without it loadFile could find an incomplete
    // file.
    f.close();
    SatelliteList list;
    EXPECT_TRUE(list.loadFile(path).empty());
    EXPECT_EQ(names(list), (std::vector<std::string> {"ISS (ZARYA)"}));
    const QString missing = QDir(dir).filePath("missing.txt");
    EXPECT_EQ(strings(list.loadFile(missing)),
              (std::vector<std::string> {"satellite file \"" + missing.toStdString() + "\": No such file or directory"}));
}

} // namespace
