/*
 * Computes the CRC-32C checksum of a block of bytes, with the processor's SSE4.2 instruction where
 * it is present and with lookup tables otherwise. Both ways take eight bytes a step, finish the
 * rest singly and give the same value. The public functions complement the checksum on the way in
 * and out, so a result passed as `previous` continues over the next block.
 */
#include "render/crc32c.h"

#include <array>
#include <cstdint>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <nmmintrin.h>
#define VANDRI_HAVE_SSE42_PATH 1
#endif

namespace {
constexpr std::uint32_t kReflectedPolynomial = 0x82F63B78u;
constexpr int kSlices = 8;

/// Slicing-by-8 tables: table[k][b] is the remainder of byte b followed by
/// k zero bytes.
using Tables = std::array<std::array<std::uint32_t, 256>, kSlices>;

Tables makeTables()
{
    Tables t{};
    for (std::uint32_t b = 0; b < 256; ++b) {
        std::uint32_t c = b;
        for (int bit = 0; bit < 8; ++bit)
            c = (c >> 1) ^ ((c & 1u) ? kReflectedPolynomial : 0u);
        t[0][b] = c;
    }
    // Each table appends one more zero byte to the entries of the one before, so they must be
    // filled in this order.
    for (int k = 1; k < kSlices; ++k)
        for (std::uint32_t b = 0; b < 256; ++b)
            t[k][b] = (t[k - 1][b] >> 8) ^ t[0][t[k - 1][b] & 0xFFu];
    return t;
}

std::uint32_t portable(const unsigned char* p, std::size_t n, std::uint32_t crc)
{
    // Built once, on the first call; later calls only read it.
    static const Tables t = makeTables();
    for (; n >= kSlices; n -= kSlices, p += kSlices) {
        std::uint32_t low, high;
        std::memcpy(&low, p, 4);
        std::memcpy(&high, p + 4, 4);
        low ^= crc;   // little-endian words, as the instruction path reads them
        // The first byte has seven more after it in the step, hence t[7]; the last has none, hence
        // t[0].
        crc = t[7][low & 0xFF] ^ t[6][(low >> 8) & 0xFF] ^ t[5][(low >> 16) & 0xFF] ^ t[4][low >> 24]
              ^ t[3][high & 0xFF] ^ t[2][(high >> 8) & 0xFF] ^ t[1][(high >> 16) & 0xFF] ^ t[0][high >> 24];
    }
    for (; n > 0; --n, ++p)
        crc = (crc >> 8) ^ t[0][(crc ^ *p) & 0xFFu];
    return crc;
}

#ifdef VANDRI_HAVE_SSE42_PATH
// Only this function is built for SSE4.2, so haveInstruction() must be true before it is called.
__attribute__((target("sse4.2"))) std::uint32_t instruction(const unsigned char* p, std::size_t n, std::uint32_t crc)
{
    std::uint64_t c = crc;
    for (; n >= 8; n -= 8, p += 8) {
        std::uint64_t word;
        std::memcpy(&word, p, 8);
        c = _mm_crc32_u64(c, word);
    }
    // The instruction leaves the upper 32 bits zero, so nothing is lost.
    std::uint32_t c32 = static_cast<std::uint32_t>(c);
    for (; n > 0; --n, ++p)
        c32 = _mm_crc32_u8(c32, *p);
    return c32;
}

bool haveInstruction()
{
    static const bool have = __builtin_cpu_supports("sse4.2");
    return have;
}
#endif
} // namespace

// With no bytes, the two complements cancel and `previous` comes back unchanged.
quint32 Crc32c::of(const void* data, std::size_t bytes, quint32 previous)
{
#ifdef VANDRI_HAVE_SSE42_PATH
    if (haveInstruction())
        return ~instruction(static_cast<const unsigned char*>(data), bytes, ~previous);
#endif
    return ~portable(static_cast<const unsigned char*>(data), bytes, ~previous);
}

quint32 Crc32c::ofPortable(const void* data, std::size_t bytes, quint32 previous)
{
    return ~portable(static_cast<const unsigned char*>(data), bytes, ~previous);
}
