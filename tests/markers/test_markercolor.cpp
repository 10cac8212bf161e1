// SPDX-License-Identifier: GPL-2.0-or-later
#include "markers/markercolor.h"

#include <QColor>
#include <QStringList>

#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace std::string_literals;

std::string shown(const std::string& text)
{
    std::string out;
    for (unsigned char c : text) {
        char escaped[8];
        std::snprintf(escaped, sizeof escaped, c < 0x20 || c >= 0x7f ? "\\x%02x" : "%c", c);
        out += escaped;
    }
    return '"' + out + '"';
}

// Every text whose colour differs from Qt's, the way the marker reader
// called Qt before it had its own parser; empty when all agree.
std::string mismatches(const std::vector<std::string>& texts)
{
    constexpr int kShownMismatches = 20;
    int count = 0;
    std::string report;
    for (const std::string& text : texts) {
        const QLatin1StringView latin1(text.data(), qsizetype(text.size()));
        const QColor qt = QColor::fromString(latin1);
        const MarkerColor ours = MarkerColor::fromString(text);
        if (ours.isValid() == qt.isValid() && ours.argb() == qt.rgba())
            continue;
        if (++count <= kShownMismatches) {
            char line[96];
            std::snprintf(line, sizeof line, ": Qt %d %08x, ours %d %08x\n", qt.isValid(),
                          qt.rgba(), ours.isValid(), ours.argb());
            report += shown(text) + line;
        }
    }
    if (count > 0)
        report += std::to_string(count) + " of " + std::to_string(texts.size()) + " differ\n";
    return report;
}

std::string hexDigits(unsigned value, int digits, bool upper)
{
    char text[16];
    std::snprintf(text, sizeof text, upper ? "%0*X" : "%0*x", digits, value);
    return text;
}

// Texts that are no name and no hex colour, or are one only in Qt's own
// way of reading blanks, case, NUL bytes and lengths.
const std::string kEdgeCases[] = {
    ""s, "#"s, "##"s, "##abc"s, " #abc"s, "#abc "s, "\t#abc"s, "#ab c"s, "#+bc"s, "#-bc"s,
    "#0x1"s, "0xff0000"s, "ff0000"s, "#fff\0"s, "#\0ff"s, "\0"s, "\0red"s, "red\0"s,
    "red\0junk"s, "r\0ed"s, "red\n"s, "\nred"s, "red\r"s, "red\v"s, "r e d"s, "r\te\td"s,
    " \t red \t "s, " "s, "\t"s, "transparent"s, "TRANSPARENT"s, "trans parent"s,
    "light grey"s, "dark  slate\tgray"s, "color0"s, "color1"s, "darkYellow"s, "lightGreen"s,
    "rgb(1,2,3)"s, "rgba(1,2,3,4)"s, "hsv(1,2,3)"s, "none"s, "red,"s, "red;"s, "'red'"s,
    "\"red\""s, "\xc0red"s, "r\xe9" "d"s, "RED\xff"s, "\xff"s,
    std::string(252, ' ') + "red", std::string(253, ' ') + "red",
    "red" + std::string(252, '\t'), "red" + std::string(253, '\t'),
    "red"s + '\0' + std::string(251, 'x'), "red"s + '\0' + std::string(252, 'x'),
    "#" + std::string(255, 'f'), std::string(300, 'a'),
};

// Digits per channel and channel count of the hex forms Qt reads, and of
// lengths it does not.
constexpr struct { int channelDigits; int channels; } kHexForms[] = {
    {1, 3}, {2, 3}, {2, 4}, {3, 3}, {4, 3}};
constexpr int kMaxHexDigits = 14;
const std::string kNotHexDigits = "gGzZ -+.x#\t\0\xff"s;

std::vector<std::string> nameVariants(const std::string& name)
{
    std::string upper, mixed, spaced, tabbed;
    for (size_t i = 0; i < name.size(); ++i) {
        const char c = name[i];
        upper += char(std::toupper(static_cast<unsigned char>(c)));
        mixed += i % 2 ? char(std::toupper(static_cast<unsigned char>(c))) : c;
        spaced += (i ? " " : "") + std::string(1, c);
        tabbed += c + std::string(i % 3 == 1 ? "\t " : "");
    }
    return {name, upper, mixed, spaced, tabbed, " " + mixed + "\t", upper + '\0' + "zz",
            name.substr(0, name.size() - 1), name + "s", name + "-", "x" + name};
}

std::vector<std::string> hexVariants()
{
    std::vector<std::string> texts;
    // Every channel value of every form, in every channel position, in
    // both cases.
    for (const auto& form : kHexForms) {
        const unsigned values = 1u << (4 * form.channelDigits);
        for (unsigned v = 0; v < values; ++v) {
            std::string text = "#";
            for (int c = 0; c < form.channels; ++c)
                text += hexDigits((v * (2 * c + 1) + 37 * c) % values, form.channelDigits, v % 2);
            texts.push_back(text);
        }
    }
    // Upper-case digits, every length, and a digit that is none at every place.
    for (int n = 0; n <= kMaxHexDigits; ++n) {
        const std::string digits = std::string("0123456789ABCDEFabcdef").substr(0, size_t(n));
        texts.push_back("#" + digits);
        for (int at = 0; at < n; ++at)
            for (char bad : kNotHexDigits) {
                std::string text = "#" + digits;
                text[size_t(at) + 1] = bad;
                texts.push_back(text);
            }
    }
    return texts;
}

TEST(MarkerColor, ReadsEveryNameAndHexFormAsQt)
{
    std::vector<std::string> qtNames;
    for (const QString& name : QColor::colorNames())
        qtNames.push_back(name.toStdString());
    const std::vector<std::string_view> ours = MarkerColor::names();
    EXPECT_EQ(std::vector<std::string>(ours.begin(), ours.end()), qtNames);

    std::vector<std::string> texts(std::begin(kEdgeCases), std::end(kEdgeCases));
    for (const std::string& name : qtNames)
        for (const std::string& variant : nameVariants(name))
            texts.push_back(variant);
    for (const std::string& hex : hexVariants())
        texts.push_back(hex);
    RecordProperty("texts", int(texts.size()));
    EXPECT_EQ(mismatches(texts), "");
}

constexpr size_t kMaxRandomLength = 16;

size_t pick(std::mt19937& random, size_t n) { return size_t(random() % n); }

std::string randomHexLike(std::mt19937& random)
{
    const std::string alphabet = "0123456789abcdefABCDEF#g \t\0"s;
    std::string text = "#";
    for (size_t n = pick(random, kMaxRandomLength); n > 0; --n)
        text += alphabet[pick(random, alphabet.size())];
    return text;
}

// `name` with blanks or any bytes put in, letters made upper case, bytes dropped.
std::string randomlyEdited(std::string name, std::mt19937& random)
{
    constexpr size_t kMaxEdits = 4;
    for (size_t n = pick(random, kMaxEdits + 1); n > 0; --n) {
        const size_t at = pick(random, name.size() + 1);
        const bool inside = at < name.size();
        switch (pick(random, 4)) {
        case 0:
            name.insert(at, 1, " \t"[pick(random, 2)]);
            break;
        case 1:
            name.insert(at, 1, char(random()));
            break;
        case 2:
            if (inside)
                name[at] = char(std::toupper(static_cast<unsigned char>(name[at])));
            break;
        default:
            if (inside)
                name.erase(at, 1);
            break;
        }
    }
    return name;
}

std::string randomBytes(std::mt19937& random)
{
    std::string text;
    for (size_t n = pick(random, kMaxRandomLength); n > 0; --n)
        text += char(random());
    return text;
}

TEST(MarkerColor, ReadsRandomTextAsQt)
{
    constexpr int kTextsOfEachKind = 2000;
    const QStringList names = QColor::colorNames();
    std::mt19937 random(20240611);
    std::vector<std::string> texts;
    for (int i = 0; i < kTextsOfEachKind; ++i) {
        texts.push_back(randomHexLike(random));
        const QString name = names[qsizetype(pick(random, size_t(names.size())))];
        texts.push_back(randomlyEdited(name.toStdString(), random));
        texts.push_back(randomBytes(random));
    }
    EXPECT_EQ(mismatches(texts), "");
}

} // namespace
