// SPDX-License-Identifier: GPL-2.0-or-later
#include "markers/satellitelist.h"

#include "common/textfields.h"

#include <QFile>

#include <algorithm>
#include <optional>

namespace {

// A line of this length or more that starts with "1 " or "2 " is taken for
// an element line even when its length is wrong, so that it gets the reason.
constexpr qsizetype kMinElementLineLength = 60;
constexpr char kNamePrefix[] = "0 ";   // the name lines of some element services
constexpr char kUtf8ByteOrderMark[] = "\xEF\xBB\xBF";
constexpr char kColourKey[] = "color";
constexpr char kTrackKey[] = "track";
constexpr char kFootprintKey[] = "footprint";

struct Line {
    int number;
    QByteArray text;   // without trailing blanks and tabs
};

QByteArray withoutTrailingBlanks(QByteArray text)
{
    qsizetype n = text.size();
    while (n > 0 && (text[n - 1] == ' ' || text[n - 1] == '\t'))
        --n;
    text.truncate(n);
    return text;
}

bool isElementLine(const QByteArray& line, char number)
{
    return line.size() >= kMinElementLineLength && line[0] == number && line[1] == ' ';
}

QString decoded(const QByteArray& text)
{
    return text.isValidUtf8() ? QString::fromUtf8(text) : QString::fromLatin1(text);
}

/// One set's name line: the name and the options after it.
struct NameLine {
    QString name;
    MarkerColor colour = Satellite::kDefaultColour;
    bool track = true;
    bool footprint = true;
    std::vector<QString> faults;
};

/// `value` of an on/off option, or nothing.
std::optional<bool> onOff(const QByteArray& value)
{
    if (value == "on")
        return true;
    if (value == "off")
        return false;
    return std::nullopt;
}

NameLine readNameLine(const QByteArray& line)
{
    QByteArray text = textfields::simplify(line);
    if (text.startsWith(kNamePrefix))
        text = text.mid(qsizetype(sizeof kNamePrefix - 1));
    NameLine result;
    // Options are the words with "=" at the end of the line.
    QList<QByteArray> words = text.split(' ');
    std::vector<QByteArray> options;
    while (!words.isEmpty() && words.last().contains('=')) {
        options.insert(options.begin(), words.last());
        words.removeLast();
    }
    result.name = decoded(words.join(' '));
    for (const QByteArray& option : options) {
        const qsizetype eq = option.indexOf('=');
        const QByteArray key = option.left(eq);
        const QByteArray value = option.mid(eq + 1);
        const QString quoted = "\"" + decoded(option) + "\"";
        if (key == kColourKey) {
            const MarkerColor colour =
                MarkerColor::fromString(std::string_view(value.constData(), static_cast<std::size_t>(value.size())));
            if (colour.isValid())
                result.colour = colour;
            else
                result.faults.push_back(quoted + " is no colour; drawn in yellow");
        } else if (key == kTrackKey || key == kFootprintKey) {
            bool& flag = key == kTrackKey ? result.track : result.footprint;
            if (const std::optional<bool> on = onOff(value))
                flag = *on;
            else
                result.faults.push_back(quoted + " is neither on nor off; left on");
        } else {
            result.faults.push_back(quoted + " is no option (color=, track=, footprint=); ignored");
        }
    }
    return result;
}

/// Reads one file's text into the list.
class FileReader
{
public:
    FileReader(std::vector<Satellite>& entries, const QString& fileName) : entries(entries), fileName(fileName) {}

    void read(const QByteArray& data, bool& limitReported);

    std::vector<QString> messages;

private:
    void addSet(const std::optional<Line>& nameLine, const Line& line1, const Line& line2);
    void fault(int lineNumber, const QString& what);
    void strayName(const Line& line)
    {
        fault(line.number, "\"" + decoded(textfields::simplify(line.text)) + "\" is followed by no element set");
    }
    void fileFault(const QString& what) { messages.push_back("satellite file \"" + fileName + "\": " + what); }

    std::vector<Satellite>& entries;
    const QString& fileName;
    int faults = 0;
    std::size_t setsRead = 0;
    std::size_t setsOverLimit = 0;
};

void FileReader::fault(int lineNumber, const QString& what)
{
    if (++faults <= SatelliteList::kMaxMessagesPerFile)
        messages.push_back("satellite file \"" + fileName + "\", line " + QString::number(lineNumber) + ": " + what);
}

void FileReader::addSet(const std::optional<Line>& nameLine, const Line& line1, const Line& line2)
{
    TwoLineElements::Failure failure;
    const std::optional<TwoLineElements> elements =
        TwoLineElements::parse(std::string_view(line1.text.constData(), static_cast<std::size_t>(line1.text.size())),
                               std::string_view(line2.text.constData(), static_cast<std::size_t>(line2.text.size())),
                               &failure);
    NameLine name;
    if (nameLine)
        name = readNameLine(nameLine->text);
    const QString label = name.name.isEmpty() ? QString() : name.name + ": ";
    if (!elements) {
        fault(failure.line == 1 ? line1.number : line2.number, label + QString::fromStdString(failure.reason));
        return;
    }
    for (const QString& f : name.faults)
        fault(nameLine->number, label + f);
    ++setsRead;
    if (entries.size() >= SatelliteList::kMaxSatellites) {
        ++setsOverLimit;
        return;
    }
    if (name.name.isEmpty())
        name.name = QString::fromStdString(elements->catalogueText);
    entries.push_back(Satellite {name.name, Sgp4(*elements), name.colour, name.track, name.footprint});
}

void FileReader::read(const QByteArray& data, bool& limitReported)
{
    std::vector<Line> lines;
    int number = 0;
    const QByteArray text =
        data.startsWith(kUtf8ByteOrderMark) ? data.mid(qsizetype(sizeof kUtf8ByteOrderMark - 1)) : data;
    textfields::forEachLine(text, [&](const QByteArray& raw) {
        ++number;
        QByteArray text = withoutTrailingBlanks(raw);
        if (!text.trimmed().isEmpty())
            lines.push_back({number, std::move(text)});
        return true;
    });

    const bool anyElementLine = std::any_of(lines.begin(), lines.end(), [](const Line& line) {
        return isElementLine(line.text, '1') || isElementLine(line.text, '2');
    });
    if (!anyElementLine) {
        // A page of something else: one message, not one a line.
        fileFault("no element sets in it");
        return;
    }
    std::optional<Line> name;
    auto nameLabel = [&name]() { return name ? readNameLine(name->text).name + ": " : QString(); };
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const Line& line = lines[i];
        if (isElementLine(line.text, '1')) {
            if (i + 1 < lines.size() && isElementLine(lines[i + 1].text, '2')) {
                addSet(name, line, lines[i + 1]);
                ++i;
            } else {
                fault(line.number, nameLabel() + "line 1 without line 2 after it");
            }
            name.reset();
        } else if (isElementLine(line.text, '2')) {
            fault(line.number, "line 2 without line 1 before it");
            name.reset();
        } else {
            if (name)
                strayName(*name);
            name = line;
        }
    }
    if (name)
        strayName(*name);
    if (faults > SatelliteList::kMaxMessagesPerFile)
        fileFault(QString::number(faults - SatelliteList::kMaxMessagesPerFile) + " more faults not shown");
    if (setsOverLimit > 0 && !limitReported) {
        limitReported = true;
        fileFault("more than " + QString::number(SatelliteList::kMaxSatellites) + " element sets; the first " +
                  QString::number(SatelliteList::kMaxSatellites) + " are drawn");
    }
}

} // namespace

std::vector<QString> SatelliteList::readText(const QByteArray& data, const QString& fileName)
{
    FileReader reader(entries, fileName);
    reader.read(data, limitReported);
    return std::move(reader.messages);
}

std::vector<QString> SatelliteList::loadFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {"satellite file \"" + path + "\": " + file.errorString()};
    return readText(file.readAll(), path);
}
