// SPDX-License-Identifier: GPL-2.0-or-later
// The lane kernels' code, written once for every register width: included
// by the source of each kernel, which builds it for its instruction set.
#ifndef VANDRI_RENDER_LANESHADING_H
#define VANDRI_RENDER_LANESHADING_H

#include "maps/mapconstants.h"
#include "maps/mapwrap.h"
#include "render/lanekernel.h"
#include "render/shadingconstants.h"

#include <cmath>
#include <cstdint>

namespace {

/// The globe's hits and the surface's shading on the lanes of L (Sse2Lanes,
/// Avx2Lanes, Avx512Lanes): per lane, the operations of GlobeProjection::hitAt and of
/// Surface::shade with MapImage's sampling, in their order. Channel values
/// are kept as doubles holding whole numbers (0 ... 255), which every
/// operation on them leaves exact, as the scalar code's ints are.
template <typename L>
class LaneShading
{
    using D = typename L::D;
    using I = typename L::I;
    using M = typename L::M;
    static constexpr int kLanes = L::kCount;

public:
    static void hits(const LaneKernel::HitTerms& c, double dx0, int count, LaneKernel::HitChunk& h)
    {
        const D two = L::set1(2.0), step = L::set1(kLanes);
        const D dy = L::set1(c.dy), dy2 = L::set1(c.dy2), F2 = L::set1(c.F2);
        const D bb = L::set1(c.bb), K4 = L::set1(c.K4), minusB = L::set1(c.minusB);
        const D viewDistance = L::set1(c.D), F = L::set1(c.F);
        D dx = L::iota(dx0);
        for (int i = 0; i < count; i += kLanes, dx = L::add(dx, step)) {
            const D a = L::add(L::add(L::mul(dx, dx), dy2), F2);
            const D disc = L::sub(bb, L::mul(a, K4));
            const D t = L::div(L::sub(minusB, L::sqrt(disc)), L::mul(two, a));
            const D px = L::mul(t, dx), py = L::mul(t, dy);
            const D pz = L::sub(viewDistance, L::mul(t, F));
            const D X = rotated(c.worldFromView[0], px, py, pz);
            const D Y = rotated(c.worldFromView[1], px, py, pz);
            const D Z = rotated(c.worldFromView[2], px, py, pz);
            const D rho2 = L::add(L::mul(X, X), L::mul(Z, Z));
            const D rho = L::sqrt(rho2);
            L::store(h.disc + i, disc);
            L::store(h.t + i, t);
            L::store(h.px + i, px);
            L::store(h.py + i, py);
            L::store(h.pz + i, pz);
            L::store(h.X + i, X);
            L::store(h.Y + i, Y);
            L::store(h.Z + i, Z);
            L::store(h.q + i, L::div(X, Z));
            L::store(h.rho2 + i, rho2);
            L::store(h.rho + i, rho);
            L::store(h.s + i, L::div(L::negate(Y), rho));
        }
    }

    static void shadeHits(const LaneKernel::ShadeTerms& s, const LaneKernel::MirrorTerms& m, int count,
                          LaneKernel::HitChunk& h)
    {
        const D twoViewLon = L::set1(m.twoViewLon);
        for (int i = 0; i < count; i += kLanes) {
            const D lon = L::load(h.lon + i), row = L::load(h.row + i);
            const D light = lightValue(s, L::load(h.X + i), L::load(h.Y + i), L::load(h.Z + i));
            Cell dayRow;
            locateRows(s.day.height, row, dayRow);
            L::storeu32(h.colour + i, shadeLanes(s, lon, row, dayRow, light));
            if (!m.mirrored)
                continue;
            const D mirrorLight = mirrorLightValue(s, m, h, i);
            L::storeu32(h.mirrorColour + i, shadeLanes(s, L::sub(twoViewLon, lon), row, dayRow, mirrorLight));
        }
    }

    static void shadeFilteredHits(const LaneKernel::ShadeTerms& s, const LaneKernel::LevelTerms& levels,
                                  const LaneKernel::MirrorTerms& m, int count, LaneKernel::HitChunk& h)
    {
        const D twoViewLon = L::set1(m.twoViewLon);
        for (int i = 0; i < count; i += kLanes) {
            const D lon = L::load(h.lon + i), row = L::load(h.row + i);
            const D dayLod = L::load(h.dayLod + i), nightLod = L::load(h.nightLod + i);
            const D cloudsLod = L::load(h.cloudsLod + i);
            const D light = lightValue(s, L::load(h.X + i), L::load(h.Y + i), L::load(h.Z + i));
            L::storeu32(h.colour + i, shadeFilteredLanes(s, levels, lon, row, light, dayLod, nightLod, cloudsLod));
            if (!m.mirrored)
                continue;
            const D mirrorLight = mirrorLightValue(s, m, h, i);
            L::storeu32(h.mirrorColour + i, shadeFilteredLanes(s, levels, L::sub(twoViewLon, lon), row, mirrorLight,
                                                               dayLod, nightLod, cloudsLod));
        }
    }

    static void shade(const LaneKernel::ShadeTerms& s, const LaneKernel::ShadeLanes& lanes)
    {
        int i = 0;
        for (; i + kLanes <= lanes.count; i += kLanes)
            L::storeu32(lanes.colour + i, shadeLanes(s, loadu(lanes.lon + i), loadu(lanes.row + i), loadu(lanes.light + i)));
        if (i == lanes.count)
            return;
        // The last lanes, padded with the surface point 0, 0.
        alignas(64) double lon[kLanes] = {}, row[kLanes] = {}, light[kLanes] = {};
        alignas(64) std::uint32_t colour[kLanes];
        const int rest = lanes.count - i;
        for (int k = 0; k < rest; ++k) {
            lon[k] = lanes.lon[i + k];
            row[k] = lanes.row[i + k];
            light[k] = lanes.light[i + k];
        }
        L::storeu32(colour, shadeLanes(s, L::load(lon), L::load(row), L::load(light)));
        for (int k = 0; k < rest; ++k)
            lanes.colour[i + k] = colour[k];
    }

private:
    /// The four pixels around each lane's position and the weights between
    /// them, as MapImage::Cell.
    struct Cell {
        I c0, c1, r0, r1;
        D fx, fy;
    };
    struct Rgb {
        D r, g, b;
    };

    static D loadu(const double* p)
    {
        alignas(64) double v[kLanes];
        for (int k = 0; k < kLanes; ++k)
            v[k] = p[k];
        return L::load(v);
    }

    /// Row `m` of a rotation applied to (x, y, z): m0 x + m1 y + m2 z.
    static D rotated(const double (&m)[3], D x, D y, D z)
    {
        return L::add(L::add(L::mul(L::set1(m[0]), x), L::mul(L::set1(m[1]), y)), L::mul(L::set1(m[2]), z));
    }

    /// The light value of the mirror image of the hits at lane i: their
    /// view-frame points with px negated, in the world frame.
    static D mirrorLightValue(const LaneKernel::ShadeTerms& s, const LaneKernel::MirrorTerms& m,
                              const LaneKernel::HitChunk& h, int i)
    {
        const D px = L::negate(L::load(h.px + i)), py = L::load(h.py + i), pz = L::load(h.pz + i);
        return lightValue(s, rotated(m.worldFromView[0], px, py, pz), rotated(m.worldFromView[1], px, py, pz),
                          rotated(m.worldFromView[2], px, py, pz));
    }

    /// Surface::lightValue: pow(sun cosine, exponent), the call per lane.
    static D lightValue(const LaneKernel::ShadeTerms& s, D X, D Y, D Z)
    {
        const D cosine = L::div(L::add(L::add(L::mul(L::set1(s.lightX), X), L::mul(L::set1(s.lightY), Y)),
                                       L::mul(L::set1(s.lightZ), Z)),
                                L::set1(s.globeRadius));
        if (s.exponent == 1.0)
            return cosine;
        alignas(64) double v[kLanes];
        L::store(v, cosine);
        for (double& x : v)
            x = std::pow(x, s.exponent);
        return L::load(v);
    }

    /// MapImage::wrapIndex of i0 and nextIndex of it into i1: the usual
    /// index, inside the map, in the lanes; the others one by one.
    static void wrap(I& i0, I& i1, int n)
    {
        if (L::allBelow(i0, n - 1)) {
            i1 = L::addi(i0, L::set1i(1));
            return;
        }
        alignas(32) std::int32_t first[kLanes], next[kLanes];
        L::storei(first, i0);
        for (int k = 0; k < kLanes; ++k) {
            next[k] = maps::mapsampling::nextIndex(first[k], n);
            first[k] = maps::mapsampling::wrapIndex(first[k], n);
        }
        i0 = L::loadi(first);
        i1 = L::loadi(next);
    }

    /// MapImage::locateColumn for a map `width` pixels wide.
    static void locateColumns(int width, D lon, Cell& cell)
    {
        const D twoPi = L::set1(maps::kTwoPi);
        lon = L::select(L::lt(lon, L::set1(0.0)), L::add(lon, twoPi), lon);
        lon = L::add(lon, L::set1(maps::kPi));
        lon = L::select(L::ge(lon, twoPi), L::sub(lon, twoPi), lon);
        const D u = L::div(L::mul(L::set1(width), lon), twoPi);
        cell.c0 = L::truncate(u);
        cell.fx = L::sub(u, L::toDouble(cell.c0));
        wrap(cell.c0, cell.c1, width);
    }

    /// MapImage::locateRow for a map `height` pixels high.
    static void locateRows(int height, D row, Cell& cell)
    {
        const D v = L::div(L::mul(L::set1(height), L::add(row, L::set1(maps::kHalfPi))), L::set1(maps::kPi));
        cell.r0 = L::truncate(v);
        cell.fy = L::sub(v, L::toDouble(cell.r0));
        wrap(cell.r0, cell.r1, height);
    }

    static D lerp(D a, D b, D f) { return L::add(a, L::mul(L::sub(b, a), f)); }

    /// One channel (at bit `shift`) of the four pixels, interpolated.
    static D channel(I p00, I p01, I p10, I p11, int shift, const Cell& cell)
    {
        const auto value = [&](I p) { return L::toDouble(L::byteAt(p, shift)); };
        const D top = lerp(value(p00), value(p01), cell.fx);
        const D bottom = lerp(value(p10), value(p11), cell.fx);
        return L::toDouble(L::truncate(lerp(top, bottom, cell.fy)));
    }

    /// MapImage::sampleCell.
    static Rgb sample(const LaneKernel::Texels& map, const Cell& cell)
    {
        const I p00 = L::texels(map, cell.r0, cell.c0), p01 = L::texels(map, cell.r0, cell.c1);
        const I p10 = L::texels(map, cell.r1, cell.c0), p11 = L::texels(map, cell.r1, cell.c1);
        return {channel(p00, p01, p10, p11, 16, cell), channel(p00, p01, p10, p11, 8, cell),
                channel(p00, p01, p10, p11, 0, cell)};
    }

    /// The cell of `map` at lon, row, sharing the halves of `known` (located
    /// on the day map) where the map has as many columns or rows.
    static Cell cellOf(const LaneKernel::Texels& map, const LaneKernel::Texels& dayMap, const Cell& known, D lon, D row)
    {
        Cell cell = known;
        if (map.width != dayMap.width)
            locateColumns(map.width, lon, cell);
        if (map.height != dayMap.height)
            locateRows(map.height, row, cell);
        return cell;
    }

    /// The largest whole number not above each lane (well inside int's
    /// range), as a double: MapPyramid's floorToInt.
    static D floorOf(D x)
    {
        const D t = L::toDouble(L::truncate(x));
        return L::select(L::lt(x, t), L::sub(t, L::set1(1.0)), t);
    }

    /// MapPyramid's weightOf: a fraction in [0, 1] as a weight in 1/128, rounded.
    static I weightOf(D f)
    {
        return L::truncate(L::add(L::mul(f, L::set1(maps::pyramidsampling::kWeightOne)), L::set1(0.5)));
    }

    /// a + ((b - a) w + 1/2) / 128 per lane in fixed point, w in 1/128:
    /// MapPyramid's lerp, which its 16-bit lanes do exactly.
    static I lerpFixed(I a, I b, I w)
    {
        using namespace maps::pyramidsampling;
        return L::addi(a, L::shiftRightSigned(L::addi(L::mulSmall(L::subi(b, a), w), L::set1i(kWeightRound)),
                                              kWeightBits));
    }

    /// The four texels of one level a lane (each lane its own level), with
    /// MapPyramid::tapsOf's weights: the level's channels bilinearly mixed.
    struct LevelSample {
        I r, g, b;
    };

    /// MapPyramid::tapsOf and the bilinear mix of each lane's level `level`
    /// at the fractions a, v of the map.
    static LevelSample sampleLevel(const LaneKernel::Levels& map, const std::int32_t* level, D a, D v)
    {
        alignas(64) double width[kLanes], height[kLanes], offsetU[kLanes], offsetV[kLanes];
        for (int k = 0; k < kLanes; ++k) {
            const LaneKernel::Texels& t = map.level[level[k]];
            width[k] = t.width;
            height[k] = t.height;
            offsetU[k] = map.offsetU[level[k]];
            offsetV[k] = map.offsetV[level[k]];
        }
        const D w = L::load(width), h = L::load(height);
        const D u = L::add(L::mul(a, w), L::load(offsetU));
        const D vv = L::add(L::mul(v, h), L::load(offsetV));
        D c0 = floorOf(u);
        const D r = floorOf(vv);
        const I wx = weightOf(L::sub(u, c0)), wy = weightOf(L::sub(vv, r));
        // Columns wrap at the date line; rows end at the poles. (Whole
        // numbers in doubles: every step exact.)
        const D zero = L::set1(0.0), one = L::set1(1.0);
        c0 = L::select(L::lt(c0, zero), L::add(c0, w), L::select(L::ge(c0, w), L::sub(c0, w), c0));
        const D c1 = L::select(L::lt(L::add(c0, one), w), L::add(c0, one), zero);
        const auto clampRow = [&](D y) {
            return L::select(L::lt(y, zero), zero, L::select(L::lt(y, h), y, L::sub(h, one)));
        };
        alignas(64) std::int32_t col0[kLanes], col1[kLanes], row0[kLanes], row1[kLanes];
        L::storei(col0, L::truncate(c0));
        L::storei(col1, L::truncate(c1));
        L::storei(row0, L::truncate(clampRow(r)));
        L::storei(row1, L::truncate(clampRow(L::add(r, one))));
        alignas(64) std::int32_t p00[kLanes], p01[kLanes], p10[kLanes], p11[kLanes];
        for (int k = 0; k < kLanes; ++k) {
            const LaneKernel::Texels& t = map.level[level[k]];
            const std::uint32_t* line0 = t.pixels + std::int64_t{row0[k]} * t.perLine;
            const std::uint32_t* line1 = t.pixels + std::int64_t{row1[k]} * t.perLine;
            p00[k] = static_cast<std::int32_t>(line0[col0[k]]);
            p01[k] = static_cast<std::int32_t>(line0[col1[k]]);
            p10[k] = static_cast<std::int32_t>(line1[col0[k]]);
            p11[k] = static_cast<std::int32_t>(line1[col1[k]]);
        }
        const I q00 = L::loadi(p00), q01 = L::loadi(p01), q10 = L::loadi(p10), q11 = L::loadi(p11);
        const auto channel = [&](int shift) {
            const I top = lerpFixed(L::byteAt(q00, shift), L::byteAt(q01, shift), wx);
            const I bottom = lerpFixed(L::byteAt(q10, shift), L::byteAt(q11, shift), wx);
            return lerpFixed(top, bottom, wy);
        };
        return {channel(16), channel(8), channel(0)};
    }

    /// MapPyramid::sampleFiltered of each lane: level 0 exactly where the
    /// lod is not above 0, else the two levels around it mixed.
    static Rgb sampleFiltered(const LaneKernel::Levels& map, D lon, D row, D lod)
    {
        const D zero = L::set1(0.0);
        const M filtered = L::gt(lod, zero);
        Rgb exact{zero, zero, zero};
        if (L::mask(filtered) != L::kAllMask) {
            // The filtered lanes read the point 0, 0 here: a large map's
            // full level is touched only where the scalar code touches it.
            Cell cell;
            locateColumns(map.level[0].width, L::select(filtered, zero, lon), cell);
            locateRows(map.level[0].height, L::select(filtered, zero, row), cell);
            exact = sample(map.level[0], cell);
        }
        if (L::mask(filtered) == 0)
            return exact;
        D a = L::add(L::div(lon, L::set1(maps::kTwoPi)), L::set1(0.5));   // kPi / kTwoPi is exactly 1/2
        a = L::sub(a, floorOf(a));
        const D v = L::div(L::add(row, L::set1(maps::kHalfPi)), L::set1(maps::kPi));
        const D last = L::set1(map.count - 1);
        // Lanes past the last level take it alone, and so do the lanes not
        // filtered (their result is not used): the smallest level, where
        // they touch no page of the larger ones.
        const M top = L::ge(lod, last);
        const D level = L::select(L::butNot(filtered, top), L::toDouble(L::truncate(L::min(lod, last))), last);
        const D coarse = L::select(L::butNot(filtered, top), L::add(level, L::set1(1.0)), level);
        const I weight = weightOf(L::select(L::butNot(filtered, top), L::sub(lod, level), zero));
        alignas(64) std::int32_t fineLevel[kLanes], coarseLevel[kLanes];
        L::storei(fineLevel, L::truncate(level));
        L::storei(coarseLevel, L::truncate(coarse));
        const LevelSample f = sampleLevel(map, fineLevel, a, v), c = sampleLevel(map, coarseLevel, a, v);
        const auto mix = [&](I fine, I coarser) { return L::toDouble(lerpFixed(fine, coarser, weight)); };
        return {L::select(filtered, mix(f.r, c.r), exact.r), L::select(filtered, mix(f.g, c.g), exact.g),
                L::select(filtered, mix(f.b, c.b), exact.b)};
    }

    /// Surface::coverWithClouds on one channel pair.
    static void coverChannel(D cloud, M dayMask, M nightMask, int i, const LaneKernel::ShadeTerms& s, D& day, D& night)
    {
        using namespace render::shading;
        if (L::mask(dayMask) != 0) {
            const D covered = L::add(day, L::div(L::sub(cloud, day), L::set1(kDayCloudDivisor[i])));
            day = L::select(dayMask, L::select(L::lt(day, cloud), L::toDouble(L::truncate(covered)), cloud), day);
        }
        if (L::mask(nightMask) == 0)
            return;
        const D c = L::toDouble(L::truncate(L::div(cloud, L::set1(kNightCloudDimming))));
        const D lit = L::select(L::lt(night, c), L::sub(c, L::mul(L::sub(c, night), L::set1(kNightCloudDarkWeight))),
                                L::add(c, L::mul(L::sub(night, c), L::set1(kNightCloudBrightWeight))));
        const double a = s.ambient[i];
        D covered;
        if (1 - a <= 0)
            covered = L::select(L::gt(lit, L::set1(0.0)), L::set1(kMaxChannel), L::set1(0.0));
        else
            covered = L::toDouble(L::truncate(L::min(L::set1(kMaxChannel), L::div(lit, L::set1(1 - a)))));
        night = L::select(nightMask, covered, night);
    }

    /// Surface::coverWithClouds: the clouds over day and night where every
    /// cloud channel passes the filter.
    static void coverWithClouds(const LaneKernel::ShadeTerms& s, const Rgb& cloud, D light, Rgb& day, Rgb& night)
    {
        const D filter = L::set1(s.cloudFilter);
        const M passes = L::both(L::both(L::gt(cloud.r, filter), L::gt(cloud.g, filter)), L::gt(cloud.b, filter));
        if (L::mask(passes) == 0)
            return;
        const M dayMask = s.hasNight ? L::both(passes, L::gt(light, L::set1(0.0))) : passes;
        const M nightMask = s.hasNight ? passes : L::noLane();
        coverChannel(cloud.r, dayMask, nightMask, 0, s, day.r, night.r);
        coverChannel(cloud.g, dayMask, nightMask, 1, s, day.g, night.g);
        coverChannel(cloud.b, dayMask, nightMask, 2, s, day.b, night.b);
    }

    /// The bands of Surface::mix, a mask each.
    struct Bands {
        M full, shaded, twilight, night, ambient;
    };

    static Bands bandsOf(const LaneKernel::ShadeTerms& s, D light)
    {
        using namespace render::shading;
        Bands b;
        const M none = L::noLane();
        b.full = L::gt(light, L::set1(s.shadeArea));
        if (s.hasNight) {
            b.shaded = L::butNot(L::gt(light, L::set1(kTwilightBand)), b.full);
            b.twilight = L::butNot(L::ge(light, L::set1(-kTwilightBand)), L::either(b.full, b.shaded));
            b.night = L::butNot(L::butNot(L::butNot(L::everyLane(), b.full), b.shaded), b.twilight);
            b.ambient = none;
        } else {
            b.shaded = L::butNot(L::gt(light, L::set1(0.0)), b.full);
            b.twilight = none;
            b.night = none;
            b.ambient = L::butNot(L::butNot(L::everyLane(), b.full), b.shaded);
        }
        return b;
    }

    /// Surface::mix of one channel: the value before toChannel.
    static D mixChannel(const LaneKernel::ShadeTerms& s, const Bands& b, D light, D shade, D d, D n, int i)
    {
        using namespace render::shading;
        const D a = L::set1(s.ambient[i]), oneMinusA = L::set1(1 - s.ambient[i]);
        D out = n;   // the night band's value, and any lane of no band
        if (L::mask(b.full) != 0)
            out = L::select(b.full, L::add(L::mul(a, d), L::mul(oneMinusA, d)), out);
        const bool anyShaded = L::mask(b.shaded) != 0, anyTwilight = L::mask(b.twilight) != 0;
        const D shaded = anyShaded || anyTwilight ? L::add(L::mul(L::mul(oneMinusA, d), shade), L::mul(a, d)) : d;
        if (anyShaded)
            out = L::select(b.shaded, shaded, out);
        if (anyTwilight) {
            const D w = L::sub(L::set1(kTwilightMid), L::mul(L::set1(kTwilightSlope), light));
            const D dPrime = L::select(L::gt(light, L::set1(0.0)), L::roundToFloat(shaded), L::roundToFloat(L::mul(a, d)));
            out = L::select(b.twilight, L::add(L::mul(dPrime, L::sub(L::set1(1.0), w)), L::mul(n, w)), out);
        }
        if (L::mask(b.ambient) != 0)
            out = L::select(b.ambient, L::mul(a, d), out);
        return out;
    }

    /// Surface::shade of each lane: the colour 0xFFRRGGBB.
    static I shadeLanes(const LaneKernel::ShadeTerms& s, D lon, D row, D light)
    {
        Cell dayRow;
        locateRows(s.day.height, row, dayRow);
        return shadeLanes(s, lon, row, dayRow, light);
    }

    /// As above, with the row half of the day map's cell located already.
    static I shadeLanes(const LaneKernel::ShadeTerms& s, D lon, D row, const Cell& dayRow, D light)
    {
        const Bands bands = bandsOf(s, light);
        const D zero = L::set1(0.0);
        Cell dayCell = dayRow;
        locateColumns(s.day.width, lon, dayCell);
        Rgb day{zero, zero, zero}, night{zero, zero, zero};
        const bool dayNeeded = !s.hasNight || L::mask(bands.night) != L::kAllMask;
        if (dayNeeded)
            day = sample(s.day, dayCell);
        if (s.hasNight && L::mask(L::either(bands.twilight, bands.night)) != 0)
            night = sample(s.night, cellOf(s.night, s.day, dayCell, lon, row));
        if (s.hasClouds)
            coverWithClouds(s, sample(s.clouds, cellOf(s.clouds, s.day, dayCell, lon, row)), light, day, night);
        return mixed(s, bands, light, day, night);
    }

    /// Surface::shadeFiltered of each lane: the colour 0xFFRRGGBB.
    static I shadeFilteredLanes(const LaneKernel::ShadeTerms& s, const LaneKernel::LevelTerms& levels, D lon, D row,
                                D light, D dayLod, D nightLod, D cloudsLod)
    {
        const Bands bands = bandsOf(s, light);
        const D zero = L::set1(0.0);
        Rgb day{zero, zero, zero}, night{zero, zero, zero};
        if (!s.hasNight || L::mask(bands.night) != L::kAllMask)
            day = sampleFiltered(levels.day, lon, row, dayLod);
        if (s.hasNight && L::mask(L::either(bands.twilight, bands.night)) != 0)
            night = sampleFiltered(levels.night, lon, row, nightLod);
        if (s.hasClouds)
            coverWithClouds(s, sampleFiltered(levels.clouds, lon, row, cloudsLod), light, day, night);
        return mixed(s, bands, light, day, night);
    }

    /// Surface::mix: the colour of each lane from its bands, light and colours.
    static I mixed(const LaneKernel::ShadeTerms& s, const Bands& bands, D light, const Rgb& day, const Rgb& night)
    {
        // The shading factor s of the shaded and twilight bands.
        const bool shadeRead = L::mask(L::either(bands.shaded, bands.twilight)) != 0;
        const D shade = s.shadeArea == 0 || !shadeRead ? L::set1(1.0)
                                                       : L::roundToFloat(L::div(light, L::set1(s.shadeArea)));
        const I r = L::truncateAsFloat(mixChannel(s, bands, light, shade, day.r, night.r, 0));
        const I g = L::truncateAsFloat(mixChannel(s, bands, light, shade, day.g, night.g, 1));
        const I b = L::truncateAsFloat(mixChannel(s, bands, light, shade, day.b, night.b, 2));
        const I byte = L::set1i(0xFF);
        return L::ori(L::ori(L::set1i(static_cast<int>(maps::kOpaqueBlack)), L::shiftLeft(L::andi(r, byte), 16)),
                      L::ori(L::shiftLeft(L::andi(g, byte), 8), L::andi(b, byte)));
    }
};

/// The LaneKernel on the lanes of L: LaneShading's operations behind the
/// kernel's interface, one instance a kernel's source.
template <typename L>
class LaneKernelOn final : public LaneKernel
{
public:
    int lanes() const override { return L::kCount; }
    void hits(const HitTerms& terms, double dx0, int count, HitChunk& chunk) const override
    {
        LaneShading<L>::hits(terms, dx0, count, chunk);
    }
    void shadeHits(const ShadeTerms& surface, const MirrorTerms& mirror, int count, HitChunk& chunk) const override
    {
        LaneShading<L>::shadeHits(surface, mirror, count, chunk);
    }
    void shadeFilteredHits(const ShadeTerms& surface, const LevelTerms& levels, const MirrorTerms& mirror, int count,
                           HitChunk& chunk) const override
    {
        LaneShading<L>::shadeFilteredHits(surface, levels, mirror, count, chunk);
    }
    void shade(const ShadeTerms& surface, const ShadeLanes& lanes) const override
    {
        LaneShading<L>::shade(surface, lanes);
    }
};

} // namespace

#endif
