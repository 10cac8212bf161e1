// SPDX-License-Identifier: GPL-2.0-or-later
// The BMP encoder of -dump's frames: for every frame format it takes, its
// file must be byte for byte the one Qt's BMP writer makes of the same image
// (what -dump wrote before it), whatever the width's padding, the rows
// against the bands, the alpha channel, the dots per meter and the number of
// threads.
#include "codec/bmpencoder.h"

#include <QBuffer>
#include <QRandomGenerator>

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace {

constexpr quint32 kSeed = 20260102;

/// Every pixel random, alpha too.
QImage noise(int w, int h, QImage::Format format = QImage::Format_ARGB32)
{
    QImage image(w, h, QImage::Format_ARGB32);
    QRandomGenerator random(kSeed);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixel(x, y, random.generate());
    return image.convertToFormat(format);
}

QImage withDotsPerMeter(QImage image, int x, int y)
{
    image.setDotsPerMeterX(x);
    image.setDotsPerMeterY(y);
    return image;
}

QByteArray qtBmp(const QImage& image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(image.save(&buffer, "bmp"));
    return bytes;
}

struct Case {
    const char* name;
    QImage image;
};

std::vector<Case> cases()
{
    const int bandRow = static_cast<int>(kBmpBandBytes / 3);
    return {
        {"1x1", noise(1, 1)},
        {"width 2: two bytes of padding", noise(2, 5)},
        {"width 3: three bytes of padding", noise(3, 5)},
        {"width 4: no padding", noise(4, 5)},
        {"width 333: one byte of padding", noise(333, 177)},
        {"one column", noise(1, 300)},
        {"several bands, last one short", noise(1001, 700)},
        {"a row longer than a band", noise(bandRow + 5, 4)},
        {"a row of exactly a band", noise(bandRow, 3)},
        {"RGB32", noise(641, 97, QImage::Format_RGB32)},
        {"no dots per meter: Qt's 72 dpi", withDotsPerMeter(noise(17, 9), 0, 0)},
        {"dots per meter of its own", withDotsPerMeter(noise(17, 9), 5000, 3001)},
    };
}

TEST(BmpEncoder, TheBytesOfQtsWriterWithAnyThreadCount)
{
    for (const Case& c : cases()) {
        const QByteArray want = qtBmp(c.image);
        EXPECT_EQ(encodeBmp(c.image), want) << c.name;
        for (unsigned threads : {1u, 2u, 7u})
            EXPECT_EQ(encodeBmp(c.image, threads), want) << c.name << ", " << threads << " threads";
    }
}

// The caller leaves those to Qt's writer.
TEST(BmpEncoder, NothingOfANullImageOrAnotherFormat)
{
    EXPECT_EQ(encodeBmp(QImage()), std::nullopt);
    EXPECT_EQ(encodeBmp(noise(8, 8, QImage::Format_ARGB32_Premultiplied)), std::nullopt);
    EXPECT_EQ(encodeBmp(noise(8, 8, QImage::Format_RGB888)), std::nullopt);
}

} // namespace
