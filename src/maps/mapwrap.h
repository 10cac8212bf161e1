// SPDX-License-Identifier: GPL-2.0-or-later
// The wrap of map indices at the date line and from the last row to the
// first, shared by the scalar sampling and the renderer's vector kernels
// (free of Qt for the latter).
#ifndef VANDRI_MAPS_MAPWRAP_H
#define VANDRI_MAPS_MAPWRAP_H

namespace maps::mapsampling {

/// Non-negative remainder, so that no wrap can index outside a map; the
/// usual index, already in range, costs no division.
inline int wrapIndex(int i, int n)
{
    if (i >= 0 && i < n)
        return i;
    const int r = i % n;
    return r < 0 ? r + n : r;
}

/// wrapIndex(i + 1, n).
inline int nextIndex(int i, int n)
{
    if (i >= 0 && i < n - 1)
        return i + 1;
    return wrapIndex(i + 1, n);
}

} // namespace maps::mapsampling

#endif
