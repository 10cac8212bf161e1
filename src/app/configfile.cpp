// SPDX-License-Identifier: GPL-2.0-or-later
#include "app/configfile.h"

#include "common/xdgbasedirectory.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

constexpr const char* kRelativePath = "/vandri/vandri.conf";

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v'; }

// Inside double quotes a backslash escapes only the characters a shell
// treats there.
bool escapedInDoubleQuotes(char c) { return c == '"' || c == '\\' || c == '$' || c == '`'; }

/// Splits one line into words; `at` walks the line.
class LineSplitter
{
public:
    LineSplitter(const QByteArray& line, const QByteArray& home) : text(line), homeDir(home) {}

    std::optional<std::vector<QByteArray>> split()
    {
        std::vector<QByteArray> words;
        while (true) {
            while (at < text.size() && isBlank(text[at]))
                ++at;
            if (at >= text.size() || text[at] == '#')
                return words;
            const std::optional<QByteArray> word = nextWord();
            if (!word)
                return std::nullopt;
            words.push_back(*word);
        }
    }

private:
    std::optional<QByteArray> nextWord()
    {
        QByteArray word;
        if (text[at] == '~' && (at + 1 >= text.size() || text[at + 1] == '/' || isBlank(text[at + 1]))) {
            word = homeDir;
            ++at;
        }
        while (at < text.size() && !isBlank(text[at])) {
            const char c = text[at++];
            if (c == '\'') {
                const qsizetype end = text.indexOf('\'', at);
                if (end < 0)
                    return std::nullopt;
                word += text.mid(at, end - at);
                at = end + 1;
            } else if (c == '"') {
                if (!doubleQuoted(&word))
                    return std::nullopt;
            } else if (c == '\\') {
                if (at < text.size())
                    word += text[at++];
            } else {
                word += c;
            }
        }
        return word;
    }

    bool doubleQuoted(QByteArray* word)
    {
        while (at < text.size()) {
            const char c = text[at++];
            if (c == '"')
                return true;
            if (c == '\\' && at < text.size() && escapedInDoubleQuotes(text[at]))
                *word += text[at++];
            else
                *word += c;
        }
        return false;
    }

    const QByteArray& text;
    const QByteArray& homeDir;
    qsizetype at = 0;
};

} // namespace

QString ConfigFile::defaultPath()
{
    return xdgBaseDirectory(QProcessEnvironment::systemEnvironment(), "XDG_CONFIG_HOME", ".config")
           + QLatin1String(kRelativePath);
}

std::optional<std::vector<QByteArray>> ConfigFile::splitLine(const QByteArray& line, const QByteArray& home)
{
    return LineSplitter(line, home).split();
}

ConfigFile::Read ConfigFile::read(const QString& path)
{
    Read result;
    const QFileInfo info(path);
    if (!info.exists() && !info.isSymLink())
        return result;
    const QByteArray name = path.toLocal8Bit();
    QFile file(path);
    if (info.isDir() || !file.open(QIODevice::ReadOnly)) {
        const QString reason = info.isDir() ? QStringLiteral("it is a directory") : file.errorString();
        result.error = "Cannot read \"" + name + "\": " + reason.toLocal8Bit();
        return result;
    }
    const QByteArray home = QDir::homePath().toLocal8Bit();
    const QList<QByteArray> lines = file.readAll().split('\n');
    for (qsizetype n = 0; n < lines.size(); ++n) {
        const int line = static_cast<int>(n + 1);
        const std::optional<std::vector<QByteArray>> words = splitLine(lines[n], home);
        if (!words) {
            result.error = name + ":" + QByteArray::number(line) + ": a quote is not closed";
            return result;
        }
        for (const QByteArray& word : *words)
            result.words.push_back({word, line});
    }
    return result;
}
