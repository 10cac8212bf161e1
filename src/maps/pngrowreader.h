// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef VANDRI_MAPS_PNGROWREADER_H
#define VANDRI_MAPS_PNGROWREADER_H

#include "maps/maprowreader.h"

#include <cstdio>
#include <memory>

#include <png.h>

/// A non-interlaced PNG map read by libpng a row at a time into 0xAARRGGBB
/// words: palettes and grey expanded, 16-bit channels scaled to 8.
class PngRowReader : public MapRowReader
{
public:
    /// The reader of the PNG file at `path`; null, and *error says why, when
    /// it is corrupt (then *corrupt is set) or interlaced (an interlaced file
    /// has no row order). A checksum error in any chunk, or a warning once
    /// the rows are read (data missing or left over), is corrupt data.
    static std::unique_ptr<PngRowReader> open(const QString& path, QByteArray* error, bool* corrupt);
    ~PngRowReader() override;
    bool readRows(QRgb* rows, qsizetype stride, int count) override;

private:
    PngRowReader() = default;
    bool start(std::FILE* file, QByteArray* error, bool* corrupt);
    static void onError(png_structp png, png_const_charp message);
    static void onWarning(png_structp png, png_const_charp message);

    png_structp png = nullptr;
    png_infop info = nullptr;
    std::FILE* file = nullptr;
    int nextRow = 0;
    bool readingRows = false;   // from the first row on, a warning is corrupt data
    bool warned = false;
    char message[256] = {};
};

#endif
