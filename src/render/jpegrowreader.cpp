#include "render/jpegrowreader.h"

#include <QFile>

#include <cerrno>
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

// A file that ends early is filled with grey by libjpeg, with a warning;
// here it is an error, so that no pyramid of a cut file is kept.
void JpegRowReader::onMessage(j_common_ptr info, int level)
{
    auto* errors = reinterpret_cast<Errors*>(info->err);
    if (level == kWarning && info->err->msg_code == JWRN_JPEG_EOF)
        errors->endedEarly = true;
}

std::unique_ptr<JpegRowReader> JpegRowReader::open(const QString& path, QByteArray* error)
{
    std::FILE* file = std::fopen(QFile::encodeName(path).constData(), "rb");
    if (!file) {
        *error = std::strerror(errno);
        return nullptr;
    }
    std::unique_ptr<JpegRowReader> reader(new JpegRowReader);
    if (!reader->start(file, error))
        return nullptr;
    return reader;
}

bool JpegRowReader::start(std::FILE* f, QByteArray* error)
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
    if (info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK) {
        *error = "JPEG: CMYK is not read in parts";
        return false;
    }
    // As Qt's reader decodes: the accurate integer transform, smooth
    // upsampling of the chroma.
    info.out_color_space = JCS_EXT_BGRA;
    info.dct_method = JDCT_ISLOW;
    info.do_fancy_upsampling = TRUE;
    jpeg_start_decompress(&info);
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
        if (errors.endedEarly) {
            failure = "the file ends early";
            return false;
        }
    }
    return true;
}
