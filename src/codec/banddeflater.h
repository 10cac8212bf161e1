// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef VANDRI_CODEC_BANDDEFLATER_H
#define VANDRI_CODEC_BANDDEFLATER_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>

/// A deflate encoder (RFC 1951) for bands of filtered PNG rows, each band
/// compressed on its own into blocks that end on a byte boundary, so that
/// the bands, one after the other, make one deflate stream. It finds what
/// zlib's run-length strategy finds (a byte repeated: distance 1, lengths 3
/// to 258, the rest literals) and codes a band in one block with Huffman
/// codes of its own, or stored when that is smaller (noise). One object a
/// thread: it keeps its buffers from band to band.
class BandDeflater
{
public:
    /// The most bytes compress() writes for `bytes` bytes of a band.
    static std::size_t bound(std::size_t bytes);

    /// Writes `size` (at least 1) bytes from `data` to `out`, which has room
    /// for bound(size) bytes, and returns how many it wrote. The last band
    /// of a stream (`last`) ends it; any other band ends, as zlib's sync
    /// flush does, with an empty stored block, byte-aligned.
    std::size_t compress(const std::uint8_t* data, std::size_t size, bool last, std::uint8_t* out);

    /// The literal and length alphabet: bytes, end of block, 29 lengths.
    static constexpr int kLiteralLengthSymbols = 286;

private:
    void tokenise(const std::uint8_t* data, std::size_t size);
    void countTokens();

    // The band as literals and matches; not cleared: only what tokenise()
    // writes is read.
    std::unique_ptr<std::uint16_t[]> tokens;
    std::size_t tokenRoom = 0;
    std::size_t tokenCount = 0;
    std::array<std::uint32_t, kLiteralLengthSymbols> frequencies{};
    std::uint32_t matches = 0;
};

#endif
