#include "common/textfields.h"

#include <climits>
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
