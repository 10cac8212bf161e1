// SPDX-License-Identifier: GPL-2.0-or-later
#include "markers/markerlist.h"

#include "common/textfields.h"

#include <QByteArrayView>
#include <QFile>
#include <QString>

#include <cmath>
#include <cstdio>

namespace {
constexpr char kColourKey[] = "color=";
constexpr MarkerColor kDefaultColour = MarkerColor::fromArgb(0xFFFF0000);   // red
// Editors that save UTF-8 may put a byte-order mark before the first line.
constexpr char kUtf8ByteOrderMark[] = "\xEF\xBB\xBF";

/// The name between `open` and `close` in `line`. Marker files are saved
/// as UTF-8 today and were Latin-1 before; a line that is no valid UTF-8
/// keeps its Latin-1 reading, so old files keep their names.
QString nameOf(const QByteArray& line, qsizetype open, qsizetype close)
{
    const QByteArrayView name(line.constData() + open + 1, close - open - 1);
    return line.isValidUtf8() ? QString::fromUtf8(name) : QString::fromLatin1(name);
}

/// The colour of a place line whose name closes at `closingQuote`.
MarkerColor colourOf(const QByteArray& line, qsizetype closingQuote)
{
    const qsizetype key = line.indexOf(kColourKey, closingQuote);
    if (key < 0 || line.left(key).contains('#'))
        return kDefaultColour;
    const qsizetype from = key + qsizetype(sizeof kColourKey - 1);
    qsizetype to = line.indexOf(' ', from);
    if (to < 0)
        to = line.size();
    return MarkerColor::fromString(
        std::string_view(line.constData() + from, static_cast<std::size_t>(to - from)));
}
} // namespace

void MarkerList::append(Location* location) { entries.emplace_back(location); }

int MarkerList::count() const { return static_cast<int>(entries.size()); }

void MarkerList::clear() { entries.clear(); }

bool MarkerList::readPlaceLine(const QByteArray& line)
{
    const qsizetype blank1 = line.indexOf(' ');
    if (blank1 < 0)
        return false;
    const qsizetype blank2 = line.indexOf(' ', blank1 + 1);
    if (blank2 < 0)
        return false;
    const qsizetype open = line.indexOf('"', blank2);
    if (open < 0)
        return false;
    const qsizetype close = line.indexOf('"', open + 1);
    if (close < 0)
        return false;

    const double latitude = textfields::leadingReal(line.left(blank1));
    const double longitude = textfields::leadingReal(line.mid(blank1 + 1, blank2 - blank1 - 1));
    if (!std::isfinite(latitude) || !std::isfinite(longitude))
        return false;   // "nan", "inf", 1e999: no place to draw
    const MarkerColor colour = colourOf(line, close);
    if (!colour.isValid())
        return false;   // an unknown colour name or a malformed "#" value
    append(new Location(longitude, latitude, nameOf(line, open, close), colour));
    return true;
}

bool MarkerList::loadMarkerFile(const char* path)
{
    QFile file(QString::fromLocal8Bit(path));
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray data = file.readAll();
    file.close();
    return readMarkerText(data, path);
}

bool MarkerList::readMarkerText(const QByteArray& data, const char* path)
{
    const QByteArray text = data.startsWith(kUtf8ByteOrderMark)
                                ? data.mid(qsizetype(sizeof kUtf8ByteOrderMark - 1))
                                : data;
    int lineNumber = 0;
    return textfields::forEachLine(text, [&](const QByteArray& raw) {
        ++lineNumber;
        const QByteArray line = textfields::simplify(raw);
        if (line.isEmpty() || line.startsWith('#') || readPlaceLine(line))
            return true;
        std::fprintf(stderr, "Syntax error in marker file \"%s\", line %d.\n", path, lineNumber);
        return false;
    });
}
