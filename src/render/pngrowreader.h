#ifndef VANDRI_RENDER_PNGROWREADER_H
#define VANDRI_RENDER_PNGROWREADER_H

#include "render/maprowreader.h"

#include <cstdio>
#include <memory>

#include <png.h>

/// A non-interlaced PNG map read by libpng a row at a time into 0xAARRGGBB
/// words: palettes and grey expanded, 16-bit channels scaled to 8.
class PngRowReader : public MapRowReader
{
public:
    /// The reader of the PNG file at `path`; null, and *error says why, when
    /// it is corrupt or interlaced (an interlaced file has no row order).
    static std::unique_ptr<PngRowReader> open(const QString& path, QByteArray* error);
    ~PngRowReader() override;
    bool readRows(QRgb* rows, qsizetype stride, int count) override;

private:
    PngRowReader() = default;
    bool start(std::FILE* file, QByteArray* error);
    static void onError(png_structp png, png_const_charp message);
    static void onWarning(png_structp png, png_const_charp message);

    png_structp png = nullptr;
    png_infop info = nullptr;
    std::FILE* file = nullptr;
    int nextRow = 0;
    char message[256] = {};
};

#endif
