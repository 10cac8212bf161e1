// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef VANDRI_COMMON_AVAILABLECORES_H
#define VANDRI_COMMON_AVAILABLECORES_H

/// The cores this process may run on (its affinity mask, as taskset or a
/// container sets it; else every core), at least 1: how many threads the
/// parallel work starts.
int availableCores();

#endif
