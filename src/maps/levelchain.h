// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef VANDRI_MAPS_LEVELCHAIN_H
#define VANDRI_MAPS_LEVELCHAIN_H

#include <QRgb>
#include <QSize>

#include <functional>
#include <vector>

class TracePool;

/// Makes the smaller levels of a map pyramid from the rows of the full map,
/// which arrive in order, a band at a time, so that no level is ever held
/// whole. Each level has (w + 1) / 2 x (h + 1) / 2 texels of the one above;
/// a texel is the area-weighted mean of the texels it covers (for an even
/// side exactly the mean of two, rounded to nearest), so that every level
/// spans the whole globe. Texels of the smaller levels are opaque.
class LevelChain
{
public:
    /// Receives `count` finished rows of `level` (1 is the first smaller
    /// one) from row `firstRow` on, `width` texels each, packed.
    using RowSink = std::function<void(int level, int firstRow, const QRgb* rows, int count)>;

    /// The sizes of all levels of a map of `full` texels, the map first: halved
    /// (rounded up) until the width is kSmallestWidth or less or the height 1.
    static std::vector<QSize> levelSizes(QSize full);

    /// A chain for a map of `full` texels whose rows the sink gets; the rows
    /// of one band are reduced on the threads of `pool`.
    LevelChain(QSize full, RowSink sink, TracePool& pool);

    /// Takes the next `count` rows of the full map (0xAARRGGBB, `stride`
    /// texels apart) and passes on every row of the smaller levels that
    /// they complete. After the last row, every level has been passed on.
    void addRows(const QRgb* rows, qsizetype stride, int count);

    /// The smallest level is at most this wide: a texel of it spans more
    /// than 5 degrees, more than a frame pixel shows even at the limb.
    static constexpr int kSmallestWidth = 64;   // texels

private:
    /// Which texels of the level above one texel of a level covers along
    /// one axis, and how much of each (the weights add up to 1).
    struct Span {
        int first;
        int count;          // 1 ... 3
        double weight[3];
    };
    /// One smaller level: the rows of the level above it still needed.
    struct Level {
        QSize size;
        QSize above;                 // the level it is made from
        std::vector<Span> columns, rows;
        std::vector<QRgb> input;     // rows of the level above, packed
        int inputFirst = 0;          // the row of the level above that input starts with
        int inputRows = 0;
        int nextRow = 0;             // the next row of this level to make
        std::vector<QRgb> output;    // the rows made from one band
    };

    static std::vector<Span> spans(int from, int to);
    void feed(std::size_t index, const QRgb* rows, qsizetype stride, int count);
    void reduceRow(const Level& level, int row, QRgb* out) const;

    std::vector<Level> levels;   // levels[0] is level 1
    RowSink sink;
    TracePool& pool;
};

#endif
