// SPDX-License-Identifier: GPL-2.0-or-later
#include "app/cloudimage.h"

#include "maps/mapimage.h"

#include <QBuffer>
#include <QImageReader>

CloudImage::Decoded CloudImage::decode(const QByteArray& body)
{
    QBuffer buffer;
    buffer.setData(body);
    if (!buffer.open(QIODevice::ReadOnly))
        return {QImage(), QStringLiteral("cannot read the body")};
    QImageReader reader(&buffer);
    reader.setDecideFormatFromContent(true);
    if (body.isEmpty() || !reader.canRead())
        return {QImage(), QStringLiteral("not an image (no format Qt reads)")};
    // Some readers tell no size before decoding: such an image is refused
    // rather than decoded blind.
    const QSize size = reader.size();
    if (!size.isValid() || size.isEmpty())
        return {QImage(), QStringLiteral("the image header declares no size")};
    if (qint64(size.width()) * size.height() > kMaxPixels)
        return {QImage(), QStringLiteral("the image is %1 x %2 pixels, more than the %3 pixels (8192 x 8192) allowed")
                              .arg(size.width())
                              .arg(size.height())
                              .arg(kMaxPixels)};
    buffer.seek(0);
    QImage image = MapImage::decode(&buffer);
    if (image.isNull())
        return {QImage(), QStringLiteral("the image cannot be decoded (damaged or cut short)")};
    return {std::move(image), QString()};
}
