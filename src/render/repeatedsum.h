// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef VANDRI_RENDER_REPEATEDSUM_H
#define VANDRI_RENDER_REPEATEDSUM_H

/// The terms x(0) = start, x(k + 1) = x(k) + step of a sum that a loop builds
/// by repeated addition, each sum rounded as double addition rounds it, found
/// without adding term by term: within a binary order of magnitude the sums
/// step by the same amount, so a run of them is one multiplication.
/// The step must be positive and advance every term the search passes
/// (fl(x + step) > x).
class RepeatedSum
{
public:
    /// A term and its index k.
    struct Term {
        double value;
        long long index;
    };

    explicit RepeatedSum(double step) : step(step) {}

    /// The first term from `from` on (from included) that is at least
    /// `bound`, or the term `steps` indices after `from` if that comes first.
    Term advance(Term from, long long steps, double bound) const;

private:
    /// The term up to `steps` after `from` (which lies below bound and comes
    /// at least two steps before it) where the run of equal steps through
    /// from's order of magnitude ends or reaches `bound`; nothing where the
    /// run is too short to take in one step.
    bool runFrom(Term& from, long long& steps, double bound) const;

    double step;
};

#endif
