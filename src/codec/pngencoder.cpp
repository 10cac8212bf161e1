// SPDX-License-Identifier: GPL-2.0-or-later
#include "codec/pngencoder.h"

#include "common/availablecores.h"
#include "codec/banddeflater.h"
#include "common/helperthreads.h"

#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace {

constexpr int kBytesPerPixel = 3;         // 8-bit red, green, blue
constexpr unsigned char kSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
constexpr unsigned char kBitDepth = 8;
constexpr unsigned char kColourTypeRgb = 2;
constexpr qsizetype kHeaderBytes = 13;
constexpr unsigned char kFilterUp = 2;
// upRow() may write this many bytes past a row.
constexpr qsizetype kFilterOverrun = 8;
// CMF: deflate with a 32 KiB window; FLG: the fastest level, its check bits.
constexpr unsigned char kZlibHeader[] = {0x78, 0x01};
constexpr qsizetype kChunkHeadBytes = 8;     // length, type
constexpr qsizetype kCrcBytes = 4;
constexpr qsizetype kChunkFrameBytes = kChunkHeadBytes + kCrcBytes;

void appendBigEndian(QByteArray& out, quint32 value)
{
    const char bytes[] = {static_cast<char>(value >> 24), static_cast<char>(value >> 16),
                          static_cast<char>(value >> 8), static_cast<char>(value)};
    out.append(bytes, sizeof bytes);
}

void writeBigEndian(char* out, quint32 value)
{
    out[0] = static_cast<char>(value >> 24);
    out[1] = static_cast<char>(value >> 16);
    out[2] = static_cast<char>(value >> 8);
    out[3] = static_cast<char>(value);
}

quint32 crcOf(const char* data, qsizetype size)
{
    return static_cast<quint32>(crc32_z(0, reinterpret_cast<const Bytef*>(data), static_cast<z_size_t>(size)));
}

/// A whole chunk: length, type, data, CRC over type and data.
void appendChunk(QByteArray& png, const char* type, const QByteArray& data)
{
    appendBigEndian(png, static_cast<quint32>(data.size()));
    const qsizetype start = png.size();
    png.append(type, 4);
    png.append(data);
    appendBigEndian(png, crcOf(png.constData() + start, png.size() - start));
}

QByteArray headerData(const QSize& size)
{
    QByteArray ihdr;
    ihdr.reserve(kHeaderBytes);
    appendBigEndian(ihdr, static_cast<quint32>(size.width()));
    appendBigEndian(ihdr, static_cast<quint32>(size.height()));
    ihdr.append(static_cast<char>(kBitDepth));
    ihdr.append(static_cast<char>(kColourTypeRgb));
    ihdr.append(3, '\0');   // deflate, adaptive filtering, no interlace
    return ihdr;
}

/// One band of rows and, once encoded, its IDAT chunk.
struct Band {
    int firstRow = 0;
    int endRow = 0;
    bool first = false;         // carries the zlib header
    bool last = false;          // ends the deflate stream
    QByteArray chunk;           // the whole IDAT chunk, CRC included
    quint32 adler = 1;          // adler32 of the band's filtered bytes
    qsizetype filteredBytes = 0;
    bool ok = false;
};

#ifdef __SSE2__
constexpr int kPixelsPerVector = 4;
// storeRgb() writes this many bytes past the 12 of its 4 pixels.
constexpr qsizetype kStoreOverrun = 2;
static_assert(kStoreOverrun <= kFilterOverrun);

/// Red, green and blue of 4 pixels (0xAARRGGBB) as 12 bytes, and 2 more.
void storeRgb(__m128i pixels, unsigned char* out)
{
    constexpr int kSwapWords = 0xb1;   // the two 16-bit halves of each pixel
    const __m128i swapped = _mm_shufflehi_epi16(_mm_shufflelo_epi16(pixels, kSwapWords), kSwapWords);
    // Each pixel's bytes R, G, B, 0 (swapped has R, A, B, G).
    const __m128i rgb = _mm_or_si128(_mm_and_si128(swapped, _mm_set1_epi32(0x00ff00ff)),
                                     _mm_and_si128(pixels, _mm_set1_epi32(0x0000ff00)));
    // Two pixels in each half: 6 bytes.
    const __m128i halves = _mm_or_si128(_mm_and_si128(rgb, _mm_set1_epi64x(0xffffff)),
                                        _mm_and_si128(_mm_srli_epi64(rgb, 8), _mm_set1_epi64x(0xffffff000000)));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out), halves);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + 2 * kBytesPerPixel), _mm_srli_si128(halves, 8));
}
#endif

/// A row of RGB32 or ARGB32 pixels as PNG's Up filter makes it: the red,
/// green and blue bytes of each pixel less those of the pixel `above`
/// (3 bytes a pixel, `width` pixels); may write up to kFilterOverrun bytes
/// past them.
void upRow(const QRgb* row, const QRgb* above, int width, unsigned char* out)
{
    int x = 0;
#ifdef __SSE2__
    const auto load = [](const QRgb* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); };
    for (; x + kPixelsPerVector <= width; x += kPixelsPerVector)
        storeRgb(_mm_sub_epi8(load(row + x), load(above + x)), out + kBytesPerPixel * x);
#endif
    constexpr int kChannelShifts[kBytesPerPixel] = {16, 8, 0};   // red, green, blue
    for (out += kBytesPerPixel * x; x < width; ++x)
        for (const int shift : kChannelShifts)
            *out++ = static_cast<unsigned char>((row[x] >> shift) - (above[x] >> shift));
}

/// adler32 of `size` bytes, as zlib's adler32_z() gives it.
quint32 adler32Of(const unsigned char* data, qsizetype size)
{
#ifdef __SSE2__
    constexpr quint64 kModulus = 65521;
    constexpr qsizetype kVector = 16;
    // The partial sums of this many vectors stay within 32 bits.
    constexpr qsizetype kVectorsPerSum = 1024;
    const __m128i zero = _mm_setzero_si128();
    const __m128i firstWeights = _mm_setr_epi16(16, 15, 14, 13, 12, 11, 10, 9);
    const __m128i lastWeights = _mm_setr_epi16(8, 7, 6, 5, 4, 3, 2, 1);
    const auto total = [](__m128i lanes) {
        alignas(16) quint32 words[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(words), lanes);
        return quint64{words[0]} + words[1] + words[2] + words[3];
    };
    quint64 sum = 1, weighted = 0;   // adler32's two sums
    while (size >= kVector) {
        const qsizetype vectors = std::min(size / kVector, kVectorsPerSum);
        __m128i sums = zero, sumsBefore = zero, weightedSums = zero;
        for (qsizetype v = 0; v < vectors; ++v, data += kVector) {
            const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data));
            sumsBefore = _mm_add_epi32(sumsBefore, sums);
            sums = _mm_add_epi32(sums, _mm_sad_epu8(bytes, zero));
            weightedSums = _mm_add_epi32(weightedSums, _mm_madd_epi16(_mm_unpacklo_epi8(bytes, zero), firstWeights));
            weightedSums = _mm_add_epi32(weightedSums, _mm_madd_epi16(_mm_unpackhi_epi8(bytes, zero), lastWeights));
        }
        weighted += static_cast<quint64>(kVector * vectors) * sum + kVector * total(sumsBefore) + total(weightedSums);
        sum += total(sums);
        sum %= kModulus;
        weighted %= kModulus;
        size -= vectors * kVector;
    }
    for (qsizetype k = 0; k < size; ++k) {
        sum += data[k];
        weighted += sum;
    }
    return static_cast<quint32>((weighted % kModulus) << 16 | (sum % kModulus));
#else
    return static_cast<quint32>(adler32_z(1, data, static_cast<z_size_t>(size)));
#endif
}

/// What one thread needs for its bands: the filtered rows of one band, the
/// compressed band and a row of zeros above the first row.
class BandWorker
{
public:
    explicit BandWorker(const QImage& image)
        : image(image), rowBytes(static_cast<qsizetype>(image.width()) * kBytesPerPixel),
          zeroRow(static_cast<size_t>(image.width()), 0)
    {
    }

    void encode(Band& band)
    {
        filter(band);
        compress(band);
        band.ok = true;
    }

private:
    void filter(Band& band)
    {
        const qsizetype lineBytes = 1 + rowBytes;
        band.filteredBytes = lineBytes * (band.endRow - band.firstRow);
        filtered.resize(static_cast<size_t>(band.filteredBytes + kFilterOverrun));
        for (int y = band.firstRow; y < band.endRow; ++y) {
            unsigned char* line = filtered.data() + lineBytes * (y - band.firstRow);
            line[0] = kFilterUp;
            upRow(rowOf(y), y > 0 ? rowOf(y - 1) : zeroRow.data(), image.width(), line + 1);
        }
        band.adler = adler32Of(filtered.data(), band.filteredBytes);
    }

    const QRgb* rowOf(int y) const { return reinterpret_cast<const QRgb*>(image.constScanLine(y)); }

    /// The band's IDAT chunk.
    void compress(Band& band)
    {
        const auto bytes = static_cast<size_t>(band.filteredBytes);
        if (deflatedRoom < BandDeflater::bound(bytes)) {
            deflatedRoom = BandDeflater::bound(bytes);
            deflated.reset(new unsigned char[deflatedRoom]);
        }
        const auto deflatedBytes = static_cast<qsizetype>(deflater.compress(filtered.data(), bytes, band.last, deflated.get()));
        const qsizetype header = band.first ? static_cast<qsizetype>(sizeof kZlibHeader) : 0;
        const qsizetype dataBytes = header + deflatedBytes;
        QByteArray& chunk = band.chunk;
        chunk.resize(kChunkHeadBytes + dataBytes + kCrcBytes);
        writeBigEndian(chunk.data(), static_cast<quint32>(dataBytes));
        std::memcpy(chunk.data() + 4, "IDAT", 4);
        std::memcpy(chunk.data() + kChunkHeadBytes, kZlibHeader, static_cast<size_t>(header));
        std::memcpy(chunk.data() + kChunkHeadBytes + header, deflated.get(), static_cast<size_t>(deflatedBytes));
        writeBigEndian(chunk.data() + kChunkHeadBytes + dataBytes, crcOf(chunk.constData() + 4, 4 + dataBytes));
    }

    const QImage& image;
    const qsizetype rowBytes;
    const std::vector<QRgb> zeroRow;
    std::vector<unsigned char> filtered;
    std::unique_ptr<unsigned char[]> deflated;   // not cleared: most of it is never written
    size_t deflatedRoom = 0;
    BandDeflater deflater;
};

/// The bands of `height` rows of `lineBytes` each (filter byte included).
std::vector<Band> splitIntoBands(int height, qsizetype lineBytes)
{
    const int rowsPerBand = static_cast<int>(std::clamp<qsizetype>(kPngBandBytes / lineBytes, 1, height));
    std::vector<Band> bands;
    for (int y = 0; y < height; y += rowsPerBand) {
        Band band;
        band.firstRow = y;
        band.endRow = std::min(height, y + rowsPerBand);
        bands.push_back(band);
    }
    bands.front().first = true;
    bands.back().last = true;
    return bands;
}

/// Encodes bands, taking the next one not taken, until none is left. A band
/// that fails (memory) stays not ok.
void encodeBands(const QImage& image, std::vector<Band>& bands, std::atomic<size_t>& next)
{
    try {
        BandWorker worker(image);
        for (size_t k = next++; k < bands.size(); k = next++)
            worker.encode(bands[k]);
    } catch (const std::bad_alloc&) {
        next = bands.size();
    }
}

void encodeInParallel(const QImage& image, std::vector<Band>& bands, unsigned threads)
{
    std::atomic<size_t> next{0};
    runOnThreads(threads, [&] { encodeBands(image, bands, next); });
}

unsigned threadsFor(unsigned wanted, size_t bands)
{
    const auto cores = static_cast<unsigned>(availableCores());
    return static_cast<unsigned>(std::min<size_t>(wanted == 0 ? cores : wanted, bands));
}

} // namespace

std::optional<QByteArray> encodePng(const QImage& image, unsigned threads)
{
    if (image.isNull())
        return std::nullopt;
    const bool direct = image.format() == QImage::Format_RGB32 || image.format() == QImage::Format_ARGB32;
    const QImage pixels = direct ? image : image.convertToFormat(QImage::Format_RGB32);
    const qsizetype rowBytes = static_cast<qsizetype>(pixels.width()) * kBytesPerPixel;
    if (pixels.isNull() || 1 + rowBytes > static_cast<qsizetype>(UINT_MAX))
        return std::nullopt;
    try {
        std::vector<Band> bands = splitIntoBands(pixels.height(), 1 + rowBytes);
        encodeInParallel(pixels, bands, threadsFor(threads, bands.size()));
        uLong adler = bands.front().adler;   // of the whole stream
        qsizetype size = 0;
        for (size_t k = 0; k < bands.size(); ++k) {
            if (!bands[k].ok)
                return std::nullopt;
            if (k > 0)
                adler = adler32_combine(adler, bands[k].adler, static_cast<z_off_t>(bands[k].filteredBytes));
            size += bands[k].chunk.size();
        }
        QByteArray png;
        png.reserve(static_cast<qsizetype>(sizeof kSignature) + 3 * kChunkFrameBytes + kHeaderBytes + size + 4);
        png.append(reinterpret_cast<const char*>(kSignature), sizeof kSignature);
        appendChunk(png, "IHDR", headerData(pixels.size()));
        for (const Band& band : bands)
            png.append(band.chunk);
        QByteArray trailer;
        appendBigEndian(trailer, static_cast<quint32>(adler));
        appendChunk(png, "IDAT", trailer);   // the zlib stream's adler32
        appendChunk(png, "IEND", QByteArray());
        return png;
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
}
