// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef VANDRI_RENDER_RENDEROPTIONS_H
#define VANDRI_RENDER_RENDEROPTIONS_H

#include <QSize>

/// How frames are drawn, with the program's defaults. Angles in degrees.
struct RenderOptions {
    static constexpr double kMaxFovDeg = 90.0;     // exclusive upper bound of the field of view
    static constexpr int kMaxCloudFilter = 255;
    static constexpr double kMaxTransition = 0.9999;
    /// How the Earth is laid into the frame.
    enum class Projection {
        Globe,   ///< a perspective view of the globe
        Flat,    ///< the whole Earth as an equirectangular world map
    };
    Projection projection = Projection::Globe;
    /// Globe diameter / shorter side of globeAreaPx (flat: the width of a
    /// full turn / image width), > 0.
    double zoom = 1.0;
    /// The size of the part of the image the globe is fitted into, pixels
    /// (at most the image's): zoom counts from its shorter side; the shift
    /// places the globe there (a screen's free part beside its panels).
    /// Empty: the whole image.
    QSize globeAreaPx;
    double fovDeg = 0.5;        ///< field of view, degrees, strictly between 0 and kMaxFovDeg
    double rotationDeg = 0.0;   ///< rotation of the globe image, degrees, positive clockwise
    double ambientRed = 0.15, ambientGreen = 0.15, ambientBlue = 0.15;   ///< unlit side, 0 (black) ... 1 (as day)
    double shadeArea = 1.0;     ///< fraction 0 ... 1 of the day side that is shaded
    double transition = 0.0;    ///< terminator sharpness, 0 ... kMaxTransition
    int gridType = 0;           ///< 0 none, 1 plain, 2 shaded
    int gridLinesPerQuarter = 6;   ///< grid lines per quarter circle, > 0
    int gridDotsPerCircle = 360;   ///< grid dots per full circle, > 0
    int shiftXPx = 0, shiftYPx = 0;   ///< picture moved right / down, pixels
    bool markersVisible = true;
    bool labelVisible = true;
    int labelXPx = -5, labelYPx = 5;  ///< label offsets; the sign of each selects the image edge
    bool starsVisible = true;
    double starFrequency = 0.002;     ///< fraction of all image pixels that become stars
    int cloudFilter = 110;            ///< cloud threshold 0 ... 255
    /// Names and label are 12 points at 96 x textScale dots per inch: the
    /// screen's device pixel ratio, so that they keep their size on a HiDPI
    /// screen.
    double textScale = 1.0;
    /// Threads that trace a frame, the calling one included; 0 or less: one
    /// a core the process may run on. Frames are bit-identical for every count.
    int threads = 0;

    /// These options as a renderer of an image of `size` pixels draws with
    /// them: a value it cannot use (no number, a zoom of 0 or below, a field
    /// of view outside its range) is the one of `fallback`; the zoom is
    /// limited so that the disc's radius and its square fit their types, the
    /// transition into 0 ... kMaxTransition, a grid type other than 1 and 2
    /// is 0.
    RenderOptions usableFor(QSize size, const RenderOptions& fallback) const;
    /// The size of the part of an image of `frameSize` pixels the globe is
    /// fitted into: globeAreaPx within the image, the image without one.
    QSize globeAreaFor(QSize frameSize) const;
};

#endif
