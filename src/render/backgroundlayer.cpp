// SPDX-License-Identifier: GPL-2.0-or-later
// What lies around the Earth: the background picture and the stars.
#include "render/backgroundlayer.h"

#include "common/tracepool.h"
#include "render/frame.h"
#include "maps/mapimage_inline.h"
#include "render/renderer_constants.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>

namespace {
constexpr int kStarMinBrightness = 150;    // grey level, 0 ... 255
constexpr int kStarBrightnessRange = 106;  // so brightness is 150 ... 255
// More draws than a few per pixel change nothing anyone can see; a huge
// frequency is limited to this many per pixel instead of running for hours.
constexpr double kMaxStarsPerPixel = 4.0;
constexpr qsizetype kClearBandBytes = 256 * 1024;   // bytes of the frame a thread clears in one go
constexpr int kStarsPerBatch = 1024;                 // stars whose numbers are drawn before their pixels are set
} // namespace

void BackgroundLayer::draw(Frame& frame)
{
    QImage& image = frame.image;
    clear(image, frame.pool, frame.newPixels);
    if (frame.background)
        copyBackImage(image, *frame.background);
    if (frame.options.starsVisible && frame.projection.showsStars())
        drawStars(image, frame.options.starFrequency);
}

// The first frame on new pixels touches their pages on the trace threads,
// the kernel's work of handing them out shared by every core. Pages in place
// are cleared at the speed of the memory on one thread: more threads only
// wait for it, and would have to be woken for it.
void BackgroundLayer::clear(QImage& image, TracePool& pool, bool newPixels)
{
    uchar* const bits = image.bits();   // detached on this thread
    const qsizetype bytes = image.sizeInBytes();
    if (!newPixels) {
        std::memset(bits, 0, static_cast<size_t>(bytes));
        return;
    }
    const auto bands = static_cast<int>((bytes + kClearBandBytes - 1) / kClearBandBytes);
    pool.run(0, bands - 1, [bits, bytes](int band) {
        const qsizetype first = band * kClearBandBytes;
        std::memset(bits + first, 0, static_cast<size_t>(std::min(kClearBandBytes, bytes - first)));
    }, [] {});
}

void BackgroundLayer::copyBackImage(QImage& image, const MapImage& back)
{
    const int W = image.width(), H = image.height();
    const int w = back.width(), h = back.height();
    if (w <= 0 || h <= 0)
        return;
    int sy = 0;
    for (int y = 0; y < H; ++y) {
        QRgb* dst = reinterpret_cast<QRgb*>(image.scanLine(y));
        int sx = 0;
        for (int x = 0; x < W; ++x) {
            dst[x] = back.texel(sx, sy);
            if (++sx == w)
                sx = 0;
        }
        if (++sy == h)
            sy = 0;
    }
}

// The numbers of a batch of stars are drawn first and its pixels set after:
// the stores to pixels all over the frame, most of them missing the caches,
// then go out together rather than one between each three draws.
void BackgroundLayer::drawStars(QImage& image, double frequency)
{
    const int W = image.width(), H = image.height();
    const double pixels = static_cast<double>(W) * H;
    const double wanted = pixels * frequency;
    if (!(wanted >= 1))
        return;   // none, and no random number is drawn
    const long long n = static_cast<long long>(std::min(wanted, pixels * kMaxStarsPerPixel));
    uchar* const bits = image.bits();
    const qsizetype stride = image.bytesPerLine();
    struct Star {
        QRgb* pixel;
        QRgb colour;
    };
    std::array<Star, kStarsPerBatch> batch;
    for (long long done = 0; done < n;) {
        const int count = static_cast<int>(std::min<long long>(kStarsPerBatch, n - done));
        for (int k = 0; k < count; ++k) {
            const int x = std::rand() % W;
            const int y = std::rand() % H;
            const int v = kStarMinBrightness + std::rand() % kStarBrightnessRange;
            batch[static_cast<size_t>(k)] = {reinterpret_cast<QRgb*>(bits + y * stride) + x,
                                             render::kOpaqueBlack | static_cast<QRgb>(v) << 16
                                                 | static_cast<QRgb>(v) << 8 | static_cast<QRgb>(v)};
        }
        for (int k = 0; k < count; ++k)
            *batch[static_cast<size_t>(k)].pixel = batch[static_cast<size_t>(k)].colour;
        done += count;
    }
}
