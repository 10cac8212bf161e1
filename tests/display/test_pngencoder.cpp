// SPDX-License-Identifier: GPL-2.0-or-later
// The frame files' PNG encoder: every picture must come back pixel for pixel
// through zlib's inflate (the whole stream, its adler32 checked, unfiltered
// here) and two independent decoders (Qt's reader, which is libpng, and
// libspng), whatever its size against the bands the rows are split into and
// whatever runs of bytes its rows make; pngcheck must find the file valid,
// and the bytes must not depend on the number of threads.
#include "codec/pngencoder.h"
#include "maps/mapsearch.h"
#include "render/renderer.h"
#include "support/testsupport.h"

#include <QFile>
#include <QRandomGenerator>
#include <QStandardPaths>

#include <spng.h>
#include <zlib.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr unsigned long kTime = 1766372400;   // 2025-12-22 03:00 UTC: a night side in view
constexpr quint32 kSeed = 20251222;

/// Every pixel random, alpha too: nothing to compress.
QImage noise(int w, int h, QImage::Format format = QImage::Format_ARGB32)
{
    QImage image(w, h, QImage::Format_ARGB32);
    QRandomGenerator random(kSeed);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixel(x, y, random.generate());
    return image.convertToFormat(format);
}

/// Smooth ramps with a random speck every few pixels: what PNG's filters
/// make small numbers of, with surprises.
QImage ramps(int w, int h)
{
    QImage image(w, h, QImage::Format_RGB32);
    QRandomGenerator random(kSeed);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixel(x, y, x % 7 == 3 && y % 5 == 1 ? random.generate() : qRgb(x, y, x + y));
    return image;
}

/// A frame as the program renders it: day and night maps, stars and label.
QImage renderedFrame(int w, int h)
{
    RenderOptions options;
    const QByteArray maps = testsupport::sourceDir().toLocal8Bit() + "/maps/";
    Renderer::Created created = Renderer::create(QSize(w, h), MapSet::dayOnly(MapSearch::load(maps + "map.bmp", MapSearch::Map::Day)), options);
    if (!created.renderer)
        throw std::runtime_error(created.error.toStdString());
    if (const std::optional<QByteArray> error = created.renderer->addNightMap(MapSearch::load(maps + "mapnight.bmp", MapSearch::Map::Night)))
        throw std::runtime_error(error->toStdString());
    created.renderer->renderFrame(Sky::at(kTime), {});
    return created.renderer->getImage();
}

/// The picture in 8-bit RGB as libspng decodes it; empty when it cannot.
QByteArray spngRgb(const QByteArray& png, QSize* size)
{
    std::unique_ptr<spng_ctx, void (*)(spng_ctx*)> ctx(spng_ctx_new(0), spng_ctx_free);
    spng_set_png_buffer(ctx.get(), png.constData(), static_cast<size_t>(png.size()));
    // Every CRC checked, none ignored.
    spng_set_crc_action(ctx.get(), SPNG_CRC_ERROR, SPNG_CRC_ERROR);
    spng_ihdr ihdr{};
    size_t bytes = 0;
    if (spng_get_ihdr(ctx.get(), &ihdr) != 0 || spng_decoded_image_size(ctx.get(), SPNG_FMT_RGB8, &bytes) != 0)
        return QByteArray();
    QByteArray rgb(static_cast<qsizetype>(bytes), '\0');
    if (spng_decode_image(ctx.get(), rgb.data(), bytes, SPNG_FMT_RGB8, 0) != 0)
        return QByteArray();
    *size = QSize(static_cast<int>(ihdr.width), static_cast<int>(ihdr.height));
    return rgb;
}

/// The IDAT chunks' one zlib stream, inflated to `bytes` bytes, its adler32
/// checked; empty when it is broken, ends before or goes on after them.
QByteArray inflated(const QByteArray& png, qsizetype bytes)
{
    constexpr qsizetype kSignatureBytes = 8, kChunkFrameBytes = 12;
    QByteArray stream;
    for (qsizetype at = kSignatureBytes; at + kChunkFrameBytes <= png.size();) {
        const auto* p = reinterpret_cast<const uchar*>(png.constData() + at);
        const qsizetype length = (qsizetype(p[0]) << 24) | (p[1] << 16) | (p[2] << 8) | p[3];
        if (png.mid(at + 4, 4) == "IDAT")
            stream += png.mid(at + 8, length);
        at += kChunkFrameBytes + length;
    }
    QByteArray out(bytes + 1, '\0');   // one more: a longer stream is found out
    uLongf size = static_cast<uLongf>(out.size());
    const bool whole = uncompress(reinterpret_cast<Bytef*>(out.data()), &size,
                                  reinterpret_cast<const Bytef*>(stream.constData()), static_cast<uLong>(stream.size()))
                           == Z_OK
                       && size == static_cast<uLongf>(bytes);
    return whole ? out.left(bytes) : QByteArray();
}

/// The 8-bit RGB rows of `size` that PNG's five filters make `filtered`
/// (a filter byte before each row); empty for an unknown filter.
QByteArray unfiltered(const QByteArray& filtered, QSize size)
{
    constexpr int kPixelBytes = 3;
    const qsizetype rowBytes = qsizetype(kPixelBytes) * size.width();
    QByteArray rgb(rowBytes * size.height(), '\0');
    const auto* in = reinterpret_cast<const uchar*>(filtered.constData());
    auto* out = reinterpret_cast<uchar*>(rgb.data());
    for (int y = 0; y < size.height(); ++y, in += 1 + rowBytes, out += rowBytes) {
        for (qsizetype i = 0; i < rowBytes; ++i) {
            const int a = i >= kPixelBytes ? out[i - kPixelBytes] : 0;
            const int b = y > 0 ? out[i - rowBytes] : 0;
            const int c = i >= kPixelBytes && y > 0 ? out[i - rowBytes - kPixelBytes] : 0;
            const int pa = std::abs(b - c), pb = std::abs(a - c), pc = std::abs(a + b - 2 * c);
            const int predicted[] = {0, a, b, (a + b) / 2, pa <= pb && pa <= pc ? a : pb <= pc ? b : c};
            if (in[0] >= std::size(predicted))
                return QByteArray();
            out[i] = static_cast<uchar>(in[1 + i] + predicted[in[0]]);
        }
    }
    return rgb;
}

QByteArray rgbOf(const QImage& picture)
{
    QByteArray rgb;
    rgb.reserve(static_cast<qsizetype>(picture.width()) * picture.height() * 3);
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x) {
            const QRgb p = picture.pixel(x, y);
            rgb.append(static_cast<char>(qRed(p))).append(static_cast<char>(qGreen(p))).append(static_cast<char>(qBlue(p)));
        }
    return rgb;
}

/// Whether `png` decodes, by Qt, by libspng and inflated and unfiltered
/// here, to `image` without alpha (every pixel's red, green and blue).
::testing::AssertionResult decodesTo(const QByteArray& png, const QImage& image)
{
    const QImage expected = image.convertToFormat(QImage::Format_RGB32);
    const QImage qt = QImage::fromData(png, "PNG");
    if (qt.isNull())
        return ::testing::AssertionFailure() << "Qt cannot read it";
    if (qt.hasAlphaChannel())
        return ::testing::AssertionFailure() << "it has an alpha channel";
    const QString differences = testsupport::describeDifferences(qt, "Qt's decoding", expected, "the picture");
    if (!differences.isEmpty())
        return ::testing::AssertionFailure() << differences.toStdString();
    QSize size;
    const QByteArray rgb = spngRgb(png, &size);
    if (rgb.isEmpty())
        return ::testing::AssertionFailure() << "libspng cannot read it";
    if (size != expected.size() || rgb != rgbOf(expected))
        return ::testing::AssertionFailure() << "libspng's decoding differs from the picture";
    const QByteArray stream = inflated(png, static_cast<qsizetype>(expected.height()) * (1 + 3 * expected.width()));
    if (stream.isEmpty())
        return ::testing::AssertionFailure() << "the zlib stream is broken or its adler32 wrong";
    if (unfiltered(stream, expected.size()) != rgbOf(expected))
        return ::testing::AssertionFailure() << "the inflated rows differ from the picture";
    return ::testing::AssertionSuccess();
}

/// The size of the file of `image` with every band stored as it is.
qsizetype storedSize(const QImage& image)
{
    constexpr qsizetype kFixedBytes = 8 + 25 + 2 + 16 + 12;   // signature, IHDR, zlib header, adler32's IDAT, IEND
    constexpr qsizetype kChunkFrameBytes = 12, kStoredHeadBytes = 5, kMaxStoredBytes = 65535;
    const qsizetype lineBytes = 1 + 3 * qsizetype(image.width());
    const int rowsPerBand = static_cast<int>(std::max<qsizetype>(1, kPngBandBytes / lineBytes));
    qsizetype size = kFixedBytes;
    for (int y = 0; y < image.height(); y += rowsPerBand) {
        const qsizetype band = lineBytes * std::min(rowsPerBand, image.height() - y);
        size += kChunkFrameBytes + band + kStoredHeadBytes * ((band + kMaxStoredBytes - 1) / kMaxStoredBytes);
    }
    return size;
}

/// Each row 2 brighter than the one above: rows of 2s after PNG's Up
/// filter, runs that go on from row to row and band to band.
QImage steps(int w, int h)
{
    QImage image(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y) {
        const int v = (2 * y) & 0xff;
        std::fill_n(reinterpret_cast<QRgb*>(image.scanLine(y)), w, qRgb(v, v, v));
    }
    return image;
}

struct Case {
    const char* name;
    QImage image;
    qsizetype maxBytes;   // how long the file is at most; 0: exactly as long as stored (noise)
};

constexpr qsizetype kAnySize = std::numeric_limits<qsizetype>::max();

std::vector<Case> cases()
{
    // One row longer than a band, and one row of exactly a band.
    const int wideRow = static_cast<int>(kPngBandBytes / 3) + 5;
    static_assert((kPngBandBytes - 1) % 3 == 0);
    const int bandRow = static_cast<int>((kPngBandBytes - 1) / 3);
    QImage argb = ramps(67, 45).convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < argb.height(); ++y)
        for (int x = 0; x < argb.width(); ++x)
            argb.setPixel(x, y, (argb.pixel(x, y) & 0x00ffffff) | (static_cast<QRgb>(x * 3 + y) << 24));
    QImage premultiplied(31, 17, QImage::Format_ARGB32_Premultiplied);
    premultiplied.fill(qRgba(40, 80, 120, 255));
    QImage grey(700, 500, QImage::Format_RGB32);
    grey.fill(qRgb(90, 90, 90));
    constexpr qsizetype kMiB = 1024 * 1024;
    return {
        {"1x1", ramps(1, 1), kAnySize},
        {"one row", ramps(301, 1), kAnySize},
        {"one column", ramps(1, 300), kAnySize},
        {"odd width", ramps(3, 5), kAnySize},
        {"odd width, several bands", ramps(1001, 700), kAnySize},
        {"a row longer than a band", ramps(wideRow, 4), kAnySize},
        {"a row of exactly a band", ramps(bandRow, 3), kAnySize},
        {"one colour, runs longer than 258", grey, 4096},
        {"runs across rows and bands", steps(1000, 300), 4096},
        {"noise", noise(613, 411), 0},
        {"noise, several bands", noise(1920, 300), 0},
        {"alpha dropped", argb, kAnySize},
        {"premultiplied", premultiplied, kAnySize},
        {"RGB888", ramps(90, 33).convertToFormat(QImage::Format_RGB888), kAnySize},
        {"rendered 1920x1080", renderedFrame(1920, 1080), kMiB},
        {"rendered 1021x767", renderedFrame(1021, 767), kMiB},
    };
}

TEST(PngEncoder, EveryPictureComesBackThroughInflateAndTwoDecodersWithAnyThreadCount)
{
    for (const Case& c : cases()) {
        const std::optional<QByteArray> png = encodePng(c.image);
        ASSERT_TRUE(png) << c.name;
        EXPECT_TRUE(decodesTo(*png, c.image)) << c.name;
        // Never longer than stored; noise stored, what repeats compressed.
        EXPECT_LE(png->size(), storedSize(c.image)) << c.name;
        if (c.maxBytes == 0)
            EXPECT_EQ(png->size(), storedSize(c.image)) << c.name << ": not stored";
        else
            EXPECT_LE(png->size(), c.maxBytes) << c.name;
        // The bands do not depend on the threads: the same bytes.
        for (unsigned threads : {1u, 2u, 7u})
            EXPECT_EQ(encodePng(c.image, threads), png) << c.name << ", " << threads << " threads";
    }
}

TEST(PngEncoder, PngcheckFindsTheFilesValid)
{
    const QString pngcheck = QStandardPaths::findExecutable("pngcheck");
    if (pngcheck.isEmpty())
        GTEST_SKIP() << "pngcheck is not installed (Debian package pngcheck)";
    const QString dir = testsupport::makeTempDir();
    for (const Case& c : cases()) {
        const QString path = dir + "/frame.png";
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(encodePng(c.image).value_or(QByteArray()));
        file.close();
        const auto run = testsupport::runProgram(pngcheck, {"-q", path}, dir);
        EXPECT_EQ(run.exitCode, 0) << c.name << ": " << run.out.constData() << run.err.constData();
    }
}

TEST(PngEncoder, NoFileOfANullImage)
{
    EXPECT_EQ(encodePng(QImage()), std::nullopt);
}

} // namespace
