// SPDX-License-Identifier: GPL-2.0-or-later
// The runs of RepeatedSum against the loop that adds term by term.
#include "render/repeatedsum.h"
#include "render/renderer_constants.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <vector>

namespace {

/// The terms of x += step from `start` as a loop adds them, up to the first
/// at or above `bound`.
std::vector<double> added(double start, double step, double bound)
{
    std::vector<double> terms{start};
    while (terms.back() < bound)
        terms.push_back(terms.back() + step);
    return terms;
}

// Steps of the grid's kinds, some of them an odd number of half ulps in a
// binade the sums pass, across zero and across binades of both signs.
TEST(RepeatedSum, EveryTermIsTheOneRepeatedAdditionGives)
{
    struct Case { double start, step, bound; };
    const Case cases[] = {
        {-render::kPi, render::kTwoPi / 360, render::kPi},
        {-render::kPi, render::kTwoPi / 2000003, render::kPi},
        {-(render::kHalfPi - render::kPi / 4000), render::kPi / 4000, render::kHalfPi + 0.01},
        {-1.5, std::ldexp(1.0, -20) + std::ldexp(1.0, -53), 1.5},   // half-ulp ties in [1, 2)
        {-3.0, std::ldexp(1.0, -20) + std::ldexp(1.0, -52), 3.0},   // and in [2, 4)
        {-render::kPi, 1.0 / 1048576, render::kPi},
        {0.1, 1e-7, 2.5},
        {-2.0, 0.7, 2.0},
    };
    for (const Case& c : cases) {
        const std::vector<double> terms = added(c.start, c.step, c.bound);
        const RepeatedSum sum(c.step);
        const RepeatedSum::Term last = sum.advance({c.start, 0}, LLONG_MAX, c.bound);
        ASSERT_EQ(last.index, static_cast<long long>(terms.size()) - 1) << c.step;
        EXPECT_EQ(last.value, terms.back()) << c.step;
        // From many starting terms, by many counts and to bounds inside the run.
        const long long n = static_cast<long long>(terms.size());
        for (long long from = 0; from < n; from += 1 + n / 37)
            for (long long steps : {1LL, 2LL, 3LL, 17LL, n / 5 + 1, n}) {
                const RepeatedSum::Term t = sum.advance({terms[from], from}, steps, HUGE_VAL);
                const long long k = std::min(from + steps, n - 1);
                if (from + steps <= n - 1) {
                    ASSERT_EQ(t.index, k);
                    EXPECT_EQ(t.value, terms[k]) << c.step << " from " << from << " by " << steps;
                }
                const long long mid = (from + k + 1) / 2;
                const double bound = terms[mid] - c.step / 3;   // between mid - 1 and mid
                const RepeatedSum::Term b = sum.advance({terms[from], from}, LLONG_MAX, bound);
                ASSERT_EQ(b.index, std::max(mid, from));
                EXPECT_EQ(b.value, terms[b.index]);
                EXPECT_GE(b.value, bound);
                if (b.index > from) {
                    EXPECT_LT(terms[b.index - 1], bound);
                }
            }
    }
}

} // namespace
