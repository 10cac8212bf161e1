// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef VANDRI_MAPS_JPEGROWREADER_H
#define VANDRI_MAPS_JPEGROWREADER_H

#include "maps/maprowreader.h"

#include <csetjmp>
#include <cstdio>
#include <memory>

#include <jpeglib.h>

/// A JPEG map read by libjpeg-turbo a scanline at a time, with the decoder
/// settings Qt's reader uses, straight into 0xAARRGGBB words. A baseline file
/// needs a few rows of memory; a progressive one its whole coefficient
/// buffer, which is refused above a limit. The first warning of corrupt or
/// missing data ends the reading with an error.
class JpegRowReader : public MapRowReader
{
public:
    /// The reader of the JPEG file at `path`; null, and *error says why, when
    /// it is no JPEG this reader takes (CMYK, too much memory, corrupt);
    /// *corrupt is set when its data are corrupt or missing.
    static std::unique_ptr<JpegRowReader> open(const QString& path, QByteArray* error, bool* corrupt);
    ~JpegRowReader() override;
    bool readRows(QRgb* rows, qsizetype stride, int count) override;

    /// At most this much memory for the decoder itself (a progressive file's
    /// coefficients).
    static constexpr long kMaxDecoderBytes = 160L * 1024 * 1024;

private:
    /// libjpeg's error handler: errors jump back to the call that failed.
    struct Errors {
        jpeg_error_mgr manager;
        std::jmp_buf jump;
        char message[JMSG_LENGTH_MAX + sizeof "JPEG: "];
        bool corrupt;   // a warning of corrupt or missing data came; message holds it
    };
    JpegRowReader() = default;
    bool start(std::FILE* file, QByteArray* error, bool* corrupt);
    static void onError(j_common_ptr info);
    static void onMessage(j_common_ptr info, int level);

    jpeg_decompress_struct info{};
    Errors errors{};
    std::FILE* file = nullptr;
    bool created = false;
};

#endif
