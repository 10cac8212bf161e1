// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef VANDRI_RENDER_SATELLITELAYER_H
#define VANDRI_RENDER_SATELLITELAYER_H

#include "render/layer.h"
#include "render/markeroverlay.h"

#include <QPoint>
#include <QRgb>

#include <optional>
#include <vector>

/// The frame's satellites (Frame::satellites), above the places: each a dot
/// of kDotPx (times the text scale, as the names) in its colour with a 1 px
/// black outline and its name beside it as the places' names are; its
/// ground track as a 1 px line, the past part dimmer; its footprint as a
/// 1 px circle; a satellite in the Earth's shadow dimmer. Lines go through
/// the projection: they end at the globe's horizon and at a map's edge.
class SatelliteLayer final : public Layer
{
public:
    static constexpr int kDotPx = 5;              ///< the dot's diameter at 96 dpi
    static constexpr int kFootprintPoints = 90;   ///< points of a footprint's circle

    void draw(Frame& frame) override;

    /// A 1 px line between two pixels of the image.
    struct Stroke {
        QPoint a, b;
        QRgb colour;
    };

private:
    /// The overlay whose mark is the dot at `textScale`, made anew when it changes.
    MarkerOverlay& overlayFor(double textScale);

    std::optional<MarkerOverlay> overlay;
    double overlayScale = 0;
    std::vector<std::vector<Stroke>> strokes;   ///< each satellite's lines, kept for their memory
    std::vector<std::vector<const Stroke*>> bandStrokes;   ///< those of each band of rows, in order
};

#endif
