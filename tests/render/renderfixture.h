// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef VANDRI_TESTS_RENDER_RENDERFIXTURE_H
#define VANDRI_TESTS_RENDER_RENDERFIXTURE_H

#include "astro/sky.h"
#include "maps/mapsearch.h"
#include "render/renderer.h"
#include "render/renderer_constants.h"
#include "support/testsupport.h"

#include <QColor>
#include <QImage>

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

/// Writes a map filled with one colour and returns its path.
inline QString uniformMap(const QString& dir, const QString& name, QRgb colour, int w = 8, int h = 4)
{
    QImage map(w, h, QImage::Format_RGB32);
    map.fill(colour);
    return testsupport::writeBmp(map, dir, name);
}

/// What the renderer tests draw with unless they say otherwise: a disc of
/// 0.9 of the shorter side, so that its edge lies inside the image, and no
/// stars, label or markers (tests that want them switch them on).
inline RenderOptions testOptions()
{
    RenderOptions options;
    options.zoom = 0.9;
    options.starsVisible = false;
    options.labelVisible = false;
    options.markersVisible = false;
    return options;
}

/// A renderer of `size` on the day map `mapFile` (null: the default); a
/// renderer that cannot be created fails the test with its message.
inline std::unique_ptr<Renderer> makeRenderer(QSize size, const char* mapFile,
                                              const RenderOptions& options = testOptions())
{
    Renderer::Created created = Renderer::create(size, MapSet::dayOnly(MapSearch::load(mapFile, MapSearch::Map::Day)), options);
    if (!created.renderer)
        throw std::runtime_error(created.error.toStdString());
    return std::move(created.renderer);
}

/// A renderer of `size` on the day map at `path`.
inline std::unique_ptr<Renderer> makeRenderer(const QString& path, QSize size = QSize(64, 48),
                                              const RenderOptions& options = testOptions())
{
    return makeRenderer(size, path.toLocal8Bit().constData(), options);
}

/// Changes `r`'s options as `change` (a function of RenderOptions&) says.
template <typename Change>
void reconfigure(Renderer& r, Change&& change)
{
    RenderOptions options = r.options();
    change(options);
    r.configure(options);
}

/// The moment and the view centre of a test's frames.
struct FrameAt {
    Sky sky;               ///< the moment 0, the sun over 0 N 0 E
    GroundPointDeg view;   ///< degrees

    /// The sub-solar point in degrees of the renderer's pi, as the program
    /// turns the view towards the sun.
    double sunLatDeg() const { return render::toDegrees(sky.sun.latRad); }
    double sunLonDeg() const { return render::toDegrees(sky.sun.lonRad); }
};

/// A loader's message, empty when it succeeded.
inline std::string errorOf(const std::optional<QByteArray>& error)
{
    return error ? error->toStdString() : std::string();
}

#endif
