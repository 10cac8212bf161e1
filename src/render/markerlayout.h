// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef VANDRI_RENDER_MARKERLAYOUT_H
#define VANDRI_RENDER_MARKERLAYOUT_H

#include "render/markeroverlay.h"
#include "render/renderoptions.h"

#include <QFont>
#include <QRect>
#include <QSize>

#include <vector>

class MarkerList;

/// Where the places of a marker list cover one another's rings and names in
/// the frames the program draws by default. There the view centre follows
/// the sub-solar point, so every view longitude and every view latitude the
/// Sun reaches (its declination, within kMaxSunLatDeg) is checked, the views
/// at most kViewStepDeg apart.
///
/// Two places clash in a view when one lies within kReadableDeg of the view
/// centre, the other within kVisibleDeg, and their areas (MarkerOverlay::area,
/// in the frame) have fewer than kMinGapPx free pixels between them: a name
/// that can be read must not run into another. Where both lie farther out
/// the globe squeezes any two nearby places together, whatever the list.
/// Made and used where a QGuiApplication exists (it measures names in the
/// overlay's font).
class MarkerLayout
{
public:
    static constexpr double kMaxSunLatDeg = 23.44;   ///< the Sun's greatest declination, degrees
    static constexpr double kViewStepDeg = 1.0;      ///< the views checked are this close, degrees
    static constexpr double kReadableDeg = 70.0;     ///< a name nearer the view centre is read, degrees
    static constexpr double kVisibleDeg = 80.0;      ///< places farther from the view centre are left out, degrees
    static constexpr int kMinGapPx = 2;              ///< free pixels needed between two places' areas

    /// Two places that clash, as indices into the marker list (first <
    /// second), and one view centre where they do (degrees).
    struct Clash {
        int first;
        int second;
        double viewLatDeg;
        double viewLonDeg;
    };

    /// Checks frames of `frameSize` drawn with `options`; the view position
    /// is the one thing that varies.
    MarkerLayout(QSize frameSize, const RenderOptions& options);

    /// Every pair of places of `markers` that clashes in some view checked,
    /// each pair once, ordered by first and then second.
    std::vector<Clash> clashes(const MarkerList& markers);

    /// The places kept when `count` candidates are tried in list order, each
    /// kept unless it clashes with one kept before: their indices, ascending.
    static std::vector<int> select(int count, const std::vector<Clash>& clashes);

    /// The font the names are measured and drawn in.
    QFont nameFont() const;

private:
    /// Free pixels between two areas along the axis where they lie apart;
    /// negative when they overlap.
    static int gapBetween(const QRect& a, const QRect& b);

    QSize frameSize;
    RenderOptions options;
    MarkerOverlay overlay;
};

#endif
