// SPDX-License-Identifier: GPL-2.0-or-later
#include "codec/huffmancode.h"

#include <algorithm>

namespace {

constexpr int kLongestCode = 15;   // deflate's limit, bits
constexpr int kMaxNodes = 2 * HuffmanCode::kMaxSymbols;

using LengthCounts = std::array<int, kLongestCode + 1>;   // codes of each length

/// Makes a prefix code of `counts`, whose codes longer than `maxBits` were
/// cut to it, by moving one of those down under a shorter code at a time
/// (the way zlib does): every move makes the Kraft sum one unit of
/// 2^-maxBits smaller, until the code is complete again.
void limitLengths(LengthCounts& counts, int maxBits)
{
    long kraft = 0;   // in units of 2^-maxBits
    for (int bits = 1; bits <= maxBits; ++bits)
        kraft += static_cast<long>(counts[bits]) << (maxBits - bits);
    for (; kraft > (1L << maxBits); --kraft) {
        --counts[maxBits];
        int bits = maxBits - 1;
        while (counts[bits] == 0)
            --bits;
        --counts[bits];
        counts[bits + 1] += 2;
    }
}

constexpr std::array<std::uint8_t, 256> makeReversedBytes()
{
    std::array<std::uint8_t, 256> reversed{};
    for (int b = 0; b < 256; ++b)
        for (int k = 0; k < 8; ++k)
            reversed[b] |= static_cast<std::uint8_t>(((b >> k) & 1) << (7 - k));
    return reversed;
}
constexpr std::array<std::uint8_t, 256> kReversedBytes = makeReversedBytes();

/// The low `bits` bits of `code` in reverse order.
std::uint16_t reversed(std::uint32_t code, int bits)
{
    const std::uint32_t all = std::uint32_t{kReversedBytes[code & 0xff]} << 8 | kReversedBytes[(code >> 8) & 0xff];
    return static_cast<std::uint16_t>(all >> (16 - bits));
}

/// The symbols that occur, rarest first (ties by symbol), in `order`;
/// returns how many.
int rarestFirst(const std::uint32_t* frequencies, int symbols, std::array<std::uint16_t, HuffmanCode::kMaxSymbols>& order)
{
    // Frequency and symbol in one key.
    constexpr int kSymbolBits = 16;
    constexpr std::uint64_t kSymbolMask = (1u << kSymbolBits) - 1;
    std::array<std::uint64_t, HuffmanCode::kMaxSymbols> keys;
    int used = 0;
    for (int s = 0; s < symbols; ++s)
        if (frequencies[s] > 0)
            keys[used++] = std::uint64_t{frequencies[s]} << kSymbolBits | static_cast<std::uint64_t>(s);
    std::sort(keys.begin(), keys.begin() + used);
    for (int k = 0; k < used; ++k)
        order[k] = static_cast<std::uint16_t>(keys[k] & kSymbolMask);
    return used;
}

/// How many of the `used` symbols in `order` (at least 2) get a code of
/// each length in Huffman's tree, the longer ones counted at `maxBits`.
LengthCounts treeLengths(const std::uint32_t* frequencies, const std::array<std::uint16_t, HuffmanCode::kMaxSymbols>& order,
                         int used, int maxBits)
{
    // Two queues: the leaves in their order, then the inner nodes in the
    // order they are made, which is by weight as well.
    std::array<std::uint64_t, kMaxNodes> weight;
    std::array<std::uint16_t, kMaxNodes> parent;
    for (int k = 0; k < used; ++k)
        weight[k] = frequencies[order[k]];
    int leaf = 0, inner = used;
    const auto lightest = [&](int made) {
        return leaf < used && (inner == made || weight[leaf] <= weight[inner])
                   ? leaf++
                   : inner++;
    };
    const int root = 2 * used - 2;
    for (int made = used; made <= root; ++made) {
        const auto x = static_cast<std::size_t>(lightest(made));
        const auto y = static_cast<std::size_t>(lightest(made));
        weight[made] = weight[x] + weight[y];
        parent[x] = parent[y] = static_cast<std::uint16_t>(made);
    }
    std::array<int, kMaxNodes> depth;
    depth[root] = 0;
    LengthCounts counts{};
    for (int k = root - 1; k >= 0; --k) {
        depth[k] = depth[parent[k]] + 1;
        if (k < used)
            ++counts[std::min(depth[k], maxBits)];
    }
    return counts;
}

} // namespace

HuffmanCode::HuffmanCode(const std::uint32_t* frequencies, int symbols, int maxBits)
{
    makeLengths(frequencies, symbols, std::min(maxBits, kLongestCode));
    makeCodes(symbols);
}

void HuffmanCode::makeLengths(const std::uint32_t* frequencies, int symbols, int maxBits)
{
    std::array<std::uint16_t, kMaxSymbols> order;
    int used = rarestFirst(frequencies, symbols, order);
    if (used < 2) {   // one code of one bit is not complete: a second one
        for (int s = 0; s < symbols && used < 2; ++s)
            if (frequencies[s] == 0)
                order[used++] = static_cast<std::uint16_t>(s);
        for (int k = 0; k < used; ++k)
            lengths[order[k]] = 1;
        return;
    }
    LengthCounts counts = treeLengths(frequencies, order, used, maxBits);
    limitLengths(counts, maxBits);
    int k = 0;   // the longest codes to the rarest symbols
    for (int bits = maxBits; bits >= 1; --bits)
        for (int n = counts[bits]; n > 0; --n)
            lengths[order[k++]] = static_cast<std::uint8_t>(bits);
}

void HuffmanCode::makeCodes(int symbols)
{
    LengthCounts counts{};
    for (int s = 0; s < symbols; ++s)
        ++counts[lengths[s]];
    counts[0] = 0;
    std::array<std::uint32_t, kLongestCode + 1> next{};
    std::uint32_t code = 0;
    for (int bits = 1; bits <= kLongestCode; ++bits) {
        code = (code + static_cast<std::uint32_t>(counts[bits - 1])) << 1;
        next[bits] = code;
    }
    for (int s = 0; s < symbols; ++s)
        if (lengths[s] > 0)
            codes[s] = reversed(next[lengths[s]]++, lengths[s]);
}
