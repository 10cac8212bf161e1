// SPDX-License-Identifier: GPL-2.0-or-later
#include "codec/banddeflater.h"

#include "codec/huffmancode.h"

#include <algorithm>
#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace {

constexpr int kLiterals = 256;
constexpr int kEndOfBlock = 256;
constexpr int kFirstLengthSymbol = 257;
constexpr int kMinLiteralLengthCodes = 257;   // HLIT counts from here
constexpr int kDistanceCodes = 2;             // distance 1 is code 0; two one-bit codes make a complete code
constexpr int kCodeLengthSymbols = 19;
constexpr int kMinCodeLengthCodes = 4;        // HCLEN counts from here
constexpr int kMaxCodeBits = 15;
constexpr int kMaxCodeLengthBits = 7;
constexpr int kCodeLengthBits = 3;            // each code length of the code-length code
constexpr int kHlitBits = 5, kHdistBits = 5, kHclenBits = 4;
constexpr std::size_t kMinRun = 3;
constexpr std::size_t kMaxRun = 258;
constexpr std::size_t kMaxStoredBytes = 65535;
constexpr std::size_t kStoredLengthBytes = 4; // LEN, NLEN
constexpr std::size_t kStoredHeadBytes = 1 + kStoredLengthBytes;   // block type, padded to a byte
constexpr std::size_t kWriterSlack = 8;       // BitWriter stores 8 bytes at a time
constexpr int kBlockTypeBits = 3;             // BFINAL, BTYPE
constexpr unsigned kDynamic = 2 << 1;         // BTYPE 10, after BFINAL
constexpr int kRepeatPrevious = 16, kRepeatZeros = 17, kRepeatManyZeros = 18;
// The order in which the code-length code's lengths are sent.
constexpr int kCodeLengthOrder[kCodeLengthSymbols] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};

/// How deflate codes a match length: its symbol and extra bits.
struct LengthCode {
    std::uint16_t symbol = 0;
    std::uint8_t extraBits = 0;
    std::uint8_t extra = 0;
};

// The shortest length of each length symbol and its extra bits.
constexpr int kLengthSymbols = BandDeflater::kLiteralLengthSymbols - kFirstLengthSymbol;
constexpr int kLengthBase[kLengthSymbols] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                             31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr int kLengthExtraBits[kLengthSymbols] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                                  2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};

constexpr std::array<LengthCode, kMaxRun + 1> makeLengthCodes()
{
    std::array<LengthCode, kMaxRun + 1> codes{};
    for (int s = 0; s < kLengthSymbols; ++s) {
        // 258 has a symbol of its own, though the one before reaches it too.
        const int end = s + 1 < kLengthSymbols ? kLengthBase[s + 1] : static_cast<int>(kMaxRun) + 1;
        for (int length = kLengthBase[s]; length < end; ++length)
            codes[static_cast<std::size_t>(length)] = {static_cast<std::uint16_t>(kFirstLengthSymbol + s),
                                                       static_cast<std::uint8_t>(kLengthExtraBits[s]),
                                                       static_cast<std::uint8_t>(length - kLengthBase[s])};
    }
    return codes;
}
constexpr std::array<LengthCode, kMaxRun + 1> kLengthCodes = makeLengthCodes();

/// Bits for BitWriter::put(): up to 24 of them, and how many, in one word.
constexpr int kPackedCountShift = 24;
constexpr std::uint32_t kPackedBitsMask = (1u << kPackedCountShift) - 1;

constexpr std::uint32_t packed(std::uint32_t bits, int count)
{
    return bits | static_cast<std::uint32_t>(count) << kPackedCountShift;
}

/// Deflate's bit order: the first bit into the lowest bit of a byte. put()
/// adds up to 56 bits (after flush(), 7 at most are pending), flush() stores
/// the whole bytes, 8 bytes at a time.
class BitWriter
{
public:
    explicit BitWriter(std::uint8_t* out) : out(out) {}

    void put(std::uint32_t bits, int count)
    {
        pending |= static_cast<std::uint64_t>(bits) << used;
        used += count;
    }
    void put(std::uint32_t packedBits) { put(packedBits & kPackedBitsMask, static_cast<int>(packedBits >> kPackedCountShift)); }
    void flush()
    {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
        std::memcpy(out, &pending, sizeof pending);
#else
        for (std::size_t k = 0; k < sizeof pending; ++k)
            out[k] = static_cast<std::uint8_t>(pending >> (8 * k));
#endif
        out += used >> 3;
        pending >>= used & ~7;
        used &= 7;
    }
    /// Flushes and pads to a byte boundary; returns the end of the bytes.
    std::uint8_t* align()
    {
        flush();
        if (used > 0)
            ++out;
        pending = 0;
        used = 0;
        return out;
    }

private:
    std::uint8_t* out;
    std::uint64_t pending = 0;
    int used = 0;
};

/// The code lengths of both codes as deflate sends them: run-length coded
/// with the code-length alphabet, which has a Huffman code of its own.
class CodeLengths
{
public:
    CodeLengths(const HuffmanCode& literals, const HuffmanCode& distances)
    {
        literalCodes = kMinLiteralLengthCodes;
        for (int s = BandDeflater::kLiteralLengthSymbols - 1; s >= kMinLiteralLengthCodes; --s)
            if (literals.length(s) > 0) {
                literalCodes = s + 1;
                break;
            }
        std::array<std::uint8_t, BandDeflater::kLiteralLengthSymbols + kDistanceCodes> sequence;
        for (int s = 0; s < literalCodes; ++s)
            sequence[static_cast<std::size_t>(s)] = static_cast<std::uint8_t>(literals.length(s));
        for (int s = 0; s < kDistanceCodes; ++s)
            sequence[static_cast<std::size_t>(literalCodes + s)] = static_cast<std::uint8_t>(distances.length(s));
        encode(sequence.data(), literalCodes + kDistanceCodes);
    }

    /// The bits of the block's header after BFINAL and BTYPE.
    long bits(const HuffmanCode& code) const
    {
        long total = kHlitBits + kHdistBits + kHclenBits + kCodeLengthBits * static_cast<long>(orderedCodes(code));
        for (int k = 0; k < count; ++k)
            total += code.length(items[k].symbol) + extraBits(items[k].symbol);
        return total;
    }

    const std::uint32_t* frequencies() const { return symbolCounts.data(); }

    void write(BitWriter& writer, const HuffmanCode& code) const
    {
        const int ordered = orderedCodes(code);
        writer.put(static_cast<std::uint32_t>(literalCodes - kMinLiteralLengthCodes), kHlitBits);
        writer.put(kDistanceCodes - 1, kHdistBits);
        writer.put(static_cast<std::uint32_t>(ordered - kMinCodeLengthCodes), kHclenBits);
        writer.flush();
        for (int k = 0; k < ordered; ++k) {
            writer.put(static_cast<std::uint32_t>(code.length(kCodeLengthOrder[k])), kCodeLengthBits);
            writer.flush();
        }
        for (int k = 0; k < count; ++k) {
            const int symbol = items[k].symbol;
            writer.put(code.reversedCode(symbol), code.length(symbol));
            writer.put(items[k].extra, extraBits(symbol));
            writer.flush();
        }
    }

private:
    struct Item {
        std::uint8_t symbol;
        std::uint8_t extra;
    };

    static int extraBits(int symbol)
    {
        return symbol == kRepeatPrevious ? 2 : symbol == kRepeatZeros ? 3 : symbol == kRepeatManyZeros ? 7 : 0;
    }

    /// How many code-length lengths are sent: up to the last that is not 0.
    static int orderedCodes(const HuffmanCode& code)
    {
        int ordered = kCodeLengthSymbols;
        while (ordered > kMinCodeLengthCodes && code.length(kCodeLengthOrder[ordered - 1]) == 0)
            --ordered;
        return ordered;
    }

    void add(int symbol, int extra = 0)
    {
        items[count++] = {static_cast<std::uint8_t>(symbol), static_cast<std::uint8_t>(extra)};
        ++symbolCounts[static_cast<std::size_t>(symbol)];
    }

    void encode(const std::uint8_t* lengths, int n)
    {
        constexpr int kMaxZeros = 138, kManyZeros = 11, kFewZeros = 10, kMaxRepeat = 6, kMinRepeat = 3;
        for (int at = 0; at < n;) {
            const std::uint8_t length = lengths[at];
            int repeat = 1;
            while (at + repeat < n && lengths[at + repeat] == length)
                ++repeat;
            at += repeat;
            if (length == 0) {
                for (; repeat >= kManyZeros; repeat -= std::min(repeat, kMaxZeros))
                    add(kRepeatManyZeros, std::min(repeat, kMaxZeros) - kManyZeros);
                if (repeat >= kMinRepeat) {
                    add(kRepeatZeros, std::min(repeat, kFewZeros) - kMinRepeat);
                    repeat = 0;
                }
            } else {
                add(length);
                for (--repeat; repeat >= kMinRepeat; repeat -= std::min(repeat, kMaxRepeat))
                    add(kRepeatPrevious, std::min(repeat, kMaxRepeat) - kMinRepeat);
            }
            for (; repeat > 0; --repeat)
                add(length);
        }
    }

    int literalCodes = kMinLiteralLengthCodes;
    std::array<Item, BandDeflater::kLiteralLengthSymbols + kDistanceCodes> items{};
    int count = 0;
    std::array<std::uint32_t, kCodeLengthSymbols> symbolCounts{};
};

/// A token: a literal byte (0-255) or a match of length 3-258 at distance 1
/// (kFirstMatchToken + length - 3).
using Token = std::uint16_t;
constexpr int kFirstMatchToken = kLiterals;
constexpr std::size_t kTokenKinds = kFirstMatchToken + kMaxRun - kMinRun + 1;

constexpr Token matchToken(std::size_t length)
{
    return static_cast<Token>(kFirstMatchToken + length - kMinRun);
}

/// The tokens of a run of `length` bytes repeating `value`: matches of
/// the longest length, and what is left as a match or up to two literals,
/// as zlib finds them.
Token* putRun(Token* out, std::uint8_t value, std::size_t length)
{
    for (std::size_t longest = length / kMaxRun; longest > 0; --longest)
        *out++ = matchToken(kMaxRun);
    const std::size_t rest = length % kMaxRun;
    out[0] = out[1] = value;
    if (rest >= kMinRun)
        out[0] = matchToken(rest);
    return out + (rest >= kMinRun ? 1 : rest);
}

/// The first position from `from` (at least 1) at which a run of at least
/// kMinRun bytes repeating the byte before it starts, or `size`.
std::size_t nextRunStart(const std::uint8_t* data, std::size_t from, std::size_t size)
{
    for (std::size_t at = from; at + kMinRun <= size; ++at) {
        const std::uint8_t value = data[at - 1];
        if (data[at] == value && data[at + 1] == value && data[at + 2] == value)
            return at;
    }
    return size;
}

/// How many bytes from `start` on equal `value`.
std::size_t runLength(const std::uint8_t* data, std::size_t start, std::size_t size, std::uint8_t value)
{
    std::size_t at = start;
#ifdef __SSE2__
    constexpr int kAllEqual = 0xffff;
    const __m128i repeated = _mm_set1_epi8(static_cast<char>(value));
    for (; at + 16 <= size; at += 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + at));
        const int equal = _mm_movemask_epi8(_mm_cmpeq_epi8(bytes, repeated));
        if (equal != kAllEqual)
            return at + static_cast<std::size_t>(__builtin_ctz(static_cast<unsigned>(~equal))) - start;
    }
#endif
    while (at < size && data[at] == value)
        ++at;
    return at - start;
}

#ifdef __SSE2__
constexpr std::size_t kWindow = 32;   // bytes looked at a time
// The window's bytes are written as literals before the runs are known.
constexpr std::size_t kTokenOverrun = kWindow;

/// The tokens of the bytes from `done` (at least 1) on, written to `out`,
/// while a window of bytes can be read; returns where it stopped. Each
/// byte is compared with the one before it; a run starts where three in a
/// row are equal, which the window can tell for its first 30 bytes.
std::size_t tokeniseWindows(const std::uint8_t* data, std::size_t size, std::size_t done, Token*& out)
{
    constexpr std::size_t kDecided = kWindow - (kMinRun - 1);
    const __m128i zero = _mm_setzero_si128();
    const auto load = [](const std::uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); };
    const auto store = [](Token* to, __m128i tokens) { _mm_storeu_si128(reinterpret_cast<__m128i*>(to), tokens); };
    while (done + kWindow <= size) {
        const std::uint8_t* bytes = data + done;
        const __m128i low = load(bytes), high = load(bytes + 16);
        const auto lowEqual = static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(low, load(bytes - 1))));
        const auto highEqual = static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(high, load(bytes + 15))));
        const std::uint32_t equal = lowEqual | highEqual << 16;
        store(out, _mm_unpacklo_epi8(low, zero));
        store(out + 8, _mm_unpackhi_epi8(low, zero));
        store(out + 16, _mm_unpacklo_epi8(high, zero));
        store(out + 24, _mm_unpackhi_epi8(high, zero));
        const std::uint32_t starts = equal & equal >> 1 & equal >> 2 & ((1u << kDecided) - 1);
        if (starts == 0) {
            done += kDecided;
            out += kDecided;
            continue;
        }
        const auto start = static_cast<std::size_t>(__builtin_ctz(starts));
        // The equal bytes from the start on; to the window's end, maybe on.
        auto length = static_cast<std::size_t>(__builtin_ctzll(~(std::uint64_t{equal} >> start)));
        const std::uint8_t value = data[done + start - 1];
        if (start + length == kWindow)
            length += runLength(data, done + kWindow, size, value);
        out = putRun(out + start, value, length);
        done += start + length;
    }
    return done;
}
#else
constexpr std::size_t kTokenOverrun = 2;   // putRun()
#endif

/// The codes of a band's tokens, packed for BitWriter::put(): a literal's
/// code; a match's length code, extra bits and distance code.
using TokenCodes = std::array<std::uint32_t, kTokenKinds>;

TokenCodes tokenCodes(const HuffmanCode& literals, const HuffmanCode& distances)
{
    TokenCodes codes{};
    for (int s = 0; s < kLiterals; ++s)
        codes[static_cast<std::size_t>(s)] = packed(literals.reversedCode(s), literals.length(s));
    for (std::size_t length = kMinRun; length <= kMaxRun; ++length) {
        const LengthCode& code = kLengthCodes[length];
        const int bits = literals.length(code.symbol);
        if (bits == 0)
            continue;   // not in this band
        const std::uint32_t value = literals.reversedCode(code.symbol) | std::uint32_t{code.extra} << bits
                                    | distances.reversedCode(0) << (bits + code.extraBits);
        codes[matchToken(length)] = packed(value, bits + code.extraBits + distances.length(0));
    }
    return codes;
}

std::size_t storedBytes(std::size_t size)
{
    return size + kStoredHeadBytes * std::max<std::size_t>(1, (size + kMaxStoredBytes - 1) / kMaxStoredBytes);
}

/// LEN and NLEN of a stored block.
void writeStoredLengths(std::uint8_t* out, std::size_t length)
{
    const auto bytes = static_cast<std::uint16_t>(length);
    const auto complement = static_cast<std::uint16_t>(~bytes);
    const std::uint8_t lengths[kStoredLengthBytes] = {
        static_cast<std::uint8_t>(bytes), static_cast<std::uint8_t>(bytes >> 8),
        static_cast<std::uint8_t>(complement), static_cast<std::uint8_t>(complement >> 8)};
    std::memcpy(out, lengths, kStoredLengthBytes);
}

/// BFINAL, BTYPE 00 and the padding to the byte's end, LEN, NLEN.
void writeStoredHead(std::uint8_t* out, bool final, std::size_t length)
{
    out[0] = final ? 1 : 0;
    writeStoredLengths(out + 1, length);
}

/// `data` as stored blocks, which start on the byte boundary a band starts on.
std::size_t writeStored(const std::uint8_t* data, std::size_t size, bool last, std::uint8_t* out)
{
    std::uint8_t* at = out;
    for (std::size_t done = 0; done < size;) {
        const std::size_t length = std::min(kMaxStoredBytes, size - done);
        writeStoredHead(at, last && done + length == size, length);
        std::memcpy(at + kStoredHeadBytes, data + done, length);
        at += kStoredHeadBytes + length;
        done += length;
    }
    return static_cast<std::size_t>(at - out);
}

} // namespace

std::size_t BandDeflater::bound(std::size_t bytes)
{
    return storedBytes(bytes) + kWriterSlack;
}

std::size_t BandDeflater::compress(const std::uint8_t* data, std::size_t size, bool last, std::uint8_t* out)
{
    tokenise(data, size);
    countTokens();
    const HuffmanCode literals(frequencies.data(), kLiteralLengthSymbols, kMaxCodeBits);
    const std::uint32_t distanceFrequencies[kDistanceCodes] = {matches, 0};
    const HuffmanCode distances(distanceFrequencies, kDistanceCodes, kMaxCodeBits);
    const CodeLengths lengths(literals, distances);
    const HuffmanCode lengthCode(lengths.frequencies(), kCodeLengthSymbols, kMaxCodeLengthBits);

    long bits = kBlockTypeBits + lengths.bits(lengthCode) + static_cast<long>(matches) * distances.length(0);
    for (int s = 0; s < kLiteralLengthSymbols; ++s) {
        const int extra = s < kFirstLengthSymbol ? 0 : kLengthExtraBits[s - kFirstLengthSymbol];
        bits += static_cast<long>(frequencies[static_cast<std::size_t>(s)]) * (literals.length(s) + extra);
    }
    // Any band but the last ends with an empty stored block.
    const long flushBits = last ? 0 : kBlockTypeBits;
    const std::size_t flushBytes = last ? 0 : kStoredLengthBytes;
    const std::size_t dynamicBytes = static_cast<std::size_t>((bits + flushBits + 7) / 8) + flushBytes;
    if (dynamicBytes >= storedBytes(size))
        return writeStored(data, size, last, out);

    BitWriter writer(out);
    writer.put((last ? 1u : 0u) | kDynamic, kBlockTypeBits);
    lengths.write(writer, lengthCode);
    const TokenCodes codes = tokenCodes(literals, distances);
    const Token* token = tokens.get();
    const Token* const tokensEnd = token + tokenCount;
    for (; token + 2 <= tokensEnd; token += 2) {   // 2 tokens of at most 21 bits between flushes
        writer.put(codes[token[0]]);
        writer.put(codes[token[1]]);
        writer.flush();
    }
    if (token < tokensEnd)
        writer.put(codes[*token]);
    writer.put(literals.reversedCode(kEndOfBlock), literals.length(kEndOfBlock));
    if (last)
        return static_cast<std::size_t>(writer.align() - out);
    writer.put(0, kBlockTypeBits);   // BFINAL 0, BTYPE 00: stored
    std::uint8_t* end = writer.align();
    writeStoredLengths(end, 0);
    return static_cast<std::size_t>(end - out) + flushBytes;
}

void BandDeflater::tokenise(const std::uint8_t* data, std::size_t size)
{
    if (tokenRoom < size + kTokenOverrun) {   // a token takes at least a byte
        tokenRoom = size + kTokenOverrun;
        tokens.reset(new Token[tokenRoom]);
    }
    Token* out = tokens.get();
    *out++ = data[0];   // nothing before it to repeat
    std::size_t done = 1;   // the bytes before it are tokens
#ifdef __SSE2__
    done = tokeniseWindows(data, size, done, out);
#endif
    for (;;) {
        const std::size_t start = nextRunStart(data, done, size);
        out = std::copy(data + done, data + start, out);
        if (start == size)
            break;
        const std::uint8_t value = data[start - 1];
        const std::size_t length = runLength(data, start, size, value);
        out = putRun(out, value, length);
        done = start + length;
    }
    tokenCount = static_cast<std::size_t>(out - tokens.get());
}

void BandDeflater::countTokens()
{
    // Four tables, so that a token repeated does not wait for its count.
    constexpr int kTables = 4;
    std::array<std::array<std::uint32_t, kTokenKinds>, kTables> counts{};
    std::size_t k = 0;
    for (; k + kTables <= tokenCount; k += kTables)
        for (int t = 0; t < kTables; ++t)
            ++counts[static_cast<std::size_t>(t)][tokens[k + static_cast<std::size_t>(t)]];
    for (; k < tokenCount; ++k)
        ++counts[0][tokens[k]];
    const auto total = [&counts](std::size_t kind) {
        std::uint32_t n = 0;
        for (const auto& table : counts)
            n += table[kind];
        return n;
    };
    frequencies.fill(0);
    for (std::size_t literal = 0; literal < kLiterals; ++literal)
        frequencies[literal] = total(literal);
    frequencies[kEndOfBlock] = 1;
    matches = 0;
    for (std::size_t length = kMinRun; length <= kMaxRun; ++length) {
        const std::uint32_t n = total(matchToken(length));
        frequencies[kLengthCodes[length].symbol] += n;
        matches += n;
    }
}
