// SPDX-License-Identifier: GPL-2.0-or-later
#include "maps/crc32c.h"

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
    for (int k = 1; k < kSlices; ++k)
        for (std::uint32_t b = 0; b < 256; ++b)
            t[k][b] = (t[k - 1][b] >> 8) ^ t[0][t[k - 1][b] & 0xFFu];
    return t;
}

std::uint32_t portable(const unsigned char* p, std::size_t n, std::uint32_t crc)
{
    static const Tables t = makeTables();
    for (; n >= kSlices; n -= kSlices, p += kSlices) {
        std::uint32_t low, high;
        std::memcpy(&low, p, 4);
        std::memcpy(&high, p + 4, 4);
        low ^= crc;   // little-endian words, as the instruction path reads them
        crc = t[7][low & 0xFF] ^ t[6][(low >> 8) & 0xFF] ^ t[5][(low >> 16) & 0xFF] ^ t[4][low >> 24]
              ^ t[3][high & 0xFF] ^ t[2][(high >> 8) & 0xFF] ^ t[1][(high >> 16) & 0xFF] ^ t[0][high >> 24];
    }
    for (; n > 0; --n, ++p)
        crc = (crc >> 8) ^ t[0][(crc ^ *p) & 0xFFu];
    return crc;
}

/// a * b modulo the polynomial, both reflected (zlib's multmodp).
std::uint32_t multiplyModP(std::uint32_t a, std::uint32_t b)
{
    std::uint32_t m = 1u << 31, product = 0;
    for (;;) {
        if (a & m) {
            product ^= b;
            if ((a & (m - 1)) == 0)
                break;
        }
        m >>= 1;
        b = (b & 1) ? (b >> 1) ^ kReflectedPolynomial : b >> 1;
    }
    return product;
}

/// x^(8 * bytes) modulo the polynomial: what appending `bytes` zero bytes
/// multiplies a remainder by.
std::uint32_t shiftOf(std::size_t bytes)
{
    std::uint32_t power = 1u << 30;   // x^1, reflected
    std::uint32_t result = 1u << 31;  // x^0
    for (std::size_t bits = bytes * 8; bits; bits >>= 1) {
        if (bits & 1)
            result = multiplyModP(power, result);
        power = multiplyModP(power, power);
    }
    return result;
}

/// The checksum of A followed by B from theirs (finished, as of() gives
/// them) and B's length.
std::uint32_t combine(std::uint32_t crcA, std::uint32_t crcB, std::uint32_t shiftOfB)
{
    return multiplyModP(shiftOfB, crcA) ^ crcB;
}

#ifdef VANDRI_HAVE_SSE42_PATH
__attribute__((target("sse4.2"))) std::uint32_t oneStream(const unsigned char* p, std::size_t n, std::uint32_t crc)
{
    std::uint64_t c = crc;
    for (; n >= 8; n -= 8, p += 8) {
        std::uint64_t word;
        std::memcpy(&word, p, 8);
        c = _mm_crc32_u64(c, word);
    }
    std::uint32_t c32 = static_cast<std::uint32_t>(c);
    for (; n > 0; --n, ++p)
        c32 = _mm_crc32_u8(c32, *p);
    return c32;
}

constexpr std::size_t kLanes = 3;                 // the instruction's latency over its throughput
constexpr std::size_t kLeastLaneBytes = 4096;     // below, combining costs more than it saves

/// The finished checksum of `n` bytes after `previous`: three thirds at
/// once (the instruction's latency is three times its throughput), joined
/// by combine(); the shift of a third is kept for the next call of the same
/// length.
__attribute__((target("sse4.2"))) std::uint32_t instruction(const unsigned char* p, std::size_t n, std::uint32_t previous)
{
    const std::size_t lane = n / (kLanes * 8) * 8;
    if (lane < kLeastLaneBytes)
        return ~oneStream(p, n, ~previous);
    std::uint64_t a = ~previous, b = ~0u, c = ~0u;
    const unsigned char* q = p + lane;
    const unsigned char* r = q + lane;
    for (std::size_t i = 0; i < lane; i += 8) {
        std::uint64_t x, y, z;
        std::memcpy(&x, p + i, 8);
        std::memcpy(&y, q + i, 8);
        std::memcpy(&z, r + i, 8);
        a = _mm_crc32_u64(a, x);
        b = _mm_crc32_u64(b, y);
        c = _mm_crc32_u64(c, z);
    }
    const std::size_t rest = n - kLanes * lane;
    const std::uint32_t last = ~oneStream(r + lane, rest, static_cast<std::uint32_t>(c));
    thread_local std::size_t cachedLane = 0, cachedRest = 0;
    thread_local std::uint32_t laneShift = 0, lastShift = 0;
    if (cachedLane != lane || cachedRest != rest) {
        cachedLane = lane;
        cachedRest = rest;
        laneShift = shiftOf(lane);
        lastShift = shiftOf(lane + rest);
    }
    const std::uint32_t ab = combine(~static_cast<std::uint32_t>(a), ~static_cast<std::uint32_t>(b), laneShift);
    return combine(ab, last, lastShift);
}

bool haveInstruction()
{
    static const bool have = __builtin_cpu_supports("sse4.2");
    return have;
}
#endif
} // namespace

quint32 Crc32c::of(const void* data, std::size_t bytes, quint32 previous)
{
#ifdef VANDRI_HAVE_SSE42_PATH
    if (haveInstruction())
        return instruction(static_cast<const unsigned char*>(data), bytes, previous);
#endif
    return ~portable(static_cast<const unsigned char*>(data), bytes, ~previous);
}

quint32 Crc32c::ofPortable(const void* data, std::size_t bytes, quint32 previous)
{
    return ~portable(static_cast<const unsigned char*>(data), bytes, ~previous);
}
