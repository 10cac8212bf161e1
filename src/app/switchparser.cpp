// SPDX-License-Identifier: GPL-2.0-or-later
#include "app/switchparser.h"

#include "app/switchtable.h"

#include <cstring>
#include <utility>

namespace {
// Turns the configuration file and the command line into one list of words and feeds it, switch by
// switch, through the switch table into the settings. parse() collects the words, then walks them
// with readSwitch(), which looks up the entry, reads the value and runs the setter. Each word's
// line number, 0 for the command line, decides how a failure is worded and whether the usage text
// follows. The walk ends at the first outcome other than None.
const char* const kNoConfigSwitch = "-noconfig";

SwitchOutcome failed(SwitchFailure failure)
{
    SwitchOutcome outcome;
    outcome.ending = SwitchEnding::Failure;
    outcome.failure = std::move(failure);
    return outcome;
}
} // namespace

SwitchParser::SwitchParser(Settings& settings, SwitchEffects effects) : settings(settings), effects(std::move(effects))
{
}

SwitchOutcome SwitchParser::parse(int argc, char** argv)
{
    // An error from the configuration file ends the parse before any setter has run.
    if (std::optional<SwitchFailure> failure = collectWords(argc, argv))
        return failed(std::move(*failure));
    // Word 0 is the program name. readSwitch() leaves i on the switch's value, so ++i lands on the
    // next switch.
    for (int i = 1; i < static_cast<int>(words.size()); ++i) {
        const SwitchOutcome outcome = readSwitch(i);
        if (outcome.ending != SwitchEnding::None)
            return outcome;
    }
    return SwitchOutcome();
}

// The configuration file's words come first, so that the command line
// overrides them.
std::optional<SwitchFailure> SwitchParser::collectWords(int argc, char** argv)
{
    words.push_back({QByteArray(argv[0]), 0});
    if (!commandLineSkipsConfig(argc, argv)) {
        configPath = ConfigFile::defaultPath();
        ConfigFile::Read config = ConfigFile::read(configPath);
        if (config.error)
            return SwitchFailure{"vandri: " + *config.error, QByteArray(), false};
        words.insert(words.end(), config.words.begin(), config.words.end());
    }
    for (int i = 1; i < argc; ++i)
        words.push_back({QByteArray(argv[i]), 0});
    return std::nullopt;
}

// Only a switch counts, not the value of one ("-outfile -noconfig").
bool SwitchParser::commandLineSkipsConfig(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], kNoConfigSwitch) == 0)
            return true;
        // An unknown word is passed over alone; readSwitch() reports it later.
        const SwitchSpec* entry = SwitchTable::find(argv[i]);
        if (entry && entry->kind != ValueKind::None)
            ++i;
    }
    return false;
}

// A word is compared, and a message names it, up to a NUL byte that a
// configuration file may hold.
SwitchOutcome SwitchParser::readSwitch(int& i)
{
    const SwitchSpec* entry = SwitchTable::find(words[i].text.constData());
    if (!entry)
        return failed(unknownSwitch(i));
    QByteArray text;
    if (entry->kind != ValueKind::None) {
        ++i;
        // The line numbers keep a switch that ends a line of the file from taking the next line's
        // word, or the first word of the command line, whose line is 0. As i has already moved on,
        // the message is asked for i - 1.
        if (i >= static_cast<int>(words.size()) || words[i].line != words[i - 1].line)
            return failed(missingValue(i - 1));
        text = words[i].text;
    }
    SwitchContext context(settings, effects, *entry, text, where(i));
    // read() judges the form of the value, the setter its range; both refusals end up in the
    // context's outcome.
    const std::optional<SwitchValue> value = entry->read(text);
    if (value)
        entry->set(context, *value);
    else
        context.refuse();
    return context.outcome();
}

QByteArray SwitchParser::where(int i) const
{
    if (words[i].line == 0)
        return QByteArray();
    return configPath.toLocal8Bit() + ":" + QByteArray::number(words[i].line) + ": ";
}

SwitchFailure SwitchParser::unknownSwitch(int i) const
{
    const QByteArray& word = words[i].text;
    if (words[i].line != 0)
        return {"vandri: " + where(i) + "unknown switch \"" + word + "\"", QByteArray(), false};
    return {"Unknown command line switch: " + word + "\n", QByteArray(), true};
}

// A switch and its value are one line of the configuration file.
SwitchFailure SwitchParser::missingValue(int i) const
{
    return {"vandri: " + where(i) + words[i].text.constData() + ": the value is missing", QByteArray(),
            words[i].line == 0};
}
