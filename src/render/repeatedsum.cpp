// SPDX-License-Identifier: GPL-2.0-or-later
// Repeated addition in closed form, binary order of magnitude by order.
//
// Within the binade [2^(e-1), 2^e) of magnitudes the doubles are the
// multiples a * ulp, ulp = 2^(e-53), |a| in [2^52, 2^53). Where x and the exact
// sum x + step lie inside it, x + step rounds to (a + g) * ulp, g the step
// rounded to whole ulps: one g for every x, except where the step is an odd
// number of half ulps, where the tie goes to the even neighbour; the first
// sum in the binade is even then, and so is every later one, with one g
// again. So from the first sum x1 on, the terms are x1 + j * (x2 - x1) for as
// long as they lie a whole ulp inside the binade (their exact sums then do
// too).
#include "render/repeatedsum.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>

namespace {
constexpr int kMantissaBits = 53;
constexpr std::int64_t kBinadeLow = std::int64_t{1} << 52;    // |a| of 2^(e-1)
constexpr std::int64_t kBinadeHigh = std::int64_t{1} << 53;   // |a| of 2^e
constexpr double kFarUlps = 4.0e18;                           // beyond every run, in ulps

/// Whether |a| lies at least one ulp inside the binade.
bool inside(std::int64_t a)
{
    const std::int64_t m = a < 0 ? -a : a;
    return m > kBinadeLow && m < kBinadeHigh - 1;
}
} // namespace

RepeatedSum::Term RepeatedSum::advance(Term from, long long steps, double bound) const
{
    Term t = from;
    while (steps > 0 && t.value < bound) {
        if (runFrom(t, steps, bound))
            continue;
        const double next = t.value + step;
        if (!(next > t.value))
            break;   // a step too small to advance: no loop could end either
        t.value = next;
        ++t.index;
        --steps;
    }
    return t;
}

bool RepeatedSum::runFrom(Term& from, long long& steps, double bound) const
{
    const double x = from.value;
    if (steps < 2 || !std::isnormal(x))
        return false;
    const double x1 = x + step;
    const double x2 = x1 + step;
    if (x1 >= bound || x2 >= bound || !std::isnormal(x1) || !std::isnormal(x2))
        return false;
    int e = 0, e1 = 0, e2 = 0;
    std::frexp(x, &e);
    std::frexp(x1, &e1);
    std::frexp(x2, &e2);
    if (e1 != e || e2 != e || std::signbit(x1) != std::signbit(x) || std::signbit(x2) != std::signbit(x))
        return false;
    const int scale = kMantissaBits - e;
    const auto a1 = static_cast<std::int64_t>(std::ldexp(x1, scale));
    const auto a2 = static_cast<std::int64_t>(std::ldexp(x2, scale));
    const std::int64_t g = a2 - a1;
    if (!inside(a1) || !inside(a2) || g <= 0)
        return false;
    // The last index j (from x1) that stays inside, and the first that
    // reaches the bound.
    const std::int64_t edge = a1 > 0 ? kBinadeHigh - 2 : -(kBinadeLow + 1);
    std::int64_t j = (edge - a1) / g;
    const double boundUlps = std::ldexp(bound, scale);
    if (boundUlps < kFarUlps) {
        const auto need = static_cast<std::int64_t>(std::ceil(boundUlps)) - a1;   // > 0: x1 is below bound
        j = std::min(j, (need + g - 1) / g);
    }
    j = std::min<std::int64_t>(j, steps - 1);
    if (j < 1)
        return false;
    from.value = std::ldexp(static_cast<double>(a1 + j * g), -scale);
    from.index += 1 + j;
    steps -= 1 + j;
    return true;
}
