// SPDX-License-Identifier: GPL-2.0-or-later
#include "app/switchspec.h"

#include "common/textfields.h"

#include <QString>

namespace {

// Reads the word after a switch into a SwitchValue, as the entry's kind says. SwitchSpec::read()
// picks the parser; the helpers before it turn each parser's own way of reporting failure into an
// empty optional, which take() passes on as false. Apart from the percentages' range and the URLs'
// schemes only the form is judged here: other ranges are left to the setters.
constexpr double kMaxPercent = 100.0;
constexpr double kPercent = 100.0;   // a fraction's 1

// http, https and absolute file URLs; no other scheme is fetched.
std::optional<QUrl> fetchableUrl(const QByteArray& text)
{
    const QUrl url(QString::fromLocal8Bit(text), QUrl::StrictMode);
    const QString scheme = url.scheme();
    const bool web = (scheme == QLatin1String("http") || scheme == QLatin1String("https")) && !url.host().isEmpty();
    const bool file = scheme == QLatin1String("file") && url.host().isEmpty() && url.path().startsWith('/');
    if (!url.isValid() || !(web || file))
        return std::nullopt;
    return url;
}

// A percentage 0 ... 100, both included, as a fraction.
std::optional<double> fraction(const QByteArray& text)
{
    const std::optional<double> pct = textfields::wholeReal(text);
    // A number out of range is refused, not clamped: 60 becomes 0.6, 100.5 becomes nothing.
    if (!pct || *pct < 0 || *pct > kMaxPercent)
        return std::nullopt;
    return *pct / kPercent;
}

std::optional<switchvalues::Position> position(const QByteArray& text)
{
    switchvalues::Position p;
    if (switchvalues::parsePosition(text, &p) != switchvalues::PositionStatus::Ok)
        return std::nullopt;
    return p;
}

std::optional<QSize> size(const QByteArray& text)
{
    int width = 0, height = 0;
    if (!switchvalues::parseSize(text, &width, &height))
        return std::nullopt;
    return QSize(width, height);
}

/// Two integers as `parse` reads them.
std::optional<QPoint> point(bool (*parse)(const QByteArray&, int*, int*), const QByteArray& text)
{
    // Shift and LabelPos differ only in the parser handed in, so both must keep this signature.
    int x = 0, y = 0;
    if (!parse(text, &x, &y))
        return std::nullopt;
    return QPoint(x, y);
}

/// `value` into `member`; false for none.
template <typename T, typename U>
bool take(const std::optional<T>& value, U& member)
{
    // Without a value the member keeps its default.
    if (value)
        member = *value;
    return value.has_value();
}

} // namespace

// Real values are finite and have no text after their number ("1.5x",
// "nan", "inf" and 1e999 are no value a user means).
std::optional<SwitchValue> SwitchSpec::read(const QByteArray& text) const
{
    SwitchValue v;
    v.text = text;
    bool ok = true;
    switch (kind) {
    // Every word will do here, an empty one too; a setter may still refuse it.
    case ValueKind::None:
    case ValueKind::Text:
        break;
    case ValueKind::Whole:
        ok = take(textfields::wholeInt(text), v.whole);
        break;
    case ValueKind::Real:
        ok = take(textfields::wholeReal(text), v.real);
        break;
    case ValueKind::Percent:
        ok = take(fraction(text), v.real);
        break;
    case ValueKind::Position:
        ok = take(position(text), v.position);
        break;
    case ValueKind::Size:
        ok = take(size(text), v.size);
        break;
    case ValueKind::Shift:
        ok = take(point(switchvalues::parseShift, text), v.point);
        break;
    case ValueKind::LabelPos:
        ok = take(point(switchvalues::parseLabelPos, text), v.point);
        break;
    case ValueKind::AmbientRgb:
        // Writes straight into v, which is dropped as a whole when the parser fails.
        ok = switchvalues::parseAmbientRGB(text, &v.rgb[0], &v.rgb[1], &v.rgb[2]);
        break;
    case ValueKind::Url:
        ok = take(fetchableUrl(text), v.url);
        break;
    }
    if (!ok)
        return std::nullopt;
    return v;
}
