// What lies around the globe: the background picture and the stars.
#include "render/renderer.h"

#include "maps/mapimage_inline.h"
#include "render/renderer_constants.h"

#include <algorithm>
#include <cstdlib>

namespace {
constexpr int kStarMinBrightness = 150;    // grey level, 0 ... 255
constexpr int kStarBrightnessRange = 106;  // so brightness is 150 ... 255
// More draws than a few per pixel change nothing anyone can see; a huge
// frequency is limited to this many per pixel instead of running for hours.
constexpr double kMaxStarsPerPixel = 4.0;
} // namespace

void Renderer::copyBackImage()
{
    const int W = offscreenImage->width(), H = offscreenImage->height();
    const int w = backMap.width(), h = backMap.height();
    if (w <= 0 || h <= 0)
        return;
    int sy = 0;
    for (int y = 0; y < H; ++y) {
        QRgb* dst = reinterpret_cast<QRgb*>(offscreenImage->scanLine(y));
        int sx = 0;
        for (int x = 0; x < W; ++x) {
            dst[x] = backMap.texel(sx, sy);
            if (++sx == w)
                sx = 0;
        }
        if (++sy == h)
            sy = 0;
    }
}

void Renderer::drawStars()
{
    const int W = offscreenImage->width(), H = offscreenImage->height();
    const double pixels = static_cast<double>(W) * H;
    const double wanted = pixels * starFrequency;
    if (!(wanted >= 1))
        return;   // none, and no random number is drawn
    const long long n = static_cast<long long>(std::min(wanted, pixels * kMaxStarsPerPixel));
    for (long long k = 0; k < n; ++k) {
        const int x = std::rand() % W;
        const int y = std::rand() % H;
        const int v = kStarMinBrightness + std::rand() % kStarBrightnessRange;
        reinterpret_cast<QRgb*>(offscreenImage->scanLine(y))[x] =
            render::kOpaqueBlack | static_cast<QRgb>(v) << 16 | static_cast<QRgb>(v) << 8 | static_cast<QRgb>(v);
    }
}
