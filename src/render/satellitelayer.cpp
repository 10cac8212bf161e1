#include "render/satellitelayer.h"

#include "markers/satellitesky.h"
#include "render/frame.h"
#include "render/renderer_constants.h"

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

/// A 1 px line from `a` to `b`, both inside `image`.
void drawLine(QImage& image, QPoint a, QPoint b, QRgb colour)
{
    const int dx = std::abs(b.x() - a.x()), dy = -std::abs(b.y() - a.y());
    const int sx = a.x() < b.x() ? 1 : -1, sy = a.y() < b.y() ? 1 : -1;
    int error = dx + dy;
    int x = a.x(), y = a.y();
    for (;;) {
        reinterpret_cast<QRgb*>(image.scanLine(y))[x] = colour;
        if (x == b.x() && y == b.y())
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

/// Draws the lines of a track or circle of ground points through the frame's
/// projection.
class GroundLines
{
public:
    explicit GroundLines(Frame& frame) : frame(frame), turns(frame.projection.repeatTurns()) {}

    /// The line from `a` to `b`, a short step along the ground (the shorter
    /// way round in longitude), on every turn the projection shows.
    void segment(GroundPoint a, GroundPoint b, QRgb colour)
    {
        const GroundPoint step{b.latRad - a.latRad, std::remainder(b.lonRad - a.lonRad, kTwoPi)};
        for (int turn = -turns; turn <= turns; ++turn)
            piece(a, step, 0, 1, pixelOf(a, step, 0, turn), pixelOf(a, step, 1, turn), turn, colour, kEdgeSteps);
    }

private:
    /// The part from fraction f0 to f1 of the step from `a`, its ends' pixels
    /// p0 and p1: drawn where both show and its middle lies between them;
    /// halved where one end is hidden (the horizon) or the middle lies
    /// elsewhere (the edge of a map, where the other end shows on the far
    /// side), down to `depth` halvings; left out where both ends are hidden.
    void piece(GroundPoint a, GroundPoint step, double f0, double f1, std::optional<QPoint> p0,
               std::optional<QPoint> p1, int turn, QRgb colour, int depth)
    {
        if (!p0 && !p1)
            return;
        const double fm = (f0 + f1) / 2;
        const std::optional<QPoint> pm = pixelOf(a, step, fm, turn);
        if (p0 && p1 && pm) {
            const QPoint off = *pm * 2 - *p0 - *p1;   // twice the middle's distance from the chord's
            const int chord = (*p1 - *p0).manhattanLength();
            if (off.manhattanLength() <= 2 + chord / 2) {
                drawLine(frame.image, *p0, *pm, colour);
                drawLine(frame.image, *pm, *p1, colour);
                return;
            }
        }
        if (depth == 0)
            return;
        piece(a, step, f0, fm, p0, pm, turn, colour, depth - 1);
        piece(a, step, fm, f1, pm, p1, turn, colour, depth - 1);
    }

    /// The pixel of the point a fraction `f` of `step` from `a`.
    std::optional<QPoint> pixelOf(GroundPoint a, GroundPoint step, double f, int turn) const
    {
        const std::optional<SurfacePixel> p =
            frame.projection.pixelOf(a.latRad + f * step.latRad, a.lonRad + f * step.lonRad, turn);
        if (!p)
            return std::nullopt;
        return QPoint(p->x, p->y);
    }

    Frame& frame;
    int turns;
};

GroundPoint groundOf(const SubSatellitePoint& p) { return {toRadians(p.latDeg), toRadians(p.lonDeg)}; }

void drawTrack(GroundLines& lines, const SatelliteTrack& track, QRgb colour)
{
    const std::vector<SatelliteTrack::Sample>& samples = track.samples();
    for (std::size_t i = 1; i < samples.size(); ++i) {
        if (!samples[i - 1].valid() || !samples[i].valid())
            continue;
        lines.segment(groundOf(samples[i - 1].point), groundOf(samples[i].point),
                      i <= track.nowIndex() ? dimmed(colour) : colour);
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
    GroundPoint previous = at(0);
    for (int k = 1; k <= SatelliteLayer::kFootprintPoints; ++k) {
        const GroundPoint next = at(k);
        lines.segment(previous, next, colour);
        previous = next;
    }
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

void SatelliteLayer::draw(Frame& frame)
{
    if (!frame.satellites)
        return;
    GroundLines lines(frame);
    for (const SatelliteSky::Entry& e : frame.satellites->entries()) {
        if (!e.fix)
            continue;
        const QRgb colour = kOpaqueBlack | (e.satellite.colour.argb() & RGB_MASK);
        if (e.satellite.track)
            drawTrack(lines, e.track, colour);
        if (e.satellite.footprint)
            drawFootprint(lines, e.fix->point, e.fix->footprintHalfAngleRad,
                          e.fix->inShadow ? dimmed(colour) : colour);
    }
    MarkerOverlay& marks = overlayFor(frame.options.textScale);
    for (const SatelliteSky::Entry& e : frame.satellites->entries()) {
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
