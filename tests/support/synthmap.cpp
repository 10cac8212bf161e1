// SPDX-License-Identifier: GPL-2.0-or-later
#include "support/synthmap.h"

#include <QFile>
#include <QStandardPaths>

#include <cstdio>
#include <string>
#include <vector>

namespace synthmap {

namespace {
constexpr int kChannels = 3;
constexpr int kDotSpacing = 37;     // pixels between the night map's lights
constexpr int kDotPhase = 11;
constexpr int kDarkSky = 12;
constexpr int kChannel = 255;
}

QRgb dayPattern(int x, int y)
{
    const int stripes = ((x / 3) ^ (y / 5)) & 1;
    return qRgb((x >> 4) & kChannel, (y >> 3) & kChannel,
                ((((x >> 2) * (y >> 2)) >> 6) & 0x7F) + stripes * 0x80);
}

QRgb nightPattern(int x, int y)
{
    const bool lit = x % kDotSpacing < 2 && (y + x / kDotSpacing * kDotPhase) % kDotSpacing < 2;
    return lit ? qRgb(kChannel, 230, 150) : qRgb(kDarkSky, kDarkSky, kDarkSky + (x >> 9 & 7));
}

QImage image(int w, int h, const Pattern& pattern)
{
    QImage out(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y) {
        QRgb* line = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < w; ++x)
            line[x] = pattern(x, y);
    }
    return out;
}

bool overwrite(const QString& path, qint64 offset, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::ReadWrite) && file.seek(offset >= 0 ? offset : file.size() + offset)
           && file.write(bytes) == bytes.size();
}

namespace {
quint32 bigEndian32(const QByteArray& data, qint64 at)
{
    const auto byte = [&](qint64 i) { return static_cast<quint32>(static_cast<uchar>(data[i])); };
    return byte(at) << 24 | byte(at + 1) << 16 | byte(at + 2) << 8 | byte(at + 3);
}
QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
constexpr qint64 kPngSignatureBytes = 8;
constexpr qint64 kChunkHeadBytes = 8;    // length and type
constexpr qint64 kChunkCrcBytes = 4;
} // namespace

bool breakPngChunkChecksum(const QString& path, const char* type)
{
    const QByteArray data = readAll(path);
    for (qint64 at = kPngSignatureBytes; at + kChunkHeadBytes <= data.size();) {
        const qint64 length = bigEndian32(data, at);
        const qint64 crcAt = at + kChunkHeadBytes + length;
        if (crcAt + kChunkCrcBytes > data.size())
            return false;
        if (data.mid(at + 4, 4) == type)
            return overwrite(path, crcAt, QByteArray(1, static_cast<char>(data[crcAt] ^ 0x5A)));
        at = crcAt + kChunkCrcBytes;
    }
    return false;
}

// A frame header: FF C0 ... FF CF but for DHT (C4), JPG (C8) and DAC (CC);
// height and width follow the segment length and the precision.
bool setJpegHeaderSize(const QString& path, int w, int h)
{
    const QByteArray data = readAll(path);
    for (qint64 at = 2; at + 9 <= data.size();) {
        if (static_cast<uchar>(data[at]) != 0xFF)
            return false;
        const uchar marker = static_cast<uchar>(data[at + 1]);
        if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC) {
            const char size[4] = {static_cast<char>(h >> 8), static_cast<char>(h & 0xFF), static_cast<char>(w >> 8),
                                  static_cast<char>(w & 0xFF)};
            return overwrite(path, at + 5, QByteArray(size, 4));
        }
        at += 2 + ((static_cast<uchar>(data[at + 2]) << 8) | static_cast<uchar>(data[at + 3]));
    }
    return false;
}

bool haveCjpeg()
{
    return !QStandardPaths::findExecutable(QStringLiteral("cjpeg")).isEmpty();
}

bool writeJpeg(const QString& path, int w, int h, const Pattern& pattern, int quality)
{
    if (!haveCjpeg())
        return false;
    const std::string command = "cjpeg -quality " + std::to_string(quality) + " -outfile '"
                                + QFile::encodeName(path).toStdString() + "'";
    FILE* cjpeg = popen(command.c_str(), "w");
    if (!cjpeg)
        return false;
    std::fprintf(cjpeg, "P6\n%d %d\n255\n", w, h);
    std::vector<unsigned char> row(static_cast<std::size_t>(w) * kChannels);
    bool written = true;
    for (int y = 0; y < h && written; ++y) {
        for (int x = 0; x < w; ++x) {
            const QRgb p = pattern(x, y);
            row[static_cast<std::size_t>(x) * kChannels] = static_cast<unsigned char>(qRed(p));
            row[static_cast<std::size_t>(x) * kChannels + 1] = static_cast<unsigned char>(qGreen(p));
            row[static_cast<std::size_t>(x) * kChannels + 2] = static_cast<unsigned char>(qBlue(p));
        }
        written = std::fwrite(row.data(), 1, row.size(), cjpeg) == row.size();
    }
    return pclose(cjpeg) == 0 && written;
}

} // namespace synthmap
