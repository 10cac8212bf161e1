// SPDX-License-Identifier: GPL-2.0-or-later
#include "maps/levelchain.h"

#include "common/tracepool.h"

#include <algorithm>
#include <cstring>

namespace {
// Reduces a map, handed over in bands of rows, to successively halved levels. The constructor
// works out once which texels of the level above each row and column covers. addRows() gives a
// band to the first smaller level; feed() stores it, makes the rows it completes with reduceRow()
// on the pool, hands them to the sink and then calls itself with them as input of the next level.
// Each level carries its unread rows and its position from one call to the next, so bands must
// come in order, without gaps, and from one caller at a time.
constexpr QRgb kRedBlue = 0x00FF00FF;
constexpr QRgb kHalfRedBlue = 0x00020002;   // + 2 per channel: the mean of four rounded
constexpr QRgb kOpaque = 0xFF000000;
constexpr int kChannel = 0xFF;
constexpr double kHalf = 0.5;

/// The rounded mean of four pixels per channel, two channels per operation.
inline QRgb meanOfFour(QRgb a, QRgb b, QRgb c, QRgb d)
{
    // Red and blue lie 16 bits apart, so a sum of at most 4 * 255 + 2 = 1022 cannot carry from
    // blue into red. The shift moves low bits of red into the gap, which the mask clears. Blues 1,
    // 2, 2, 2 give (7 + 2) >> 2 = 2.
    const QRgb rb = (((a & kRedBlue) + (b & kRedBlue) + (c & kRedBlue) + (d & kRedBlue) + kHalfRedBlue) >> 2)
                    & kRedBlue;
    const QRgb g = ((a >> 8 & kChannel) + (b >> 8 & kChannel) + (c >> 8 & kChannel) + (d >> 8 & kChannel) + 2) >> 2;
    return kOpaque | rb | g << 8;
}
} // namespace

std::vector<QSize> LevelChain::levelSizes(QSize full)
{
    std::vector<QSize> sizes = {full};
    // 200 x 100 gives 100 x 50 and then 50 x 25, where the width ends the loop. Rounding up keeps
    // every side at 1 or more.
    while (sizes.back().width() > kSmallestWidth && sizes.back().height() > 1) {
        const QSize& s = sizes.back();
        // Both arguments are computed before the vector may reallocate; s must not be used after
        // this call.
        sizes.emplace_back((s.width() + 1) / 2, (s.height() + 1) / 2);
    }
    return sizes;
}

// Texel j of `to` covers [j * from, (j + 1) * from) and texel k of `from`
// [k * to, (k + 1) * to), both in units of 1 / to of a texel above: whole
// numbers, so the weights are exact where the side is even.
std::vector<LevelChain::Span> LevelChain::spans(int from, int to)
{
    std::vector<Span> result(static_cast<std::size_t>(to));
    for (int j = 0; j < to; ++j) {
        // For from = 5 and to = 3, texel 1 covers [5, 10) and the texels above are 3 units wide:
        // it takes 1, 3 and 1 units of texels 1, 2 and 3, so the weights are 0.2, 0.6 and 0.2. The
        // product is 64 bits wide because it can exceed an int.
        const long long begin = static_cast<long long>(j) * from, end = begin + from;
        Span& s = result[static_cast<std::size_t>(j)];
        s.first = static_cast<int>(begin / to);
        // The division rounds up because end is exclusive: a texel that merely starts at end is
        // left out and gets no zero weight.
        const int last = static_cast<int>((end + to - 1) / to) - 1;
        s.count = last - s.first + 1;
        for (int k = 0; k < s.count; ++k) {
            const long long lo = std::max(begin, static_cast<long long>(s.first + k) * to);
            const long long hi = std::min(end, static_cast<long long>(s.first + k + 1) * to);
            s.weight[k] = static_cast<double>(hi - lo) / static_cast<double>(from);
        }
    }
    return result;
}

// sizes[i] becomes levels[i - 1]. A map already small enough gets no levels, so addRows() ignores
// its rows and the sink is never called.
LevelChain::LevelChain(QSize full, RowSink sink, TracePool& pool)
    : sink(std::move(sink)), pool(pool)
{
    const std::vector<QSize> sizes = levelSizes(full);
    for (std::size_t i = 1; i < sizes.size(); ++i) {
        Level level;
        level.size = sizes[i];
        level.above = sizes[i - 1];
        level.columns = spans(sizes[i - 1].width(), sizes[i].width());
        level.rows = spans(sizes[i - 1].height(), sizes[i].height());
        levels.push_back(std::move(level));
    }
}

void LevelChain::addRows(const QRgb* rows, qsizetype stride, int count)
{
    if (!levels.empty())
        feed(0, rows, stride, count);
}

// Appends the rows, makes every row of this level they complete (one a
// thread), passes those on, and keeps only the rows still needed.
void LevelChain::feed(std::size_t index, const QRgb* rows, qsizetype stride, int count)
{
    Level& level = levels[index];
    const int above = level.above.width();
    const std::size_t kept = static_cast<std::size_t>(level.inputRows) * static_cast<std::size_t>(above);
    level.input.resize(kept + static_cast<std::size_t>(count) * static_cast<std::size_t>(above));
    for (int r = 0; r < count; ++r)
        std::memcpy(level.input.data() + kept + static_cast<std::size_t>(r) * static_cast<std::size_t>(above),
                    rows + r * stride, static_cast<std::size_t>(above) * sizeof(QRgb));
    level.inputRows += count;

    // One past the last row of the level above received so far. With 5 rows above and 3 here, row
    // 0 needs rows 0 and 1, row 1 needs 1 to 3: a first band of two rows completes row 0 only.
    const int available = level.inputFirst + level.inputRows;
    int end = level.nextRow;
    while (end < level.size.height() && level.rows[static_cast<std::size_t>(end)].first
                                                + level.rows[static_cast<std::size_t>(end)].count <= available)
        ++end;
    const int made = end - level.nextRow;
    if (made == 0)
        return;
    const int width = level.size.width();
    level.output.resize(static_cast<std::size_t>(made) * static_cast<std::size_t>(width));
    const int first = level.nextRow;
    // Each call writes its own row of output and only reads the level, so no lock is needed. The
    // steps below rely on all rows being done when run() returns.
    pool.run(first, end - 1, [&](int row) {
        reduceRow(level, row, level.output.data() + static_cast<std::size_t>(row - first) * static_cast<std::size_t>(width));
    }, [] {});
    level.nextRow = end;

    // Rows of the level above that no later row needs go.
    const int keepFrom = end < level.size.height() ? level.rows[static_cast<std::size_t>(end)].first : available;
    // Rows can go only now, since reduceRow() finds them relative to inputFirst. In the example of
    // 5 rows, row 1 is kept after row 0 is made because the next row covers part of it too.
    const int dropped = keepFrom - level.inputFirst;
    level.input.erase(level.input.begin(), level.input.begin() + static_cast<std::ptrdiff_t>(dropped) * above);
    level.inputFirst = keepFrom;
    level.inputRows -= dropped;

    // The sink sees these rows before any smaller rows made from them. The pointer holds only
    // until this level makes its next rows, which reuse output.
    sink(static_cast<int>(index) + 1, first, level.output.data(), made);
    if (index + 1 < levels.size())
        feed(index + 1, level.output.data(), width, made);
}

void LevelChain::reduceRow(const Level& level, int row, QRgb* out) const
{
    const Span& rs = level.rows[static_cast<std::size_t>(row)];
    const int above = level.above.width();
    const QRgb* in[3] = {};
    for (int k = 0; k < rs.count; ++k)
        in[k] = level.input.data() + static_cast<std::size_t>(rs.first + k - level.inputFirst) * static_cast<std::size_t>(above);
    const int width = level.size.width();
    // With both sides even, each span is two texels of weight one half, so in[0] and in[1] are set
    // and integers give the exact mean. One odd side is enough to need the weights below.
    if (level.above.width() % 2 == 0 && level.above.height() % 2 == 0) {
        for (int j = 0; j < width; ++j)
            out[j] = meanOfFour(in[0][2 * j], in[0][2 * j + 1], in[1][2 * j], in[1][2 * j + 1]);
        return;
    }
    for (int j = 0; j < width; ++j) {
        const Span& cs = level.columns[static_cast<std::size_t>(j)];
        double sum[3] = {0, 0, 0};
        for (int k = 0; k < rs.count; ++k) {
            for (int l = 0; l < cs.count; ++l) {
                const double w = rs.weight[k] * cs.weight[l];
                const QRgb p = in[k][cs.first + l];
                sum[0] += w * qRed(p);
                sum[1] += w * qGreen(p);
                sum[2] += w * qBlue(p);
            }
        }
        // The weights of both axes add up to 1, so a sum stays within 255 and adding a half before
        // truncation rounds to nearest. Alpha is not averaged: qRgb() sets it to 255.
        out[j] = qRgb(static_cast<int>(sum[0] + kHalf), static_cast<int>(sum[1] + kHalf),
                      static_cast<int>(sum[2] + kHalf));
    }
}
