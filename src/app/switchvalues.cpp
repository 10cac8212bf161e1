// SPDX-License-Identifier: GPL-2.0-or-later
#include "app/switchvalues.h"

#include "common/textfields.h"

#include <QRegularExpression>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

namespace switchvalues {

namespace {

bool startsWith(const QByteArray& value, const char* keyword)
{
    return std::strncmp(value.constData(), keyword, std::strlen(keyword)) == 0;
}

// A component must begin with a number: a word there is a mistake.
bool finiteReal(const QByteArray& text, double* out)
{
    *out = textfields::leadingReal(text);
    return textfields::startsWithNumber(text) && std::isfinite(*out);
}

bool componentInt(const QByteArray& text, int* out)
{
    *out = textfields::leadingInt(text);
    return textfields::startsWithNumber(text);
}

// The delimiter of a size: as for every multi-component value, else an "x"
// as in 1920x1080.
int sizeDelimiter(const QByteArray& value)
{
    const int d = textfields::findDelimiter(value);
    if (d >= 0)
        return d;
    const qsizetype x = value.indexOf('x') >= 0 ? value.indexOf('x') : value.indexOf('X');
    return static_cast<int>(x);
}

// "KEYWORD lat lon", blanks, commas or slashes between the parts.
bool readOffsets(const QByteArray& value, Position* out)
{
    int d = textfields::findDelimiter(value);
    if (d < 0)
        return false;
    const QByteArray rest = value.mid(d + 1);
    d = textfields::findDelimiter(rest);
    if (d < 0)
        return false;
    return finiteReal(rest.left(d), &out->lat) && finiteReal(rest.mid(d + 1), &out->lon);
}

// "orbit period inclination [shift]", blanks only.
bool readOrbit(const QByteArray& value, Position* out)
{
    const qsizetype b1 = value.indexOf(' ');
    if (b1 < 0)
        return false;
    const QByteArray rest = value.mid(b1 + 1);
    const qsizetype b2 = rest.indexOf(' ');
    if (b2 < 0)
        return false;
    const QByteArray tail = rest.mid(b2 + 1);
    if (!finiteReal(rest.left(b2), &out->periodHours) || !finiteReal(tail, &out->inclination))
        return false;
    const qsizetype b3 = tail.indexOf(' ');
    out->shiftGiven = b3 >= 0;
    return !out->shiftGiven || finiteReal(tail.mid(b3 + 1), &out->shift);
}

} // namespace

PositionStatus parsePosition(const QByteArray& raw, Position* out)
{
    const QByteArray value = textfields::simplify(raw);
    bool ok = true;
    if (startsWith(raw, "random")) {
        out->kind = ViewMode::Random;
    } else if (startsWith(raw, "fixed")) {
        out->kind = ViewMode::Fixed;
        ok = readOffsets(value, out);
    } else if (startsWith(raw, "sunrel")) {
        out->kind = ViewMode::SunRelative;
        ok = readOffsets(value, out);
    } else if (startsWith(raw, "moonpos")) {
        out->kind = ViewMode::MoonPosition;
    } else if (startsWith(raw, "orbit")) {
        out->kind = ViewMode::Orbit;
        ok = readOrbit(value, out);
    } else {
        ok = false;
    }
    return ok ? PositionStatus::Ok : PositionStatus::Syntax;
}

bool parseSize(const QByteArray& raw, int* width, int* height)
{
    const QByteArray value = textfields::simplify(raw);
    const int d = sizeDelimiter(value);
    return d >= 0 && componentInt(value.left(d), width) && componentInt(value.mid(d + 1), height);
}

bool parseShift(const QByteArray& raw, int* x, int* y)
{
    const QByteArray value = textfields::simplify(raw);
    const qsizetype blank = value.indexOf(' ');
    if (blank < 0)
        return false;
    return componentInt(value.left(blank), x) && componentInt(value.mid(blank + 1), y);
}

bool parseAmbientRGB(const QByteArray& raw, double* red, double* green, double* blue)
{
    QByteArray value = textfields::simplify(raw);
    int d = textfields::findDelimiter(value);
    if (d < 0)
        return false;
    const bool redOk = finiteReal(value.left(d), red);
    value = value.mid(d + 1);
    const bool greenOk = finiteReal(value, green);
    d = textfields::findDelimiter(value);
    if (d < 0)
        return false;
    return finiteReal(value.mid(d + 1), blue) && redOk && greenOk;
}

bool parseLabelPos(const QByteArray& g, int* x, int* y)
{
    auto isSign = [&](qsizetype at) { return at < g.size() && (g[at] == '+' || g[at] == '-'); };
    auto signedOffset = [&](qsizetype at) {
        const long long sign = g[at] == '+' ? 1 : -1;
        const long long n = textfields::leadingInt(g.mid(at + 1));   // may be INT_MIN
        const long long v = n != 0 ? sign * n : sign;
        return static_cast<int>(std::clamp<long long>(v, -INT_MAX, INT_MAX));
    };
    if (!isSign(0))
        return false;
    *x = signedOffset(0);
    qsizetype at = g.size() > 1 ? 2 : 1;   // the character after the sign, then digits
    while (at < g.size() && g[at] >= '0' && g[at] <= '9')
        ++at;
    if (!isSign(at))
        return false;
    *y = signedOffset(at);
    return true;
}

bool parseReal(const QByteArray& value, double* out) { return finiteReal(value, out); }

std::optional<qint64> parseByteSize(const QByteArray& value)
{
    static const QRegularExpression form(QStringLiteral("^([0-9]+(?:\\.[0-9]+)?)\\s*(?:([kmgt])(?:i?b)?)?$"),
                                         QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = form.match(QString::fromLatin1(value.trimmed()));
    if (!match.hasMatch())
        return std::nullopt;
    const QString unit = match.captured(2).toLower();
    const int shift = unit.isEmpty() ? 0 : 10 * (1 + static_cast<int>(QStringLiteral("kmgt").indexOf(unit)));
    const double bytes = std::floor(match.captured(1).toDouble() * std::ldexp(1.0, shift));
    constexpr double kLargest = 0x1p62;   // far beyond any disk, and within qint64
    if (!(bytes >= 1) || bytes > kLargest)
        return std::nullopt;
    return static_cast<qint64>(bytes);
}

} // namespace switchvalues
