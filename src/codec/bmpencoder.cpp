// SPDX-License-Identifier: GPL-2.0-or-later
#include "codec/bmpencoder.h"

#include "common/availablecores.h"
#include "common/helperthreads.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <new>

namespace {

// Builds a whole BMP file in one byte array, converting the rows in parallel. encodeBmp() checks
// format and size, allocates the array, writes the header and then lets threads draw band numbers
// from a shared atomic counter. Each band covers its own range of file rows, so convertRow()
// writes without locks.
constexpr int kBytesPerPixel = 3;   // 8-bit blue, green, red
constexpr qsizetype kFileHeaderBytes = 14;
constexpr qsizetype kInfoHeaderBytes = 40;
constexpr qsizetype kHeaderBytes = kFileHeaderBytes + kInfoHeaderBytes;
constexpr quint16 kPlanes = 1;
constexpr quint16 kBitsPerPixel = 24;
constexpr quint32 kUncompressed = 0;
constexpr int kDefaultDotsPerMeter = 2834;   // 72 dpi
constexpr qsizetype kMaxFileBytes = 0xffffffffLL;

/// Bytes of one row in the file: whole pixels, padded to four bytes.
qsizetype fileRowBytes(int width)
{
    // 3 pixels are 9 bytes, (9 + 3) / 4 * 4 = 12.
    return (static_cast<qsizetype>(width) * kBytesPerPixel + 3) / 4 * 4;
}

// Takes the pointer by reference and moves it on, so the calls in writeHeader() must follow the
// order of the fields in the file.
void put16(char*& out, quint16 value)
{
    out[0] = static_cast<char>(value);
    out[1] = static_cast<char>(value >> 8);
    out += 2;
}

// Lowest byte first: 2834 (0x0B12) is written as 12 0B 00 00.
void put32(char*& out, quint32 value)
{
    for (int i = 0; i < 4; ++i)
        out[i] = static_cast<char>(value >> (8 * i));
    out += 4;
}

/// The file header and the info header (BITMAPINFOHEADER), little-endian.
void writeHeader(const QImage& image, qsizetype rowBytes, char* out)
{
    // Fits 32 bits, as does the file size below, because encodeBmp() has refused larger files
    // before this call.
    const auto pixelBytes = static_cast<quint32>(rowBytes * image.height());
    const int xDpm = image.dotsPerMeterX() ? image.dotsPerMeterX() : kDefaultDotsPerMeter;
    const int yDpm = image.dotsPerMeterY() ? image.dotsPerMeterY() : kDefaultDotsPerMeter;
    *out++ = 'B';
    *out++ = 'M';
    put32(out, static_cast<quint32>(kHeaderBytes) + pixelBytes);
    put32(out, 0);   // two reserved words
    put32(out, static_cast<quint32>(kHeaderBytes));
    put32(out, static_cast<quint32>(kInfoHeaderBytes));
    put32(out, static_cast<quint32>(image.width()));
    put32(out, static_cast<quint32>(image.height()));   // positive: bottom row first
    put16(out, kPlanes);
    put16(out, kBitsPerPixel);
    put32(out, kUncompressed);
    put32(out, pixelBytes);
    put32(out, static_cast<quint32>(xDpm));
    put32(out, static_cast<quint32>(yDpm));
    put32(out, 0);   // colours used: no palette
    put32(out, 0);   // important colours
}

/// Row y of the image as the file stores it, padding included.
void convertRow(const QImage& image, int y, char* out, qsizetype rowBytes)
{
    const auto* from = reinterpret_cast<const QRgb*>(image.constScanLine(y));
    auto* to = reinterpret_cast<unsigned char*>(out);
    const int width = image.width();
    for (int x = 0; x < width; ++x) {
        const QRgb p = from[x];
        to[0] = static_cast<unsigned char>(qBlue(p));
        to[1] = static_cast<unsigned char>(qGreen(p));
        to[2] = static_cast<unsigned char>(qRed(p));
        to += kBytesPerPixel;
    }
    // Clears the 0 to 3 padding bytes, which would otherwise keep whatever the uninitialised array
    // held.
    std::memset(to, 0, static_cast<size_t>(rowBytes - static_cast<qsizetype>(width) * kBytesPerPixel));
}

} // namespace

std::optional<QByteArray> encodeBmp(const QImage& image, unsigned threads)
{
    if (image.isNull() || (image.format() != QImage::Format_RGB32 && image.format() != QImage::Format_ARGB32))
        return std::nullopt;
    const qsizetype rowBytes = fileRowBytes(image.width());
    const int height = image.height();
    // Dividing the limit avoids a product that could overflow. A non-null image has at least one
    // row, so the divisor is not zero.
    if (rowBytes > (kMaxFileBytes - kHeaderBytes) / height)
        return std::nullopt;
    try {
        // Can stay uninitialised since writeHeader() fills all 54 header bytes and convertRow()
        // each row with its padding.
        QByteArray file(kHeaderBytes + rowBytes * height, Qt::Uninitialized);
        char* const rows = file.data() + kHeaderBytes;
        writeHeader(image, rowBytes, file.data());
        // Rows of 3000 bytes give 524288 / 3000 = 174 a band, so 1000 rows make 6 bands, the last
        // of 130 rows. A row longer than a band gives 0, raised to 1.
        const int rowsPerBand = static_cast<int>(std::clamp<qsizetype>(kBmpBandBytes / rowBytes, 1, height));
        const int bands = (height + rowsPerBand - 1) / rowsPerBand;
        std::atomic<int> next{0};
        const auto convertBands = [&] {
            // The atomic increment gives each band to one thread; a faster thread simply takes
            // more of them.
            for (int band = next++; band < bands; band = next++) {
                const int first = band * rowsPerBand;
                // k counts rows in the file, from the bottom of the image: k = 0 is image row
                // height - 1.
                for (int k = first; k < std::min(height, first + rowsPerBand); ++k)
                    convertRow(image, height - 1 - k, rows + rowBytes * k, rowBytes);
            }
        };
        const auto cores = static_cast<unsigned>(availableCores());
        // More threads than bands would find nothing to do. The lambda refers to local variables,
        // so the work must be over before this function returns.
        runOnThreads(std::min<unsigned>(threads == 0 ? cores : threads, static_cast<unsigned>(bands)), convertBands);
        return file;
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
}
