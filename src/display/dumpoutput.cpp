// SPDX-License-Identifier: GPL-2.0-or-later
#include "display/dumpoutput.h"

#include "common/atomicfile.h"
#include "codec/bmpencoder.h"
#include "codec/pngencoder.h"

#include <QBuffer>
#include <QFileInfo>
#include <QImageWriter>

#include <cstdio>
#include <cstdlib>

DumpOutput::DumpOutput(QString file, std::optional<QByteArray> command, FileBytes bytes)
    : file(std::move(file)), command(std::move(command)), fileBytes(bytes)
{
}

namespace {

const char* const kDefaultFormat = "bmp";
const char* const kPngFormat = "png";

/// The format a file name's extension names, where Qt writes it; BMP for
/// ".bmp", no extension and extensions Qt does not write.
QByteArray formatFor(const QString& file)
{
    const QByteArray suffix = QFileInfo(file).suffix().toLower().toLatin1();
    if (!suffix.isEmpty() && QImageWriter::supportedImageFormats().contains(suffix))
        return suffix;
    return kDefaultFormat;
}

/// The picture's file in `format`: BMP (the frames by the
/// program's own encoder, anything else by Qt's writer); other formats
/// without the alpha channel, so every pixel has the colour the BMP shows.
std::optional<QByteArray> encoded(const QImage& picture, const QByteArray& format)
{
    if (format == kPngFormat)
        return encodePng(picture);
    if (format == kDefaultFormat) {
        if (std::optional<QByteArray> bmp = encodeBmp(picture))
            return bmp;
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    const bool saved = format == kDefaultFormat
                           ? picture.save(&buffer, kDefaultFormat)
                           : picture.convertToFormat(QImage::Format_RGB32).save(&buffer, format.constData());
    return saved ? std::optional<QByteArray>(bytes) : std::nullopt;
}

} // namespace

std::optional<QString> DumpOutput::write(const QImage& picture)
{
    keptFile.clear();
    const QByteArray format = formatFor(file);
    std::optional<QByteArray> bytes = encoded(picture, format);
    if (!bytes)
        return QStringLiteral("cannot encode the image as ") + QString::fromLatin1(format.toUpper());
    const std::optional<AtomicFile::Failure> failure = AtomicFile::write(file, *bytes);
    if (fileBytes == FileBytes::KeptToTheEnd)
        keptFile = std::move(*bytes);
    if (failure)
        return failure->reason();
    return std::nullopt;
}

bool DumpOutput::show(const DesktopFrames& frames)
{
    if (const std::optional<QString> reason = write(frames.composed())) {
        std::fprintf(stderr, "Error while writing image \"%s\"! (%s)\n", file.toLocal8Bit().constData(),
                     reason->toLocal8Bit().constData());
        return false;
    }
    if (command) {
        // The command's own status is its business: the image was written.
        [[maybe_unused]] const int status = std::system(command->constData());
    }
    return true;
}
