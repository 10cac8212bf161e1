// SPDX-License-Identifier: GPL-2.0-or-later
// The frame files' deflate encoder on its own: bytes of every kind of run
// and literal, compressed whole and in bands joined into one stream, must
// inflate back with zlib to exactly themselves; its Huffman codes must be
// complete prefix codes within their length limit, however skewed the
// frequencies.
#include "codec/banddeflater.h"
#include "codec/huffmancode.h"

#include <zlib.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::uint32_t kSeed = 20251222;

/// `bytes` cut into `bands` bands, each compressed on its own, one after
/// the other.
Bytes deflated(const Bytes& bytes, int bands)
{
    Bytes stream;
    BandDeflater deflater;
    for (int k = 0; k < bands; ++k) {
        const size_t from = bytes.size() * static_cast<size_t>(k) / static_cast<size_t>(bands);
        const size_t to = bytes.size() * static_cast<size_t>(k + 1) / static_cast<size_t>(bands);
        Bytes out(BandDeflater::bound(to - from));
        out.resize(deflater.compress(bytes.data() + from, to - from, k + 1 == bands, out.data()));
        stream.insert(stream.end(), out.begin(), out.end());
    }
    return stream;
}

/// The raw deflate stream inflated by zlib; empty unless it ends exactly
/// at its last byte.
Bytes inflated(const Bytes& stream, size_t expected)
{
    z_stream z{};
    if (inflateInit2(&z, -15) != Z_OK)
        return {};
    Bytes out(expected + 1);   // one more: a longer stream is found out
    z.next_in = const_cast<Bytef*>(stream.data());
    z.avail_in = static_cast<uInt>(stream.size());
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    const int status = inflate(&z, Z_FINISH);
    out.resize(z.total_out);
    const bool whole = status == Z_STREAM_END && z.avail_in == 0;
    inflateEnd(&z);
    return whole ? out : Bytes();
}

/// Runs of every length from 1 to `longest`, of two bytes by turns.
Bytes runsOfEveryLength(size_t longest)
{
    Bytes bytes;
    for (size_t length = 1; length <= longest; ++length)
        bytes.insert(bytes.end(), length, length % 2 == 0 ? 'a' : 'b');
    return bytes;
}

/// Byte k appears fib(k) times, shuffled: a Huffman code of these needs
/// codes far longer than 15 bits.
Bytes skewed()
{
    Bytes bytes;
    std::uint32_t previous = 1, count = 1;
    for (std::uint8_t value = 0; value < 25; ++value) {
        bytes.insert(bytes.end(), count, value);
        count += std::exchange(previous, count);
    }
    std::shuffle(bytes.begin(), bytes.end(), std::mt19937(kSeed));
    return bytes;
}

Bytes noise(size_t size)
{
    Bytes bytes(size);
    std::mt19937 random(kSeed);
    for (std::uint8_t& b : bytes)
        b = static_cast<std::uint8_t>(random());
    return bytes;
}

Bytes everyValue()
{
    Bytes bytes;
    for (int round = 0; round < 2; ++round)
        for (int value = 0; value < 256; ++value)
            bytes.push_back(static_cast<std::uint8_t>(value));
    return bytes;
}

Bytes runToTheEnd()
{
    Bytes bytes = {1, 2};
    bytes.insert(bytes.end(), 300, 0);
    return bytes;
}

struct Pattern {
    const char* name;
    Bytes bytes;
};

TEST(BandDeflater, BytesInflateBackWholeAndInBands)
{
    const std::vector<Pattern> patterns = {
        {"one byte", {7}},
        {"three equal (no run after the first)", {7, 7, 7}},
        {"four equal (the shortest run)", {7, 7, 7, 7}},
        {"runs of every length to 600", runsOfEveryLength(600)},
        {"a run to the end", runToTheEnd()},
        {"every byte value", everyValue()},
        {"skewed, codes cut to 15 bits", skewed()},
        {"noise, stored blocks", noise(200000)},
    };
    for (const Pattern& p : patterns)
        for (int bands : {1, 2, 7}) {
            if (p.bytes.size() < static_cast<size_t>(bands))
                continue;
            const Bytes stream = deflated(p.bytes, bands);
            EXPECT_EQ(inflated(stream, p.bytes.size()), p.bytes) << p.name << ", " << bands << " bands";
        }
}

TEST(BandDeflater, NoiseTakesNoMoreThanStoredBlocks)
{
    constexpr size_t kBytes = 200000, kMaxStored = 65535, kStoredHead = 5;
    EXPECT_EQ(deflated(noise(kBytes), 1).size(), kBytes + kStoredHead * ((kBytes + kMaxStored - 1) / kMaxStored));
}

/// The Kraft sum of the code's lengths, in units of 2^-15: exactly 2^15
/// for a complete code.
long kraftSum(const HuffmanCode& code, int symbols)
{
    long sum = 0;
    for (int s = 0; s < symbols; ++s)
        if (code.length(s) > 0)
            sum += 1L << (15 - code.length(s));
    return sum;
}

/// Whether no code is the start of another (codes as deflate sends them:
/// first bit lowest).
bool prefixFree(const HuffmanCode& code, int symbols)
{
    for (int s = 0; s < symbols; ++s)
        for (int t = 0; t < symbols; ++t) {
            const int ls = code.length(s), lt = code.length(t);
            if (s == t || ls == 0 || lt == 0 || ls > lt)
                continue;
            if ((code.reversedCode(t) & ((1u << ls) - 1)) == code.reversedCode(s))
                return false;
        }
    return true;
}

std::vector<std::uint32_t> fibonacci(int n)
{
    std::vector<std::uint32_t> f = {1, 1};
    while (static_cast<int>(f.size()) < n)
        f.push_back(f[f.size() - 1] + f[f.size() - 2]);
    f.resize(static_cast<size_t>(n));
    return f;
}

struct Frequencies {
    const char* name;
    std::vector<std::uint32_t> counts;
    int maxBits;
};

TEST(HuffmanCode, CompletePrefixCodesWithinTheLimit)
{
    std::vector<std::uint32_t> one(30, 0), rareAndCommon(286, 1);
    one[17] = 5;
    rareAndCommon[0] = 1000000;
    const std::vector<Frequencies> cases = {
        {"Fibonacci, 30 symbols, 15 bits", fibonacci(30), 15},
        {"Fibonacci, 19 symbols, 7 bits", fibonacci(19), 7},
        {"one common, 285 rare, 9 bits", rareAndCommon, 9},
        {"uniform", std::vector<std::uint32_t>(286, 3), 15},
        {"one symbol: a second one fills in", one, 15},
        {"none: two fill in", std::vector<std::uint32_t>(19, 0), 7},
    };
    for (const Frequencies& c : cases) {
        const int symbols = static_cast<int>(c.counts.size());
        const HuffmanCode code(c.counts.data(), symbols, c.maxBits);
        int longest = 0;
        for (int s = 0; s < symbols; ++s) {
            longest = std::max(longest, code.length(s));
            if (c.counts[static_cast<size_t>(s)] > 0) {
                EXPECT_GT(code.length(s), 0) << c.name << ", symbol " << s;
            }
        }
        EXPECT_LE(longest, c.maxBits) << c.name;
        EXPECT_EQ(kraftSum(code, symbols), 1L << 15) << c.name << ": not complete";
        EXPECT_TRUE(prefixFree(code, symbols)) << c.name;
    }
}

} // namespace
