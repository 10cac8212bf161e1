// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef VANDRI_MARKERS_MARKERCOLOR_H
#define VANDRI_MARKERS_MARKERCOLOR_H

#include <cstdint>
#include <string_view>
#include <vector>

/// The colour a marker file gives a place: a value 0xAARRGGBB, or invalid
/// when the text is no colour. Marker files keep the colours they had when
/// Qt read them: names and hexadecimal forms are read as Qt 6.4's colour
/// parser (fromString) reads them, to the same 8-bit values.
class MarkerColor
{
public:
    /// An invalid colour; its value reads as opaque black (0xFF000000).
    constexpr MarkerColor() = default;

    /// A valid colour with the value `argb` (0xAARRGGBB).
    static constexpr MarkerColor fromArgb(std::uint32_t argb) { return MarkerColor(argb, true); }

    /// The colour `text` names, invalid when it names none. Accepted are
    /// "#" followed by 3, 6, 9 or 12 hexadecimal digits (red, green, blue
    /// with 1 to 4 digits each) or by 8 (alpha, red, green, blue), and the
    /// SVG colour names and "transparent" (alpha 0) in any ASCII case, with
    /// blanks and tabs anywhere ignored and at most 255 characters; a NUL
    /// byte ends a name.
    static MarkerColor fromString(std::string_view text);

    /// The colour names fromString accepts, in lower case and ascending order.
    static std::vector<std::string_view> names();

    /// Whether the colour came from a colour text or a value.
    constexpr bool isValid() const { return valid; }
    /// The value 0xAARRGGBB; 0xFF000000 for an invalid colour.
    constexpr std::uint32_t argb() const { return value; }

private:
    static constexpr std::uint32_t kInvalidArgb = 0xFF000000;

    constexpr MarkerColor(std::uint32_t argb, bool valid) : value(argb), valid(valid) {}

    std::uint32_t value = kInvalidArgb;
    bool valid = false;
};

#endif
