#include "display/pngencoder.h"

#include "common/availablecores.h"

#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

namespace {

constexpr int kBytesPerPixel = 3;         // 8-bit red, green, blue
constexpr unsigned char kSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
constexpr unsigned char kBitDepth = 8;
constexpr unsigned char kColourTypeRgb = 2;
constexpr qsizetype kHeaderBytes = 13;
constexpr unsigned char kFilterPaeth = 4;
// CMF: deflate with a 32 KiB window; FLG: the fastest level, its check bits.
constexpr unsigned char kZlibHeader[] = {0x78, 0x01};
constexpr int kRawDeflateWindowBits = -15;   // negative: no zlib header or trailer of deflate's own
constexpr int kMemLevel = 8;
// A sync flush adds an empty stored block, which deflateBound leaves out.
constexpr qsizetype kFlushBytes = 16;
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
    uLong adler = 1;            // adler32 of the band's filtered bytes
    qsizetype filteredBytes = 0;
    bool ok = false;
};

/// Red, green, blue of a row of RGB32 or ARGB32 pixels.
void rgbRow(const QRgb* from, int width, unsigned char* to)
{
    for (int x = 0; x < width; ++x) {
        to[0] = static_cast<unsigned char>(qRed(from[x]));
        to[1] = static_cast<unsigned char>(qGreen(from[x]));
        to[2] = static_cast<unsigned char>(qBlue(from[x]));
        to += kBytesPerPixel;
    }
}

/// PNG's Paeth filter of `row` under `above` (n bytes each, with
/// kBytesPerPixel zero bytes before each, for the pixel left of the first),
/// written without branches so that the compiler vectorizes it.
void paethFilter(const unsigned char* row, const unsigned char* above, qsizetype n, unsigned char* out)
{
    for (qsizetype i = 0; i < n; ++i) {
        const int a = row[i - kBytesPerPixel];
        const int b = above[i];
        const int c = above[i - kBytesPerPixel];
        const int pa = std::abs(b - c);
        const int pb = std::abs(a - c);
        const int pc = std::abs(a + b - 2 * c);
        const int predicted = (pa <= pb && pa <= pc) ? a : (pb <= pc ? b : c);
        out[i] = static_cast<unsigned char>(row[i] - predicted);
    }
}

/// What one thread needs for its bands: two RGB rows (with a zero pixel in
/// front) and the filtered rows of one band.
class BandWorker
{
public:
    BandWorker(const QImage& image, qsizetype rowBytes)
        : image(image), rowBytes(rowBytes), above(kBytesPerPixel + rowBytes), row(kBytesPerPixel + rowBytes)
    {
    }

    void encode(Band& band)
    {
        filter(band);
        band.ok = compress(band);
    }

private:
    void filter(Band& band)
    {
        const qsizetype lineBytes = 1 + rowBytes;
        band.filteredBytes = lineBytes * (band.endRow - band.firstRow);
        filtered.resize(static_cast<size_t>(band.filteredBytes));
        std::fill(above.begin(), above.end(), 0);
        if (band.firstRow > 0)
            toRgb(band.firstRow - 1, above);
        for (int y = band.firstRow; y < band.endRow; ++y) {
            toRgb(y, row);
            unsigned char* line = filtered.data() + lineBytes * (y - band.firstRow);
            line[0] = kFilterPaeth;
            paethFilter(row.data() + kBytesPerPixel, above.data() + kBytesPerPixel, rowBytes, line + 1);
            std::swap(row, above);
        }
        band.adler = adler32_z(1, filtered.data(), filtered.size());
    }

    void toRgb(int y, std::vector<unsigned char>& to) const
    {
        rgbRow(reinterpret_cast<const QRgb*>(image.constScanLine(y)), image.width(), to.data() + kBytesPerPixel);
    }

    /// The band's IDAT chunk; a sync flush ends a band byte-aligned and
    /// open, so the next band's stream follows it as one stream. False when
    /// zlib fails.
    bool compress(Band& band) const
    {
        z_stream z{};
        if (deflateInit2(&z, Z_BEST_SPEED, Z_DEFLATED, kRawDeflateWindowBits, kMemLevel, Z_RLE) != Z_OK)
            return false;
        const qsizetype start = kChunkHeadBytes + (band.first ? static_cast<qsizetype>(sizeof kZlibHeader) : 0);
        QByteArray& chunk = band.chunk;
        chunk.resize(start + static_cast<qsizetype>(deflateBound(&z, filtered.size())) + kFlushBytes + kCrcBytes);
        std::memcpy(chunk.data() + 4, "IDAT", 4);
        if (band.first)
            std::memcpy(chunk.data() + kChunkHeadBytes, kZlibHeader, sizeof kZlibHeader);
        z.next_in = const_cast<Bytef*>(filtered.data());
        z.avail_in = static_cast<uInt>(filtered.size());
        const int flush = band.last ? Z_FINISH : Z_SYNC_FLUSH;
        int status = Z_OK;
        do {   // once, unless the bound was too small after all
            const auto room = [&] { return chunk.size() - start - kCrcBytes - static_cast<qsizetype>(z.total_out); };
            if (room() < kFlushBytes)
                chunk.resize(chunk.size() * 2);
            z.next_out = reinterpret_cast<Bytef*>(chunk.data() + start + z.total_out);
            z.avail_out = static_cast<uInt>(room());
            status = deflate(&z, flush);
        } while (status == Z_OK && (band.last || z.avail_out == 0));
        const qsizetype dataBytes = start - kChunkHeadBytes + static_cast<qsizetype>(z.total_out);
        deflateEnd(&z);
        if (status != (band.last ? Z_STREAM_END : Z_OK))
            return false;
        chunk.resize(kChunkHeadBytes + dataBytes + kCrcBytes);
        writeBigEndian(chunk.data(), static_cast<quint32>(dataBytes));
        writeBigEndian(chunk.data() + kChunkHeadBytes + dataBytes, crcOf(chunk.constData() + 4, 4 + dataBytes));
        return true;
    }

    const QImage& image;
    const qsizetype rowBytes;
    std::vector<unsigned char> above, row, filtered;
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
void encodeBands(const QImage& image, qsizetype rowBytes, std::vector<Band>& bands, std::atomic<size_t>& next)
{
    try {
        BandWorker worker(image, rowBytes);
        for (size_t k = next++; k < bands.size(); k = next++)
            worker.encode(bands[k]);
    } catch (const std::bad_alloc&) {
        next = bands.size();
    }
}

void encodeInParallel(const QImage& image, qsizetype rowBytes, std::vector<Band>& bands, unsigned threads)
{
    std::atomic<size_t> next{0};
    std::vector<std::thread> helpers;
    for (unsigned t = 1; t < threads; ++t) {
        try {
            helpers.emplace_back(encodeBands, std::cref(image), rowBytes, std::ref(bands), std::ref(next));
        } catch (const std::system_error&) {
            break;   // no more threads to be had: fewer do the work
        }
    }
    encodeBands(image, rowBytes, bands, next);
    for (std::thread& helper : helpers)
        helper.join();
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
        encodeInParallel(pixels, rowBytes, bands, threadsFor(threads, bands.size()));
        uLong adler = bands.front().adler;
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
