// SPDX-License-Identifier: GPL-2.0-or-later
#include "maps/jpegrowreader.h"

#include <QFile>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <jerror.h>

namespace {
constexpr int kWarning = -1;   // libjpeg's message level of a warning
}

// libjpeg reports a fatal error by calling error_exit, which must not
// return: it jumps back to the setjmp of the call that failed. Only plain
// data lives in the frames it jumps over.
void JpegRowReader::onError(j_common_ptr info)
{
    auto* errors = reinterpret_cast<Errors*>(info->err);
    info->err->format_message(info, errors->message);
    std::longjmp(errors->jump, 1);
}

// A warning is libjpeg's word for corrupt or missing data (a file that
// ends early is filled with grey, a damaged segment decoded as it comes);
// here the first one ends the reading, so that no pyramid of such a file
// is kept and no time goes into decoding the rest. Warnings about the
// file's metadata alone are no reason to refuse its pixels.
void JpegRowReader::onMessage(j_common_ptr info, int level)
{
    auto* errors = reinterpret_cast<Errors*>(info->err);
    if (level != kWarning || errors->corrupt)
        return;
    const int code = info->err->msg_code;
    if (code == JWRN_ADOBE_XFORM || code == JWRN_JFIF_MAJOR || code == JWRN_BOGUS_ICC)
        return;
    errors->corrupt = true;
    if (code == JWRN_JPEG_EOF)
        std::snprintf(errors->message, sizeof errors->message, "the file ends early");
    else {
        char text[JMSG_LENGTH_MAX];
        info->err->format_message(info, text);
        std::snprintf(errors->message, sizeof errors->message, "JPEG: %s", text);
    }
}

std::unique_ptr<JpegRowReader> JpegRowReader::open(const QString& path, QByteArray* error, bool* corrupt)
{
    std::FILE* file = std::fopen(QFile::encodeName(path).constData(), "rb");
    if (!file) {
        *error = std::strerror(errno);
        return nullptr;
    }
    std::unique_ptr<JpegRowReader> reader(new JpegRowReader);
    if (!reader->start(file, error, corrupt))
        return nullptr;
    return reader;
}

bool JpegRowReader::start(std::FILE* f, QByteArray* error, bool* corrupt)
{
    file = f;
    info.err = jpeg_std_error(&errors.manager);
    errors.manager.error_exit = onError;
    errors.manager.emit_message = onMessage;
    if (setjmp(errors.jump)) {
        *error = QByteArray("JPEG: ") + errors.message;
        return false;
    }
    jpeg_create_decompress(&info);
    created = true;
    info.mem->max_memory_to_use = kMaxDecoderBytes;
    jpeg_stdio_src(&info, file);
    jpeg_read_header(&info, TRUE);
    if (errors.corrupt) {
        *error = errors.message;
        *corrupt = true;
        return false;
    }
    if (info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK) {
        *error = "JPEG: CMYK is not read in parts";
        return false;
    }
    // As Qt's reader decodes: the accurate integer transform, smooth
    // upsampling of the chroma.
    info.out_color_space = JCS_EXT_BGRA;
    info.dct_method = JDCT_ISLOW;
    info.do_fancy_upsampling = TRUE;
    jpeg_start_decompress(&info);   // reads a progressive file whole
    if (errors.corrupt) {
        *error = errors.message;
        *corrupt = true;
        return false;
    }
    imageSize = QSize(static_cast<int>(info.output_width), static_cast<int>(info.output_height));
    return true;
}

JpegRowReader::~JpegRowReader()
{
    if (created)
        jpeg_destroy_decompress(&info);
    if (file)
        std::fclose(file);
}

bool JpegRowReader::readRows(QRgb* rows, qsizetype stride, int count)
{
    if (setjmp(errors.jump)) {
        failure = QByteArray("JPEG: ") + errors.message;
        return false;
    }
    if (count > static_cast<int>(info.output_height - info.output_scanline)) {
        failure = "read past the last row";
        return false;
    }
    for (int r = 0; r < count;) {
        JSAMPROW line = reinterpret_cast<JSAMPROW>(rows + r * stride);
        r += static_cast<int>(jpeg_read_scanlines(&info, &line, 1));
        if (errors.corrupt) {
            failure = errors.message;
            return false;
        }
    }
    return true;
}
