// SPDX-License-Identifier: GPL-2.0-or-later
#include "maps/maprowreader.h"

#include "maps/bmprowreader.h"
#include "maps/jpegrowreader.h"
#include "maps/pngrowreader.h"
#include "maps/wholeimagereader.h"

#include <QFile>

namespace {
// Chooses how a map is read from the file's leading bytes, not from its name. A JPEG or PNG
// signature selects that streaming reader, and anything else is tried as BMP. If the streaming
// reader declines, the whole-image reader gets a try, unless corrupt data was found.
constexpr int kSignatureBytes = 8;
const char kJpegSignature[] = "\xFF\xD8\xFF";
const char kPngSignature[] = "\x89PNG\r\n\x1A\n";
}

// The streaming readers by the file's first bytes; a file one of them
// refuses (CMYK, interlaced, ...) is still read whole where it fits.
MapRowReader::Opened MapRowReader::open(const QString& path, qint64 maxWholeBytes)
{
    Opened opened;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        opened.error = file.errorString().toLocal8Bit();
        return opened;
    }
    const QByteArray head = file.read(kSignatureBytes);
    file.close();
    QByteArray refused;
    if (head.startsWith(kJpegSignature))
        opened.reader = JpegRowReader::open(path, &refused, &opened.corrupt);
    else if (head.startsWith(QByteArray(kPngSignature, kSignatureBytes)))
        opened.reader = PngRowReader::open(path, &refused, &opened.corrupt);
    else
        opened.reader = BmpRowReader::open(path);
    if (opened.reader)
        return opened;
    if (opened.corrupt) {
        opened.error = refused;
        return opened;
    }
    opened.reader = WholeImageReader::open(path, maxWholeBytes, &opened.error);
    // Both reasons are kept: an interlaced PNG that also exceeds maxWholeBytes reports the two
    // joined by a semicolon. The BMP reader gives no reason, so its files show only the second.
    if (!opened.reader && !refused.isEmpty())
        opened.error = refused + "; " + opened.error;
    return opened;
}
