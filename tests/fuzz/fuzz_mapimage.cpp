// SPDX-License-Identifier: GPL-2.0-or-later
// Map images of any bytes through the loader's decoding (BMP, GIF, XPM, PNM
// and the rest Qt reads), then sampled the way the globe reads a map.
#include "maps/mapimage_inline.h"

#include <QBuffer>
#include <QCoreApplication>

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, size_t size)
{
    static int argc = 1;
    static char name[] = "fuzz_mapimage";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* app = new QCoreApplication(argc, argv);   // for the image plugins
    (void)app;

    QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    const QImage image = MapImage::decode(&buffer);
    if (image.isNull())
        return 0;
    if (image.depth() != 8 && image.depth() != 32)
        std::abort();
    const MapImage map(image);
    const double positions[][2] = {{0, 0}, {-3.141592, -1.570796}, {3.141592, 1.570796}, {1.0, 0.3}, {-9.4, 1.5}};
    for (const auto& p : positions) {
        int r = 0, g = 0, b = 0;
        map.sampleLinear(p[0], p[1], &r, &g, &b);
        if (r < 0 || r > 255 || g < 0 || g > 255 || b < 0 || b > 255)
            std::abort();
    }
    return 0;
}
