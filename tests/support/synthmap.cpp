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
