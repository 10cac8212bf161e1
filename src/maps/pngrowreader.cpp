// SPDX-License-Identifier: GPL-2.0-or-later
#include "maps/pngrowreader.h"

#include <QFile>

#include <cerrno>
#include <csetjmp>
#include <cstring>

namespace {
// Decodes a PNG with libpng into four-byte pixels, strictly forward. open() makes the object,
// start() reads the header, sets up the conversions and records the size, and readRows() goes on
// from nextRow. A libpng error jumps back to the setjmp of the running call, with its text left in
// `message`. The object owns the file and the libpng structs, so its destructor also cleans up
// after a start() that failed halfway.
constexpr int kBytesPerPixel = 4;
constexpr png_uint_32 kMaxSide = 1u << 20;   // pixels; libpng's own default limit is lower
constexpr png_byte kOpaque = 0xFF;
}

// libpng's errors must not return: the message is kept and libpng jumps to
// the setjmp of the call that failed (only plain data in between).
void PngRowReader::onError(png_structp png, png_const_charp text)
{
    auto* self = static_cast<PngRowReader*>(png_get_error_ptr(png));
    std::snprintf(self->message, sizeof self->message, "PNG: %s", text);
    png_longjmp(png, 1);
}

void PngRowReader::onWarning(png_structp png, png_const_charp text)
{
    auto* self = static_cast<PngRowReader*>(png_get_error_ptr(png));
    // Warnings before the first row are ignored; after it the first one is kept, and later
    // warnings do not overwrite its text.
    if (!self->readingRows || self->warned)
        return;
    self->warned = true;
    std::snprintf(self->message, sizeof self->message, "PNG: %s", text);
}

std::unique_ptr<PngRowReader> PngRowReader::open(const QString& path, QByteArray* error, bool* corrupt)
{
    std::FILE* file = std::fopen(QFile::encodeName(path).constData(), "rb");
    if (!file) {
        *error = std::strerror(errno);
        return nullptr;
    }
    std::unique_ptr<PngRowReader> reader(new PngRowReader);
    reader->file = file;
    if (!reader->start(file, error, corrupt))
        return nullptr;
    return reader;
}

bool PngRowReader::start(std::FILE* f, QByteArray* error, bool* corrupt)
{
    png = png_create_read_struct(PNG_LIBPNG_VER_STRING, this, onError, onWarning);
    if (png)
        info = png_create_info_struct(png);
    // Also catches a null `png`, since `info` then stays null.
    if (!info) {
        *error = "PNG: out of memory";
        return false;
    }
    // Only a message containing "CRC" sets *corrupt, which keeps MapRowReader::open from trying
    // the whole-image reader; other errors leave that try open.
    if (setjmp(png_jmpbuf(png))) {
        *error = message;
        *corrupt = std::strstr(message, "CRC") != nullptr;
        return false;
    }
    png_set_user_limits(png, kMaxSide, kMaxSide);
    // By default libpng only warns about a bad checksum in an ancillary chunk and drops the chunk;
    // here it is an error.
    png_set_crc_action(png, PNG_CRC_DEFAULT, PNG_CRC_ERROR_QUIT);
    png_init_io(png, f);
    png_read_info(png, info);
    if (png_get_interlace_type(png, info) != PNG_INTERLACE_NONE) {
        *error = "PNG: interlaced files are not read in parts";
        return false;
    }
    const png_byte colour = png_get_color_type(png, info);
    png_set_expand(png);
    png_set_scale_16(png);
    if (colour == PNG_COLOR_TYPE_GRAY || colour == PNG_COLOR_TYPE_GRAY_ALPHA)
        png_set_gray_to_rgb(png);
    // Blue first and alpha last in memory is what a little-endian machine reads as a 0xAARRGGBB
    // word.
    png_set_bgr(png);
    png_set_filler(png, kOpaque, PNG_FILLER_AFTER);   // only where there is no alpha
    png_read_update_info(png, info);
    // png_read_row writes this many bytes per row, so a row 1000 pixels wide must come to exactly
    // 4000 to fit the caller's words.
    if (png_get_rowbytes(png, info) != static_cast<png_size_t>(png_get_image_width(png, info)) * kBytesPerPixel) {
        *error = "PNG: an unusual pixel format";
        return false;
    }
    imageSize = QSize(static_cast<int>(png_get_image_width(png, info)), static_cast<int>(png_get_image_height(png, info)));
    return true;
}

PngRowReader::~PngRowReader()
{
    if (png)
        png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
    if (file)
        std::fclose(file);
}

bool PngRowReader::readRows(QRgb* rows, qsizetype stride, int count)
{
    if (count > imageSize.height() - nextRow) {
        failure = "read past the last row";
        return false;
    }
    // Set again in every call, because the jump target from start() died when that function
    // returned.
    if (setjmp(png_jmpbuf(png))) {
        failure = message;
        return false;
    }
    readingRows = true;
    for (int r = 0; r < count && !warned; ++r, ++nextRow)
        png_read_row(png, reinterpret_cast<png_bytep>(rows + r * stride), nullptr);
    // The end of the image data, its checksums and the chunks after it.
    if (nextRow == imageSize.height() && !warned)
        png_read_end(png, nullptr);
    if (warned) {
        failure = message;
        return false;
    }
    return true;
}
