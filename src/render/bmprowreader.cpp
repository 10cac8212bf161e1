#include "render/bmprowreader.h"

#include <algorithm>

namespace {
constexpr QRgb kOpaqueBlack = 0xFF000000;
}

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
    band.assign(static_cast<std::size_t>(count * layout.strideBytes), 0);
    qint64 got = 0;
    if (file.seek(layout.pixelOffset + lowest * layout.strideBytes))
        got = std::max<qint64>(0, file.read(reinterpret_cast<char*>(band.data()), count * layout.strideBytes));
    const int storedRows = static_cast<int>(got / layout.strideBytes);
    for (int r = 0; r < count; ++r) {
        const int stored = layout.topDown ? r : count - 1 - r;
        QRgb* out = rows + r * stride;
        if (stored < storedRows)
            BmpDecoder::convertRow(band.data() + stored * layout.strideBytes, layout.width, out);
        else
            std::fill(out, out + layout.width, kOpaqueBlack);
    }
    nextRow += count;
    return true;
}
