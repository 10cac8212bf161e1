// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef VANDRI_MAPS_BMPROWREADER_H
#define VANDRI_MAPS_BMPROWREADER_H

#include "codec/bmpdecoder.h"
#include "maps/maprowreader.h"

#include <QFile>

#include <memory>
#include <vector>

/// An uncompressed 24-bit BMP map (the files BmpDecoder takes) read a band
/// of rows at a time, bottom-up files included. A file that lacks rows is
/// cut short: an error, so that no pyramid of it is kept.
class BmpRowReader : public MapRowReader
{
public:
    /// The reader of the file at `path` when it is such a BMP; else null.
    static std::unique_ptr<BmpRowReader> open(const QString& path);
    bool readRows(QRgb* rows, qsizetype stride, int count) override;

private:
    BmpRowReader(const QString& path, const BmpDecoder::Layout& layout);
    QFile file;
    BmpDecoder::Layout layout;
    int nextRow = 0;
    std::vector<uchar> band;
};

#endif
