// SPDX-License-Identifier: GPL-2.0-or-later
#include "markers/markercolor.h"

#include <algorithm>
#include <array>
#include <iterator>
#include <optional>
#include <string>

namespace {

struct NamedColor {
    std::string_view name;
    std::uint32_t argb;
};

// The SVG 1.0 colour keywords and "transparent", with the values Qt 6.4
// gives them, sorted by name for the binary search.
constexpr NamedColor kNamedColors[] = {
    {"aliceblue", 0xFFF0F8FF},
    {"antiquewhite", 0xFFFAEBD7},
    {"aqua", 0xFF00FFFF},
    {"aquamarine", 0xFF7FFFD4},
    {"azure", 0xFFF0FFFF},
    {"beige", 0xFFF5F5DC},
    {"bisque", 0xFFFFE4C4},
    {"black", 0xFF000000},
    {"blanchedalmond", 0xFFFFEBCD},
    {"blue", 0xFF0000FF},
    {"blueviolet", 0xFF8A2BE2},
    {"brown", 0xFFA52A2A},
    {"burlywood", 0xFFDEB887},
    {"cadetblue", 0xFF5F9EA0},
    {"chartreuse", 0xFF7FFF00},
    {"chocolate", 0xFFD2691E},
    {"coral", 0xFFFF7F50},
    {"cornflowerblue", 0xFF6495ED},
    {"cornsilk", 0xFFFFF8DC},
    {"crimson", 0xFFDC143C},
    {"cyan", 0xFF00FFFF},
    {"darkblue", 0xFF00008B},
    {"darkcyan", 0xFF008B8B},
    {"darkgoldenrod", 0xFFB8860B},
    {"darkgray", 0xFFA9A9A9},
    {"darkgreen", 0xFF006400},
    {"darkgrey", 0xFFA9A9A9},
    {"darkkhaki", 0xFFBDB76B},
    {"darkmagenta", 0xFF8B008B},
    {"darkolivegreen", 0xFF556B2F},
    {"darkorange", 0xFFFF8C00},
    {"darkorchid", 0xFF9932CC},
    {"darkred", 0xFF8B0000},
    {"darksalmon", 0xFFE9967A},
    {"darkseagreen", 0xFF8FBC8F},
    {"darkslateblue", 0xFF483D8B},
    {"darkslategray", 0xFF2F4F4F},
    {"darkslategrey", 0xFF2F4F4F},
    {"darkturquoise", 0xFF00CED1},
    {"darkviolet", 0xFF9400D3},
    {"deeppink", 0xFFFF1493},
    {"deepskyblue", 0xFF00BFFF},
    {"dimgray", 0xFF696969},
    {"dimgrey", 0xFF696969},
    {"dodgerblue", 0xFF1E90FF},
    {"firebrick", 0xFFB22222},
    {"floralwhite", 0xFFFFFAF0},
    {"forestgreen", 0xFF228B22},
    {"fuchsia", 0xFFFF00FF},
    {"gainsboro", 0xFFDCDCDC},
    {"ghostwhite", 0xFFF8F8FF},
    {"gold", 0xFFFFD700},
    {"goldenrod", 0xFFDAA520},
    {"gray", 0xFF808080},
    {"green", 0xFF008000},
    {"greenyellow", 0xFFADFF2F},
    {"grey", 0xFF808080},
    {"honeydew", 0xFFF0FFF0},
    {"hotpink", 0xFFFF69B4},
    {"indianred", 0xFFCD5C5C},
    {"indigo", 0xFF4B0082},
    {"ivory", 0xFFFFFFF0},
    {"khaki", 0xFFF0E68C},
    {"lavender", 0xFFE6E6FA},
    {"lavenderblush", 0xFFFFF0F5},
    {"lawngreen", 0xFF7CFC00},
    {"lemonchiffon", 0xFFFFFACD},
    {"lightblue", 0xFFADD8E6},
    {"lightcoral", 0xFFF08080},
    {"lightcyan", 0xFFE0FFFF},
    {"lightgoldenrodyellow", 0xFFFAFAD2},
    {"lightgray", 0xFFD3D3D3},
    {"lightgreen", 0xFF90EE90},
    {"lightgrey", 0xFFD3D3D3},
    {"lightpink", 0xFFFFB6C1},
    {"lightsalmon", 0xFFFFA07A},
    {"lightseagreen", 0xFF20B2AA},
    {"lightskyblue", 0xFF87CEFA},
    {"lightslategray", 0xFF778899},
    {"lightslategrey", 0xFF778899},
    {"lightsteelblue", 0xFFB0C4DE},
    {"lightyellow", 0xFFFFFFE0},
    {"lime", 0xFF00FF00},
    {"limegreen", 0xFF32CD32},
    {"linen", 0xFFFAF0E6},
    {"magenta", 0xFFFF00FF},
    {"maroon", 0xFF800000},
    {"mediumaquamarine", 0xFF66CDAA},
    {"mediumblue", 0xFF0000CD},
    {"mediumorchid", 0xFFBA55D3},
    {"mediumpurple", 0xFF9370DB},
    {"mediumseagreen", 0xFF3CB371},
    {"mediumslateblue", 0xFF7B68EE},
    {"mediumspringgreen", 0xFF00FA9A},
    {"mediumturquoise", 0xFF48D1CC},
    {"mediumvioletred", 0xFFC71585},
    {"midnightblue", 0xFF191970},
    {"mintcream", 0xFFF5FFFA},
    {"mistyrose", 0xFFFFE4E1},
    {"moccasin", 0xFFFFE4B5},
    {"navajowhite", 0xFFFFDEAD},
    {"navy", 0xFF000080},
    {"oldlace", 0xFFFDF5E6},
    {"olive", 0xFF808000},
    {"olivedrab", 0xFF6B8E23},
    {"orange", 0xFFFFA500},
    {"orangered", 0xFFFF4500},
    {"orchid", 0xFFDA70D6},
    {"palegoldenrod", 0xFFEEE8AA},
    {"palegreen", 0xFF98FB98},
    {"paleturquoise", 0xFFAFEEEE},
    {"palevioletred", 0xFFDB7093},
    {"papayawhip", 0xFFFFEFD5},
    {"peachpuff", 0xFFFFDAB9},
    {"peru", 0xFFCD853F},
    {"pink", 0xFFFFC0CB},
    {"plum", 0xFFDDA0DD},
    {"powderblue", 0xFFB0E0E6},
    {"purple", 0xFF800080},
    {"red", 0xFFFF0000},
    {"rosybrown", 0xFFBC8F8F},
    {"royalblue", 0xFF4169E1},
    {"saddlebrown", 0xFF8B4513},
    {"salmon", 0xFFFA8072},
    {"sandybrown", 0xFFF4A460},
    {"seagreen", 0xFF2E8B57},
    {"seashell", 0xFFFFF5EE},
    {"sienna", 0xFFA0522D},
    {"silver", 0xFFC0C0C0},
    {"skyblue", 0xFF87CEEB},
    {"slateblue", 0xFF6A5ACD},
    {"slategray", 0xFF708090},
    {"slategrey", 0xFF708090},
    {"snow", 0xFFFFFAFA},
    {"springgreen", 0xFF00FF7F},
    {"steelblue", 0xFF4682B4},
    {"tan", 0xFFD2B48C},
    {"teal", 0xFF008080},
    {"thistle", 0xFFD8BFD8},
    {"tomato", 0xFFFF6347},
    {"transparent", 0x00000000},
    {"turquoise", 0xFF40E0D0},
    {"violet", 0xFFEE82EE},
    {"wheat", 0xFFF5DEB3},
    {"white", 0xFFFFFFFF},
    {"whitesmoke", 0xFFF5F5F5},
    {"yellow", 0xFFFFFF00},
    {"yellowgreen", 0xFF9ACD32},
};

constexpr bool sortedByName()
{
    for (std::size_t i = 1; i < std::size(kNamedColors); ++i)
        if (!(kNamedColors[i - 1].name < kNamedColors[i].name))
            return false;
    return true;
}
static_assert(sortedByName(), "the colour names must stay sorted for the binary search");

constexpr std::size_t kMaxNameChars = 255;   // longer text is no name, blanks included
constexpr std::uint32_t kOpaqueWide = 0xFFFF;

/// How many hexadecimal digits after "#" give each channel, and whether an
/// alpha channel comes first.
struct HexForm {
    std::size_t digits;
    std::size_t channelDigits;
    bool alpha;
};
constexpr HexForm kHexForms[] = {
    {3, 1, false}, {6, 2, false}, {8, 2, true}, {9, 3, false}, {12, 4, false}};

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

/// The 16-bit channel value Qt keeps for `digits` (1 to 4 hex digits),
/// or nothing when one is not a hex digit.
std::optional<std::uint32_t> wideChannel(std::string_view digits)
{
    std::uint32_t v = 0;
    for (char c : digits) {
        const int d = hexDigit(c);
        if (d < 0)
            return std::nullopt;
        v = v * 16 + static_cast<std::uint32_t>(d);
    }
    switch (digits.size()) {
    case 1: return v * 0x1111;
    case 2: return v * 0x101;
    case 3: return (v << 4) | (v >> 8);   // 12 bits widened by repeating the top digit
    default: return v;
    }
}

/// A 16-bit channel rounded to 8 bits exactly as Qt rounds it.
std::uint32_t narrowChannel(std::uint32_t wide)
{
    return (wide + 0x80 - ((wide + 0x80) >> 8)) >> 8;
}

std::optional<std::uint32_t> parseHex(std::string_view digits)
{
    const HexForm* form = std::find_if(std::begin(kHexForms), std::end(kHexForms),
                                       [&](const HexForm& f) { return f.digits == digits.size(); });
    if (form == std::end(kHexForms))
        return std::nullopt;
    std::array<std::uint32_t, 4> argb = {kOpaqueWide, 0, 0, 0};
    const std::size_t first = form->alpha ? 0 : 1;
    for (std::size_t c = first; c < argb.size(); ++c) {
        const std::size_t at = (c - first) * form->channelDigits;
        const auto wide = wideChannel(digits.substr(at, form->channelDigits));
        if (!wide)
            return std::nullopt;
        argb[c] = *wide;
    }
    std::uint32_t value = 0;
    for (std::uint32_t wide : argb)
        value = (value << 8) | narrowChannel(wide);
    return value;
}

std::optional<std::uint32_t> parseName(std::string_view text)
{
    if (text.size() > kMaxNameChars)
        return std::nullopt;
    // Qt compares the name as a C string, so a NUL byte ends it.
    std::string key;
    for (char c : text) {
        if (c == '\0')
            break;
        if (c == ' ' || c == '\t')
            continue;
        key += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    }
    const NamedColor* found = std::lower_bound(
        std::begin(kNamedColors), std::end(kNamedColors), key,
        [](const NamedColor& entry, const std::string& name) { return entry.name < name; });
    if (found == std::end(kNamedColors) || found->name != key)
        return std::nullopt;
    return found->argb;
}

} // namespace

MarkerColor MarkerColor::fromString(std::string_view text)
{
    if (text.empty())
        return MarkerColor();
    const std::optional<std::uint32_t> argb =
        text.front() == '#' ? parseHex(text.substr(1)) : parseName(text);
    return argb ? fromArgb(*argb) : MarkerColor();
}

std::vector<std::string_view> MarkerColor::names()
{
    std::vector<std::string_view> result;
    for (const NamedColor& entry : kNamedColors)
        result.push_back(entry.name);
    return result;
}
