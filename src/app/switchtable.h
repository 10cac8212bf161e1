// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef VANDRI_APP_SWITCHTABLE_H
#define VANDRI_APP_SWITCHTABLE_H

#include "app/switchspec.h"

#include <QByteArray>
#include <QStringList>

#include <vector>

/// Every switch the program takes, in the order of the help.
class SwitchTable
{
public:
    static const std::vector<SwitchSpec>& all();

    /// The switch named `name` exactly (case and all), or null for any other word.
    static const SwitchSpec* find(const QByteArray& name);

    /// The names of all switches, in the order of the help.
    static QStringList names();

    /// The help of all switches as written in the table ("%%" not yet "%").
    static QByteArray help();
};

#endif
