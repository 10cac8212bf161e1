// SPDX-License-Identifier: GPL-2.0-or-later
#include "display/failurereport.h"

#include <cstdio>

bool FailureReport::fail(const QString& what)
{
    if (!reported)
        std::fprintf(stderr, "Cannot set the desktop background: %s\n", what.toLocal8Bit().constData());
    reported = true;
    return false;
}

void FailureReport::recovered(const QString& what)
{
    if (reported)
        std::fprintf(stderr, "%s\n", what.toLocal8Bit().constData());
    reported = false;
}
