// SPDX-License-Identifier: GPL-2.0-or-later
// Converts one image file into a 24-bit BMP: vandri_mapconvert IN OUT.
#include <QCoreApplication>
#include <QImage>

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s INPUT OUTPUT.bmp\n", argv[0]);
        return 2;
    }
    QImage image;
    if (!image.load(QString::fromLocal8Bit(argv[1]))) {
        std::fprintf(stderr, "cannot read %s\n", argv[1]);
        return 1;
    }
    const QString out = QString::fromLocal8Bit(argv[2]);
    const QString tmp = out + QStringLiteral(".tmp");
    if (!image.convertToFormat(QImage::Format_RGB32).save(tmp, "BMP")
        || std::rename(tmp.toLocal8Bit().constData(), out.toLocal8Bit().constData()) != 0) {
        std::fprintf(stderr, "cannot write %s\n", argv[2]);
        std::remove(tmp.toLocal8Bit().constData());
        return 1;
    }
    return 0;
}
