#include "render/maprowreader.h"

#include "render/bmprowreader.h"
#include "render/jpegrowreader.h"
#include "render/pngrowreader.h"
#include "render/wholeimagereader.h"

#include <QFile>

namespace {
constexpr int kSignatureBytes = 8;
const char kJpegSignature[] = "\xFF\xD8\xFF";
const char kPngSignature[] = "\x89PNG\r\n\x1A\n";
}

// The streaming readers by the file's first bytes; a file one of them
// refuses (CMYK, interlaced, ...) is still read whole where it fits.
std::unique_ptr<MapRowReader> MapRowReader::open(const QString& path, qint64 maxWholeBytes, QByteArray* error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = file.errorString().toLocal8Bit();
        return nullptr;
    }
    const QByteArray head = file.read(kSignatureBytes);
    file.close();
    QByteArray refused;
    if (head.startsWith(kJpegSignature)) {
        if (std::unique_ptr<MapRowReader> jpeg = JpegRowReader::open(path, &refused))
            return jpeg;
    } else if (head.startsWith(QByteArray(kPngSignature, kSignatureBytes))) {
        if (std::unique_ptr<MapRowReader> png = PngRowReader::open(path, &refused))
            return png;
    } else if (std::unique_ptr<MapRowReader> bmp = BmpRowReader::open(path)) {
        return bmp;
    }
    std::unique_ptr<MapRowReader> whole = WholeImageReader::open(path, maxWholeBytes, error);
    if (!whole && !refused.isEmpty())
        *error = refused + "; " + *error;
    return whole;
}
