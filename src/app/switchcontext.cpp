// SPDX-License-Identifier: GPL-2.0-or-later
#include "app/switchcontext.h"

SwitchContext::SwitchContext(Settings& settings, const SwitchEffects& effects, const SwitchSpec& entry,
                             const QByteArray& value, const QByteArray& where)
    : settings(settings), effects(effects), entry(entry), value(value), where(where)
{
}

bool SwitchContext::firstFailure()
{
    if (result.ending != SwitchEnding::None)
        return false;
    result.ending = SwitchEnding::Failure;
    return true;
}

void SwitchContext::refuse(const char* expected)
{
    if (!firstFailure())
        return;
    result.failure.message = "vandri: " + where + entry.name + ": \"" + value.constData() + "\" " + expected;
    result.failure.usage = !fromFile();
}

// On the command line -timewarp and -starfreq keep the messages scripts know;
// in the configuration file the message names the file, the line and what is
// wanted, as for every other value.
void SwitchContext::refuseNegative(const char* message)
{
    if (fromFile())
        return refuse("is not a number of 0 or more");
    if (!firstFailure())
        return;
    result.failure.out = message;
    result.failure.usage = true;
}

void SwitchContext::fail(const QByteArray& message)
{
    if (firstFailure())
        result.failure.message = message;
}

void SwitchContext::end(SwitchEnding ending)
{
    if (result.ending == SwitchEnding::None)
        result.ending = ending;
}
