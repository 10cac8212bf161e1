// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef VANDRI_MAPS_CRC32C_H
#define VANDRI_MAPS_CRC32C_H

#include <QtGlobal>

#include <cstddef>

/// CRC-32C (Castagnoli, as iSCSI and ext4 use it): the checksums a pyramid
/// file keeps of its blocks. Computed with the processor's CRC32 instruction
/// where it has one (SSE 4.2), else from tables; both give the same values.
class Crc32c
{
public:
    /// The checksum of `bytes` bytes at `data`, continuing from `previous`
    /// (the checksum of what came before; 0 to start):
    /// of(b, of(a)) == of(a followed by b).
    static quint32 of(const void* data, std::size_t bytes, quint32 previous = 0);
    /// The same from tables only (for the tests of the instruction path).
    static quint32 ofPortable(const void* data, std::size_t bytes, quint32 previous = 0);
};

#endif
