// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef VANDRI_ASTRO_TWOLINEELEMENTS_H
#define VANDRI_ASTRO_TWOLINEELEMENTS_H

#include <optional>
#include <string>
#include <string_view>

/// One element set in the two-line format that element services publish:
/// two lines of 69 characters, each ending in a check digit. Angles are read
/// in degrees and kept in radians; the mean motion is in revolutions a day
/// as published. Catalogue numbers of five digits or in the Alpha-5 form (a
/// letter A-Z without I and O for the ten-thousands from 10, then four
/// digits) are read.
class TwoLineElements
{
public:
    static constexpr std::size_t kLineLength = 69;

    /// Why a pair of lines is no element set: the line (1 or 2) and the reason.
    struct Failure {
        int line;
        std::string reason;
    };

    /// The element set of `line1` and `line2`, or the first fault found: a
    /// wrong length, a line that does not start with its number, a bad check
    /// digit, a field that is no number or out of range, or lines of two
    /// different satellites. Exactly 69 characters a line.
    static std::optional<TwoLineElements> parse(std::string_view line1, std::string_view line2,
                                                Failure* failure = nullptr);

    /// The check digit of `line`'s first 68 characters: the sum of its digits,
    /// a minus sign counting 1, modulo 10.
    static int checkDigit(std::string_view line);

    /// The catalogue number of a five-character field (digits, or Alpha-5),
    /// or nothing when the field is neither.
    static std::optional<int> catalogueNumber(std::string_view field);

    int catalogue = 0;             ///< 0 ... 339999
    std::string catalogueText;     ///< the field as written, without blanks
    double epochJulianDate = 0;    ///< UTC, days
    double bstar = 0;              ///< drag term, 1 / Earth radii
    double inclinationRad = 0;     ///< 0 ... pi
    double ascendingNodeRad = 0;   ///< right ascension of the ascending node, 0 ... 2 pi
    double eccentricity = 0;       ///< 0 ... 1
    double argPerigeeRad = 0;      ///< 0 ... 2 pi
    double meanAnomalyRad = 0;     ///< 0 ... 2 pi
    double meanMotionRevPerDay = 0;   ///< > 0 (Kozai mean motion)
};

#endif
