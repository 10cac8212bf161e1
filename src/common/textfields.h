// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef VANDRI_COMMON_TEXTFIELDS_H
#define VANDRI_COMMON_TEXTFIELDS_H

#include <QByteArray>

#include <optional>

/// The text conversions shared by the command line and the readers of marker
/// and element files.
///
/// Numbers are read the way the C library reads them (strtod, strtol) but
/// always in the "C" locale, so a decimal point is a point whatever the
/// user's locale says.
namespace textfields {

/// The value of the longest leading real number of `text` (leading white
/// space, sign, digits, point, exponent, also "inf" and "nan"); the rest is
/// ignored, and text without a number gives 0.
double leadingReal(const QByteArray& text);

/// The value of the leading decimal integer of `text` (leading white space,
/// optional sign, digits); the rest is ignored, no digits give 0, and values
/// beyond the range of int are limited to it.
int leadingInt(const QByteArray& text);

/// The real number that `text` is, white space around it allowed; nothing
/// when anything else is in it ("1.5x", "fast", "") or it is not finite.
std::optional<double> wholeReal(const QByteArray& text);

/// The decimal integer that `text` is (optional sign, digits, white space
/// around it), limited to the range of int; nothing for anything else
/// ("0.5", "300s", "").
std::optional<int> wholeInt(const QByteArray& text);

/// Whether `text` begins with a number (after white space), so that
/// leadingReal reads a value and not the 0 of no number at all.
bool startsWithNumber(const QByteArray& text);

/// `text` with white space removed at both ends and every inner run of
/// blanks, tabs and other white space replaced by one blank, so that several
/// blanks or tabs separate two fields just as one blank does.
QByteArray simplify(const QByteArray& text);

/// The position of the delimiter of a multi-component value: the first blank;
/// if there is none, the first comma; if there is none, the first slash.
/// -1 when there is none of the three.
int findDelimiter(const QByteArray& text);

/// Calls `visit(line)` for every line of `data`, without its end; LF, CR LF
/// and a lone CR all end a line. Stops when `visit` returns false and returns
/// false then.
template <typename Visit>
bool forEachLine(const QByteArray& data, Visit visit)
{
    qsizetype start = 0;
    const qsizetype n = data.size();
    while (start < n) {
        qsizetype end = start;
        while (end < n && data[end] != '\n' && data[end] != '\r')
            ++end;
        if (!visit(data.mid(start, end - start)))
            return false;
        if (end < n && data[end] == '\r' && end + 1 < n && data[end + 1] == '\n')
            ++end;
        start = end + 1;
    }
    return true;
}

} // namespace textfields

#endif
