// SPDX-License-Identifier: GPL-2.0-or-later
#include "maps/bmprowreader.h"


std::unique_ptr<BmpRowReader> BmpRowReader::open(const QString& path)
{
    QFile probe(path);
    if (!probe.open(QIODevice::ReadOnly))
        return nullptr;
    const std::optional<BmpDecoder::Layout> layout = BmpDecoder::layout(probe.read(BmpDecoder::headerBytes()));
    if (!layout)
        return nullptr;
    std::unique_ptr<BmpRowReader> reader(new BmpRowReader(path, *layout));
    if (!reader->file.open(QIODevice::ReadOnly))
        return nullptr;
    return reader;
}

BmpRowReader::BmpRowReader(const QString& path, const BmpDecoder::Layout& fileLayout)
    : file(path), layout(fileLayout)
{
    imageSize = QSize(layout.width, layout.height);
}

// The band's stored rows lie together in the file: one read, upside down
// for a bottom-up file.
bool BmpRowReader::readRows(QRgb* rows, qsizetype stride, int count)
{
    if (count > layout.height - nextRow) {
        failure = "read past the last row";
        return false;
    }
    const int lowest = layout.topDown ? nextRow : layout.height - nextRow - count;
    const qint64 bandBytes = static_cast<qint64>(count) * layout.strideBytes;
    band.resize(static_cast<std::size_t>(bandBytes));
    if (!file.seek(layout.pixelOffset + lowest * layout.strideBytes)
        || file.read(reinterpret_cast<char*>(band.data()), bandBytes) != bandBytes) {
        failure = "the file ends early";
        return false;
    }
    for (int r = 0; r < count; ++r) {
        const int stored = layout.topDown ? r : count - 1 - r;
        BmpDecoder::convertRow(band.data() + stored * layout.strideBytes, layout.width, rows + r * stride);
    }
    nextRow += count;
    return true;
}
