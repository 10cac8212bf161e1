// SPDX-License-Identifier: GPL-2.0-or-later
#include "render/satellitelayer.h"

#include "markers/satellitesky.h"
#include "render/frame.h"
#include "render/renderer_constants.h"
#include "common/tracepool.h"

#include <QImage>
#include <QPixmap>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

using namespace render;

namespace {

constexpr QRgb kMarkRed = 0xFFFF0000;   // the mark's pixels that take the colour
constexpr QRgb kMarkBlack = 0xFF000000;
constexpr int kStrokeBands = 64;        // bands of rows the lines are drawn in, on the threads
constexpr int kEdgeSteps = 10;          // halvings that find where a line leaves the view: 1/1024 of a step

struct GroundPoint {
    double latRad, lonRad;
};

/// `rgb` with each channel halved: the past track, a satellite in shadow.
QRgb dimmed(QRgb rgb) { return kOpaqueBlack | ((rgb >> 1) & 0x7F7F7F); }

/// The dot of `diameterPx` in red with a 1 px black outline around it, on
/// transparent pixels.
QPixmap dotMark(int diameterPx)
{
    const int size = diameterPx + 2;
    const double centre = (size - 1) / 2.0;
    const double radius = diameterPx / 2.0;
    auto inDisc = [&](int x, int y) {
        return x >= 0 && y >= 0 && x < size && y < size && std::hypot(x - centre, y - centre) <= radius;
    };
    QImage mark(size, size, QImage::Format_ARGB32);
    mark.fill(Qt::transparent);
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            bool nextToDisc = false;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx)
                    nextToDisc = nextToDisc || inDisc(x + dx, y + dy);
            if (inDisc(x, y))
                mark.setPixel(x, y, kMarkRed);
            else if (nextToDisc)
                mark.setPixel(x, y, kMarkBlack);
        }
    }
    return QPixmap::fromImage(mark);
}

using Stroke = SatelliteLayer::Stroke;

/// Draws the pixels of `s` that lie in rows `firstRow` to `lastRow` into the
/// image at `bits`.
void drawStroke(QRgb* bits, qsizetype strideWords, const Stroke& s, int firstRow, int lastRow)
{
    const int dx = std::abs(s.b.x() - s.a.x()), dy = -std::abs(s.b.y() - s.a.y());
    const int sx = s.a.x() < s.b.x() ? 1 : -1, sy = s.a.y() < s.b.y() ? 1 : -1;
    int error = dx + dy;
    int x = s.a.x(), y = s.a.y();
    for (;;) {
        if (y >= firstRow && y <= lastRow)
            bits[y * strideWords + x] = s.colour;
        if (x == s.b.x() && y == s.b.y())
            return;
        const int twice = 2 * error;
        if (twice >= dy) {
            error += dy;
            x += sx;
        }
        if (twice <= dx) {
            error += dx;
            y += sy;
        }
    }
}

/// The strokes of lines of ground points, each a short step from the last, through
/// the frame's projection, on every turn it shows: where one end of a step is
/// hidden, up to where the line leaves the view (the globe's horizon), and
/// where its ends lie farther apart than the step can span, not across (the
/// edge of a map, where the other end shows on the far side). Each point is
/// projected once; only the steps at an edge are halved.
class GroundLines
{
public:
    GroundLines(const Projection& projection, std::vector<Stroke>& strokes)
        : projection(projection),
          strokes(strokes),
          turns(projection.repeatTurns()),
          maxPxPerRad(kChordSlack * projection.pixelsPerRadian()),
          lastPixels(static_cast<std::size_t>(2 * turns + 1))
    {
    }

    /// Starts a line at `p`.
    void moveTo(GroundPoint p)
    {
        last = p;
        for (int turn = -turns; turn <= turns; ++turn)
            lastPixels[index(turn)] = pixelOf(p, turn);
    }
    /// The step from the last point to `p` (the shorter way round in
    /// longitude) in `colour`.
    void lineTo(GroundPoint p, QRgb colour)
    {
        const GroundPoint a = last;
        const GroundPoint b{p.latRad, a.lonRad + std::remainder(p.lonRad - a.lonRad, kTwoPi)};
        const double angle = std::fabs(b.latRad - a.latRad) + std::fabs(b.lonRad - a.lonRad);
        for (int turn = -turns; turn <= turns; ++turn) {
            const std::optional<QPoint> pb = pixelOf(b, turn);
            piece(a, b, angle, lastPixels[index(turn)], pb, turn, colour, kEdgeSteps);
            lastPixels[index(turn)] = pb;
        }
        last = b;
    }

private:
    // A step's pixels lie at most this much farther apart than the angle it
    // spans times the projection's largest scale (Manhattan distance against
    // the great circle: at most the square root of 2).
    static constexpr double kChordSlack = 1.5;
    static constexpr int kChordSlackPx = 2;

    std::size_t index(int turn) const { return static_cast<std::size_t>(turn + turns); }

    std::optional<QPoint> pixelOf(GroundPoint p, int turn) const
    {
        const std::optional<SurfacePixel> px = projection.pixelOf(p.latRad, p.lonRad, turn);
        if (!px)
            return std::nullopt;
        return QPoint(px->x, px->y);
    }

    /// The part from `a` to `b` (`angle` apart, their pixels p0 and p1):
    /// drawn where both show close enough; halved where one is hidden or
    /// they lie too far apart, down to `depth` halvings; left out where both
    /// are hidden.
    void piece(GroundPoint a, GroundPoint b, double angle, std::optional<QPoint> p0, std::optional<QPoint> p1,
               int turn, QRgb colour, int depth)
    {
        if (!p0 && !p1)
            return;
        if (p0 && p1 && (*p1 - *p0).manhattanLength() <= kChordSlackPx + angle * maxPxPerRad) {
            strokes.push_back({*p0, *p1, colour});
            return;
        }
        if (depth == 0)
            return;
        const GroundPoint m{(a.latRad + b.latRad) / 2, (a.lonRad + b.lonRad) / 2};
        const std::optional<QPoint> pm = pixelOf(m, turn);
        piece(a, m, angle / 2, p0, pm, turn, colour, depth - 1);
        piece(m, b, angle / 2, pm, p1, turn, colour, depth - 1);
    }

    const Projection& projection;
    std::vector<Stroke>& strokes;
    int turns;
    double maxPxPerRad;
    GroundPoint last{0, 0};
    std::vector<std::optional<QPoint>> lastPixels;   ///< of `last`, by turn
};

GroundPoint groundOf(const SubSatellitePoint& p) { return {toRadians(p.latDeg), toRadians(p.lonDeg)}; }

void drawTrack(GroundLines& lines, const SatelliteTrack& track, QRgb colour)
{
    const std::vector<SatelliteTrack::Sample>& samples = track.samples();
    for (std::size_t i = 0; i < samples.size(); ++i) {
        if (!samples[i].valid())
            continue;
        if (i == 0 || !samples[i - 1].valid())
            lines.moveTo(groundOf(samples[i].point));
        else
            lines.lineTo(groundOf(samples[i].point), i <= track.nowIndex() ? dimmed(colour) : colour);
    }
}

/// The circle of angular radius `halfAngleRad` (true radians) around
/// `centre`, as kFootprintPoints points joined. Worked out in true radians,
/// then taken into the renderer's.
void drawFootprint(GroundLines& lines, const SubSatellitePoint& centre, double halfAngleRad, QRgb colour)
{
    constexpr double kRadPerDeg = M_PI / 180.0;
    const double lat0 = centre.latDeg * kRadPerDeg;
    const double sinLat = std::sin(lat0), cosLat = std::cos(lat0);
    const double sinR = std::sin(halfAngleRad), cosR = std::cos(halfAngleRad);
    auto at = [&](int k) {
        const double bearing = 2 * M_PI * k / SatelliteLayer::kFootprintPoints;
        const double lat = std::asin(std::clamp(sinLat * cosR + cosLat * sinR * std::cos(bearing), -1.0, 1.0));
        const double dLon = std::atan2(std::sin(bearing) * sinR * cosLat, cosR - sinLat * std::sin(lat));
        return GroundPoint{toRadians(lat / kRadPerDeg), toRadians(centre.lonDeg + dLon / kRadPerDeg)};
    };
    lines.moveTo(at(0));
    for (int k = 1; k <= SatelliteLayer::kFootprintPoints; ++k)
        lines.lineTo(at(k), colour);
}

} // namespace

MarkerOverlay& SatelliteLayer::overlayFor(double textScale)
{
    if (!overlay || overlayScale != textScale) {
        const int diameter = std::max(1, static_cast<int>(std::lround(kDotPx * textScale)));
        overlay.emplace(dotMark(diameter));
        overlay->setTextScale(textScale);
        overlayScale = textScale;
    }
    return *overlay;
}

// The strokes of each satellite are worked out on the frame's threads (the
// projection of every point is what costs), then drawn on them too, each
// thread a band of rows with every stroke in the list's order: the frame is
// the same for every number of threads.
void SatelliteLayer::draw(Frame& frame)
{
    if (!frame.satellites)
        return;
    const std::vector<SatelliteSky::Entry>& entries = frame.satellites->entries();
    strokes.resize(entries.size());
    frame.pool.run(0, static_cast<int>(entries.size()) - 1, [&](int i) {
        const SatelliteSky::Entry& e = entries[static_cast<std::size_t>(i)];
        std::vector<Stroke>& mine = strokes[static_cast<std::size_t>(i)];
        mine.clear();
        if (!e.fix)
            return;
        GroundLines lines(frame.projection, mine);
        const QRgb colour = kOpaqueBlack | (e.satellite.colour.argb() & RGB_MASK);
        if (e.satellite.track)
            drawTrack(lines, e.track, colour);
        if (e.satellite.footprint)
            drawFootprint(lines, e.fix->point, e.fix->footprintHalfAngleRad, e.fix->inShadow ? dimmed(colour) : colour);
    }, frame.betweenRows);
    QRgb* bits = reinterpret_cast<QRgb*>(frame.image.bits());
    const qsizetype strideWords = frame.image.bytesPerLine() / static_cast<qsizetype>(sizeof(QRgb));
    const int height = frame.image.height();
    const int bands = std::min(height, kStrokeBands);
    // Each band's strokes in the list's order (a band either side more, for
    // the rounding of the bands' edges: a stroke draws only its own rows).
    bandStrokes.resize(static_cast<std::size_t>(bands));
    for (std::vector<const Stroke*>& band : bandStrokes)
        band.clear();
    for (const std::vector<Stroke>& mine : strokes) {
        for (const Stroke& s : mine) {
            const int low = std::max(0, std::min(s.a.y(), s.b.y()) * bands / height - 1);
            const int high = std::min(bands - 1, std::max(s.a.y(), s.b.y()) * bands / height + 1);
            for (int band = low; band <= high; ++band)
                bandStrokes[static_cast<std::size_t>(band)].push_back(&s);
        }
    }
    frame.pool.run(0, bands - 1, [&](int band) {
        const int first = height * band / bands, last = height * (band + 1) / bands - 1;
        for (const Stroke* s : bandStrokes[static_cast<std::size_t>(band)])
            drawStroke(bits, strideWords, *s, first, last);
    }, frame.betweenRows);

    MarkerOverlay& marks = overlayFor(frame.options.textScale);
    for (const SatelliteSky::Entry& e : entries) {
        if (!e.fix)
            continue;
        const QRgb full = kOpaqueBlack | (e.satellite.colour.argb() & RGB_MASK);
        const QRgb colour = e.fix->inShadow ? dimmed(full) : full;
        const GroundPoint at = groundOf(e.fix->point);
        frame.projection.forEachPixel(at.latRad, at.lonRad, [&](const SurfacePixel& p) {
            marks.paint(frame.image, QPoint(p.x, p.y), e.satellite.name, colour);
        });
    }
}
