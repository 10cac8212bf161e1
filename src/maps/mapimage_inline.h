// SPDX-License-Identifier: GPL-2.0-or-later
// MapImage's sampling, inline: the frame loop reads a map for every globe
// pixel.
#ifndef VANDRI_MAPS_MAPIMAGE_INLINE_H
#define VANDRI_MAPS_MAPIMAGE_INLINE_H

#include "maps/mapimage.h"
#include "maps/mapconstants.h"
#include "maps/mapwrap.h"

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace maps::mapsampling {

inline QRgb readMap(const uchar* line, int x, bool indexed, const QRgb* lut)
{
    return indexed ? lut[line[x]] : reinterpret_cast<const QRgb*>(line)[x];
}

[[maybe_unused]] inline int lerpChannel(int p00, int p01, int p10, int p11, double fx, double fy)
{
    const double top = p00 + (p01 - p00) * fx;
    const double bottom = p10 + (p11 - p10) * fx;
    return static_cast<int>(top + (bottom - top) * fy);
}

} // namespace maps::mapsampling

inline QRgb MapImage::texel(int x, int y) const
{
    return maps::mapsampling::readMap(bits + y * bytesPerLine, x, indexed, lut);
}

// Column and row are independent: a row found once serves a pixel and its
// mirror, and maps of the same size share their cells.
inline void MapImage::locateColumn(double lon, Cell* cell) const
{
    if (lon < 0)
        lon += maps::kTwoPi;
    lon += maps::kPi;
    if (lon >= maps::kTwoPi)
        lon -= maps::kTwoPi;
    const double u = columns * lon / maps::kTwoPi;
    cell->c0 = static_cast<int>(u);
    cell->fx = u - cell->c0;
    // The columns wrap at the date line.
    cell->c1 = maps::mapsampling::nextIndex(cell->c0, columns);
    cell->c0 = maps::mapsampling::wrapIndex(cell->c0, columns);
}

inline void MapImage::locateRow(double row, Cell* cell) const
{
    const double v = rows * (row + maps::kHalfPi) / maps::kPi;
    cell->r0 = static_cast<int>(v);
    cell->fy = v - cell->r0;
    // The last row is interpolated with the first.
    cell->r1 = maps::mapsampling::nextIndex(cell->r0, rows);
    cell->r0 = maps::mapsampling::wrapIndex(cell->r0, rows);
}

inline MapImage::Cell MapImage::locate(double lon, double row) const
{
    Cell cell;
    locateColumn(lon, &cell);
    locateRow(row, &cell);
    return cell;
}

#ifdef __SSE2__
// The same arithmetic as lerpChannel, two channels per register: per lane
// the operations and their order are those of the scalar code, so the
// results are bit for bit the same.
inline void MapImage::sampleCell(const Cell& cell, int* r, int* g, int* b) const
{
    const uchar* line0 = bits + cell.r0 * bytesPerLine;
    const uchar* line1 = bits + cell.r1 * bytesPerLine;
    const __m128i zero = _mm_setzero_si128();
    auto channels = [&](QRgb p) {   // (b, g, r, a) as four 32-bit ints
        return _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(p)), zero), zero);
    };
    const __m128i p00 = channels(maps::mapsampling::readMap(line0, cell.c0, indexed, lut));
    const __m128i p01 = channels(maps::mapsampling::readMap(line0, cell.c1, indexed, lut));
    const __m128i p10 = channels(maps::mapsampling::readMap(line1, cell.c0, indexed, lut));
    const __m128i p11 = channels(maps::mapsampling::readMap(line1, cell.c1, indexed, lut));
    const __m128d fx = _mm_set1_pd(cell.fx);
    const __m128d fy = _mm_set1_pd(cell.fy);
    auto lerp = [&](__m128i a, __m128i bb) {   // low two lanes: a + (bb - a) * fx
        return _mm_add_pd(_mm_cvtepi32_pd(a), _mm_mul_pd(_mm_cvtepi32_pd(_mm_sub_epi32(bb, a)), fx));
    };
    auto high = [](__m128i v) { return _mm_shuffle_epi32(v, _MM_SHUFFLE(3, 2, 3, 2)); };
    const __m128d topBG = lerp(p00, p01), bottomBG = lerp(p10, p11);
    const __m128d topR = lerp(high(p00), high(p01)), bottomR = lerp(high(p10), high(p11));
    const __m128i bg = _mm_cvttpd_epi32(_mm_add_pd(topBG, _mm_mul_pd(_mm_sub_pd(bottomBG, topBG), fy)));
    const __m128i ra = _mm_cvttpd_epi32(_mm_add_pd(topR, _mm_mul_pd(_mm_sub_pd(bottomR, topR), fy)));
    *b = _mm_cvtsi128_si32(bg);
    *g = _mm_cvtsi128_si32(_mm_shuffle_epi32(bg, _MM_SHUFFLE(1, 1, 1, 1)));
    *r = _mm_cvtsi128_si32(ra);
}
#else
inline void MapImage::sampleCell(const Cell& cell, int* r, int* g, int* b) const
{
    const uchar* line0 = bits + cell.r0 * bytesPerLine;
    const uchar* line1 = bits + cell.r1 * bytesPerLine;
    const QRgb p00 = maps::mapsampling::readMap(line0, cell.c0, indexed, lut);
    const QRgb p01 = maps::mapsampling::readMap(line0, cell.c1, indexed, lut);
    const QRgb p10 = maps::mapsampling::readMap(line1, cell.c0, indexed, lut);
    const QRgb p11 = maps::mapsampling::readMap(line1, cell.c1, indexed, lut);
    *r = maps::mapsampling::lerpChannel(qRed(p00), qRed(p01), qRed(p10), qRed(p11),
                                      cell.fx, cell.fy);
    *g = maps::mapsampling::lerpChannel(qGreen(p00), qGreen(p01), qGreen(p10), qGreen(p11),
                                      cell.fx, cell.fy);
    *b = maps::mapsampling::lerpChannel(qBlue(p00), qBlue(p01), qBlue(p10), qBlue(p11),
                                      cell.fx, cell.fy);
}
#endif

inline void MapImage::sampleLinear(double lon, double row, int* r, int* g, int* b) const
{
    sampleCell(locate(lon, row), r, g, b);
}

#endif
