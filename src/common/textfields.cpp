// SPDX-License-Identifier: GPL-2.0-or-later
#include "common/textfields.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <locale.h>

namespace textfields {

namespace {
locale_t cLocale()
{
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    return locale;
}
} // namespace

double leadingReal(const QByteArray& text)
{
    return strtod_l(text.constData(), nullptr, cLocale());
}

int leadingInt(const QByteArray& text)
{
    const long value = strtol_l(text.constData(), nullptr, 10, cLocale());
    if (value > INT_MAX)
        return INT_MAX;
    if (value < INT_MIN)
        return INT_MIN;
    return static_cast<int>(value);
}

namespace {
bool onlySpaceFrom(const char* p)
{
    while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r' || *p == '\f' || *p == '\v')
        ++p;
    return *p == '\0';
}
} // namespace

std::optional<double> wholeReal(const QByteArray& text)
{
    char* end = nullptr;
    const double value = strtod_l(text.constData(), &end, cLocale());
    if (end == text.constData() || !onlySpaceFrom(end) || !std::isfinite(value))
        return std::nullopt;
    return value;
}

std::optional<int> wholeInt(const QByteArray& text)
{
    char* end = nullptr;
    const long value = strtol_l(text.constData(), &end, 10, cLocale());
    if (end == text.constData() || !onlySpaceFrom(end))
        return std::nullopt;
    return static_cast<int>(std::clamp<long>(value, INT_MIN, INT_MAX));
}

bool startsWithNumber(const QByteArray& text)
{
    char* end = nullptr;
    strtod_l(text.constData(), &end, cLocale());
    return end != text.constData();
}

QByteArray simplify(const QByteArray& text)
{
    return text.simplified();
}

int findDelimiter(const QByteArray& text)
{
    for (char delimiter : {' ', ',', '/'}) {
        const qsizetype at = text.indexOf(delimiter);
        if (at >= 0)
            return static_cast<int>(at);
    }
    return -1;
}

} // namespace textfields
