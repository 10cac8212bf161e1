#ifndef VANDRI_TESTS_RENDER_RENDERFIXTURE_H
#define VANDRI_TESTS_RENDER_RENDERFIXTURE_H

#include "render/renderer.h"
#include "support/testsupport.h"

#include <QColor>
#include <QImage>

#include <memory>

/// Writes a map filled with one colour and returns its path.
inline QString uniformMap(const QString& dir, const QString& name, QRgb colour, int w = 8, int h = 4)
{
    QImage map(w, h, QImage::Format_RGB32);
    map.fill(colour);
    return testsupport::writeBmp(map, dir, name);
}

/// A renderer of `size` on the day map at `path`, without stars and label
/// (tests that want them switch them on).
inline std::unique_ptr<Renderer> makeRenderer(const QString& path, QSize size = QSize(64, 48))
{
    auto r = std::make_unique<Renderer>(size, path.toLocal8Bit().constData());
    r->showStars(false);
    r->showLabel(false);
    return r;
}

#endif
