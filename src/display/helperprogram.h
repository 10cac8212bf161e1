// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef VANDRI_DISPLAY_HELPERPROGRAM_H
#define VANDRI_DISPLAY_HELPERPROGRAM_H

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

/// Runs a desktop's helper program (gsettings, xfconf-query, swaymsg)
/// without a shell and waits for it, for a bounded time.
class HelperProgram
{
public:
    /// Runs `program` with `args`; on success stores its standard output in
    /// `output` (when given) and returns nothing, else returns the failure as
    /// "PROGRAM ARGS: reason" (its standard error, or why it did not run).
    static std::optional<QString> run(const QString& program, const QStringList& args,
                                      QByteArray* output = nullptr);

    /// `s` between two `quote` characters, each backslash and quote inside
    /// escaped with a backslash: a string as GVariant text (quote ') and
    /// sway's command language (quote ") read it.
    static QString quoted(const QString& s, QChar quote);
};

#endif
