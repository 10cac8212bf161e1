// Pixel shading: bilinear map sampling, clouds, and the day/ambient/night mix.
#include "render/renderer.h"

#include "render/renderer_constants.h"

#include <algorithm>

using namespace render;

namespace {

// Clouds cover the day colour by 1/k of the gap, per channel (red, green, blue).
constexpr double kDayCloudDivisor[3] = {1.5, 1.2, 1.5};
constexpr int kNightCloudDimming = 5;      // night clouds are cloud / 5
constexpr double kNightCloudDarkWeight = 0.5;    // night below the dimmed cloud
constexpr double kNightCloudBrightWeight = 0.25; // night above the dimmed cloud
constexpr double kMaxChannel = 255.0;
// Half-width, in light value, of the band where day fades into the night map.
constexpr double kTwilightBand = 0.1;
constexpr double kTwilightSlope = 5.0;     // w = 0.5 - 5 l across the band
constexpr double kTwilightMid = 0.5;

/// Non-negative remainder, so that no wrap can index outside a map.
inline int wrapIndex(int i, int n)
{
    const int r = i % n;
    return r < 0 ? r + n : r;
}

inline QRgb readMap(const uchar* line, int x, bool indexed, const QRgb* lut)
{
    return indexed ? lut[line[x]] : reinterpret_cast<const QRgb*>(line)[x];
}

inline int lerpChannel(int p00, int p01, int p10, int p11, double fx, double fy)
{
    const double top = p00 + (p01 - p00) * fx;
    const double bottom = p10 + (p11 - p10) * fx;
    return static_cast<int>(top + (bottom - top) * fy);
}

/// A night channel covered by the dimmed cloud c, brightened by 1/(1 - a)
/// and limited to 255 (without the limit a bright channel would wrap to a
/// dark one). At a = 1 the brightening is unbounded: any light at all is 255.
inline int nightCloudChannel(int night, int c, double a)
{
    const double lit = night < c ? c - (c - night) * kNightCloudDarkWeight
                                 : c + (night - c) * kNightCloudBrightWeight;
    if (1 - a <= 0)
        return lit > 0 ? static_cast<int>(kMaxChannel) : 0;
    return static_cast<int>(std::min(lit / (1 - a), kMaxChannel));
}

inline int toChannel(double value) { return static_cast<int>(static_cast<float>(value)); }

} // namespace

void Renderer::sampleLinear(const MapSampler& map, double lon, double row, int* r, int* g,
                            int* b)
{
    if (lon < 0)
        lon += kTwoPi;
    lon += kPi;
    if (lon >= kTwoPi)
        lon -= kTwoPi;
    const double u = map.width * lon / kTwoPi;
    const double v = map.height * (row + kHalfPi) / kPi;

    const int c0 = static_cast<int>(u);
    const double fx = u - c0;
    const int r0 = static_cast<int>(v);
    const double fy = v - r0;
    const int c1 = wrapIndex(c0 + 1, map.width);
    const int r1 = wrapIndex(r0 + 1, map.height);
    const int cc0 = wrapIndex(c0, map.width);
    const int rr0 = wrapIndex(r0, map.height);

    const uchar* line0 = map.bits + rr0 * map.bytesPerLine;
    const uchar* line1 = map.bits + r1 * map.bytesPerLine;
    const QRgb p00 = readMap(line0, cc0, map.indexed, map.lut);
    const QRgb p01 = readMap(line0, c1, map.indexed, map.lut);
    const QRgb p10 = readMap(line1, cc0, map.indexed, map.lut);
    const QRgb p11 = readMap(line1, c1, map.indexed, map.lut);

    *r = lerpChannel(qRed(p00), qRed(p01), qRed(p10), qRed(p11), fx, fy);
    *g = lerpChannel(qGreen(p00), qGreen(p01), qGreen(p10), qGreen(p11), fx, fy);
    *b = lerpChannel(qBlue(p00), qBlue(p01), qBlue(p10), qBlue(p11), fx, fy);
}

void Renderer::getMapColorLinear(QImage* map, double lon, double row, int* r, int* g,
                                 int* b) const
{
    MapSampler sampler;
    prepareSampler(map, &sampler);
    sampleLinear(sampler, lon, row, r, g, b);
}

// Lays the clouds over day[] and night[] where every cloud channel passes the
// filter. A light value that is not a number counts as night (l <= 0).
void Renderer::mixClouds(double lon, double row, double light, int day[3], int night[3]) const
{
    int cloud[3];
    sampleLinear(cloudSampler, lon, row, &cloud[0], &cloud[1], &cloud[2]);
    if (cloud[0] <= cloudFilter || cloud[1] <= cloudFilter || cloud[2] <= cloudFilter)
        return;
    if (light > 0 || !nightMapLoaded) {
        for (int i = 0; i < 3; ++i)
            day[i] = day[i] < cloud[i]
                         ? static_cast<int>(day[i] + (cloud[i] - day[i]) / kDayCloudDivisor[i])
                         : cloud[i];
    }
    if (nightMapLoaded) {
        const double ambient[3] = {ambientRed, ambientGreen, ambientBlue};
        for (int i = 0; i < 3; ++i)
            night[i] = nightCloudChannel(night[i], cloud[i] / kNightCloudDimming, ambient[i]);
    }
}

QRgb Renderer::getPixelColor(double lon, double row, double light) const
{
    const float s = shadeArea == 0 ? 1.0f : static_cast<float>(light / shadeArea);
    const double ambient[3] = {ambientRed, ambientGreen, ambientBlue};

    int day[3];
    int night[3] = {0, 0, 0};
    sampleLinear(daySampler, lon, row, &day[0], &day[1], &day[2]);
    if (nightMapLoaded)
        sampleLinear(nightSampler, lon, row, &night[0], &night[1], &night[2]);
    if (cloudMapLoaded && cloudMapImage)
        mixClouds(lon, row, light, day, night);

    int out[3];
    for (int i = 0; i < 3; ++i) {
        const double a = ambient[i];
        const double d = day[i];
        if (light > shadeArea) {
            out[i] = toChannel(a * d + (1 - a) * d);
        } else if (nightMapLoaded) {
            if (light > kTwilightBand) {
                out[i] = toChannel((1 - a) * d * s + a * d);
            } else if (light >= -kTwilightBand) {
                const double w = kTwilightMid - kTwilightSlope * light;
                const float dPrime = light > 0 ? static_cast<float>((1 - a) * d * s + a * d)
                                               : static_cast<float>(a * d);
                out[i] = toChannel(dPrime * (1 - w) + night[i] * w);
            } else {
                out[i] = toChannel(night[i]);
            }
        } else if (light > 0) {
            out[i] = toChannel((1 - a) * d * s + a * d);
        } else {
            out[i] = toChannel(a * d);
        }
    }
    return 0xFF000000u | (static_cast<QRgb>(out[0] & 0xFF) << 16)
           | (static_cast<QRgb>(out[1] & 0xFF) << 8) | static_cast<QRgb>(out[2] & 0xFF);
}
