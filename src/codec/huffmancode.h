// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef VANDRI_CODEC_HUFFMANCODE_H
#define VANDRI_CODEC_HUFFMANCODE_H

#include <array>
#include <cstdint>

/// A canonical Huffman code as deflate sends it (RFC 1951, 3.2.2), for an
/// alphabet of up to kMaxSymbols symbols, no code longer than a limit.
class HuffmanCode
{
public:
    /// Deflate's largest alphabet: literals, end of block and lengths.
    static constexpr int kMaxSymbols = 288;

    /// The code for `symbols` symbols that occur `frequencies[s]` times:
    /// Huffman's, with the codes longer than `maxBits` (at most 15) cut to
    /// it and the rest lengthened just enough to keep a prefix code. A
    /// symbol that never occurs gets no code, but there are always at least
    /// two codes (the first symbols fill in), and the code is always
    /// complete, as inflaters demand.
    HuffmanCode(const std::uint32_t* frequencies, int symbols, int maxBits);

    /// The length in bits of the code of `symbol`; 0: it has none.
    int length(int symbol) const { return lengths[static_cast<std::size_t>(symbol)]; }

    /// The code of `symbol` with its bits reversed: deflate packs the bits
    /// of a code from its first, into the low bits of each byte first.
    std::uint32_t reversedCode(int symbol) const { return codes[static_cast<std::size_t>(symbol)]; }

private:
    void makeLengths(const std::uint32_t* frequencies, int symbols, int maxBits);
    void makeCodes(int symbols);

    std::array<std::uint8_t, kMaxSymbols> lengths{};
    std::array<std::uint16_t, kMaxSymbols> codes{};
};

#endif
