// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef VANDRI_DISPLAY_FAILUREREPORT_H
#define VANDRI_DISPLAY_FAILUREREPORT_H

#include <QString>

/// The first failure of a desktop output, printed once on standard error as
/// "Cannot set the desktop background: WHAT"; later ones stay silent, so a
/// program that runs for months does not fill its log with one fault.
class FailureReport
{
public:
    /// Reports `what` unless a failure was reported before. Returns false, so
    /// that a caller can `return report.fail(...)`.
    bool fail(const QString& what);

    /// After a reported failure, prints the line `what` once (that it works
    /// again) and reports the next failure again; silent otherwise.
    void recovered(const QString& what);

private:
    bool reported = false;
};

#endif
