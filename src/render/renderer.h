// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef VANDRI_RENDER_RENDERER_H
#define VANDRI_RENDER_RENDERER_H

#include "astro/groundpoint.h"
#include "astro/sky.h"
#include "render/frameview.h"
#include "render/globeview.h"
#include "render/layer.h"
#include "maps/mapimage.h"
#include "maps/maploader.h"
#include "maps/mappyramid.h"
#include "maps/mapset.h"
#include "render/projection.h"
#include "render/renderoptions.h"
#include "render/surface.h"

#include <QByteArray>
#include <QImage>
#include <QRgb>
#include <QSize>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class TracePool;
class MarkerList;
class SatelliteSky;
class PyramidBuild;

/// Draws the sunlit Earth into one 32-bit image (0xAARRGGBB) of the output
/// size. A frame is a list of layers drawn in order through the frame's
/// projection (the globe, or a flat world map): the background (black, the
/// background picture, the stars), the lit surface, the grid, the places and
/// the label. The maps come read (MapSearch finds and reads them): the
/// renderer reads no file.
///
/// The renderer draws with its RenderOptions, which configure() replaces
/// whole; renderFrame() draws the sky and the view centre it is given.
///
/// A frame samples each map as its pixels show it: where the frame's centre
/// shows the map at full size or larger (footprint of a pixel at most
/// kFilterAboveTexels texels), every pixel bilinearly from the full map;
/// where it shows the map smaller, every pixel from the levels that match
/// its own footprint, which grows towards the limb of the globe.
///
/// Angles of the options and the view centre are degrees: latitude positive
/// north, longitude positive east. Inside, the frame works in radians,
/// converted with 3.141592 for pi; getPixelColor() takes those radians.
///
/// A renderer is used from one thread at a time. renderFrame() traces the
/// surface's rows on a pool of threads, the calling one among them, and runs
/// the row callback on the calling thread only; it is not re-entrant, so the
/// callback must not start another frame of the same renderer.
class Renderer
{
public:
    /// A new renderer, or why there is none.
    struct Created {
        std::unique_ptr<Renderer> renderer;   ///< null on failure
        QByteArray error;                     ///< the message, without a newline; empty on success
    };

    /// Creates the renderer for an output of `size` pixels drawing `maps`
    /// with `options`. When a map has an error, or there is no memory for
    /// the frame, there is no renderer and the error says so: the frame's
    /// first, then the day, night, cloud and background maps' in this order.
    static Created create(const QSize& size, MapSet maps, const RenderOptions& options = RenderOptions());
    /// A renderer for another output of `size` pixels (another screen) that
    /// shares `model`'s maps as loaded so far and its tracing threads, so
    /// that the maps are read once and the frames of all screens are traced
    /// one after another on the same cores. Its frames equal those of a
    /// renderer created and loaded on its own. Fails only for the frame's
    /// memory.
    static Created createSibling(const Renderer& model, const QSize& size, const RenderOptions& options);

    /// A map read, or the message that says why it is not.
    using DecodedMap = MapLoader::Loaded;
    ~Renderer();

    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;

    /// Draws with `options` from the next frame on; a value the renderer
    /// cannot use keeps the one it draws with (RenderOptions::usableFor).
    void configure(const RenderOptions& options);
    /// The options frames are drawn with: usable values.
    const RenderOptions& options() const { return drawing; }

    // The optional maps are taken once; later calls do nothing. Each returns
    // the map's error, or the message when memory runs out, and then leaves
    // the renderer as it was.

    /// Takes the night map.
    [[nodiscard]] std::optional<QByteArray> addNightMap(DecodedMap map);
    /// Takes the cloud map (drawn with the options' cloud filter); no map and
    /// no error is no clouds.
    [[nodiscard]] std::optional<QByteArray> addCloudMap(DecodedMap map);
    /// Takes the background picture (its full level), stretched to the output
    /// size with a smooth filter unless `tiled`.
    [[nodiscard]] std::optional<QByteArray> addBackImage(DecodedMap map, bool tiled);

    /// Replaces the cloud map, loaded or not, with `image` (as MapImage::decode
    /// gives it), prepared as a small cloud map file is, so that a frame
    /// with it equals one with that file. Returns the message when memory runs
    /// out, and then keeps the map it had. Not during renderFrame().
    [[nodiscard]] std::optional<QByteArray> setCloudImage(QImage image);
    /// Takes `model`'s cloud map as it is (none, or prepared already), sharing
    /// its pixels: the renderers of several screens prepare a new map once.
    void shareCloudMap(const Renderer& model);

    /// The last frame, sharing the renderer's pixels (no copy). Dropped before
    /// the next renderFrame(), it costs nothing; held on, that frame first
    /// copies the pixels, and the held image keeps showing this one.
    QImage getImage() const;

    /// Draws the next frames into `pixels` rather than into memory of its
    /// own: memory an output shows them from without a copy
    /// (Output::frameMemory). Pixels of another size or format than the
    /// frame's (Format_ARGB32) are ignored. getImage() gives them as they
    /// are until the next frame; a frame that finds them still held
    /// elsewhere draws on new pixels instead, as it does with its own.
    void drawInto(QImage pixels);

    /// The places to draw; the renderer keeps the pointer and does not own it.
    void setMarkerList(const MarkerList* l);
    /// The satellites the frames draw, at the time of the sky renderFrame()
    /// is given; null: none. Not owned; it must outlive the renderer's frames.
    void setSatellites(const SatelliteSky* sky);

    /// The number of threads that trace a frame, the calling thread included.
    int getThreadCount() const;

    /// What renderFrame() runs on the calling thread before each row that
    /// thread traces, and every few milliseconds while it waits for the
    /// others: the program processes pending events there. Empty: nothing.
    void setRowCallback(std::function<void()> callback);

    /// Draws one complete frame into the offscreen image: the moment and the
    /// sun of `sky`, seen with `centre` (degrees, carried over the poles as
    /// FrameView::centreOf does) at the frame's centre. A map whose pyramid
    /// has been built since the last frame is drawn from now on.
    void renderFrame(const Sky& sky, const GroundPointDeg& centre);

    /// Whether a map's pyramid is still being built: its frames show the
    /// default map of its kind (clouds: none) until then.
    bool mapsPending() const;
    /// Runs `callback` once for every map being built when it is done, on the
    /// thread that built it (the next frame draws it).
    void setMapsReadyCallback(const std::function<void()>& callback);
    /// Whether frames of the current settings draw some map from its smaller
    /// levels (the globe's centre shows it smaller than it is).
    bool filtersMaps() const;

    /// A frame samples a map from its smaller levels when a pixel at the
    /// frame's centre covers more than this many of the map's texels.
    static constexpr double kFilterAboveTexels = Surface::kFilterAboveTexels;

    /// The renderer's shading rule, the colour 0xFFRRGGBB it gives a globe
    /// point of the maps loaded at a light value: lon in radians (east
    /// positive, -3pi ... 3pi), row = minus the latitude in radians (-pi/2 at
    /// the north pole), light = pow(cos of the sun angle, 1 - transition).
    /// The frame's pixels of the Earth and the shaded grid take their colour from it.
    QRgb getPixelColor(double lon, double row, double light) const;

    /// The view and the projection of the current options centred where the
    /// last frame was (0 N 0 E before the first).
    const FrameView& frameView() const { return view; }
    const Projection& projection() const { return *frameProjection; }
    /// The globe's camera of the current options and the last frame's centre.
    GlobeView globeView() const;

    double getFocalLength() const;   ///< the globe's, pixels
    double getViewDistance() const;  ///< the globe's, model units (globe radius 1000)
    int getScreenRadius() const;     ///< the projection's radiusPx(), pixels

    /// The globe's camera of a renderer for an output of `size` pixels
    /// created with `options` whose frame is centred on latDeg, lonDeg
    /// (degrees): its globeView(), without maps or a frame, for tools that
    /// lay out places.
    static GlobeView cameraFor(const QSize& size, const RenderOptions& options, double latDeg, double lonDeg);

private:
    /// The renderer drawing into `frame` with the day map `day`.
    Renderer(QImage frame, DecodedMap day, const RenderOptions& options, std::shared_ptr<TracePool> threads);
    static QImage scaledBackground(const QImage& source, const QSize& size);
    // Take a map read as the map of its kind.
    void useDayMap(DecodedMap map);
    std::optional<QByteArray> useNightMap(DecodedMap map);
    std::optional<QByteArray> useCloudMap(DecodedMap map);
    std::optional<QByteArray> useBackImage(QImage loaded, bool tiled);
    /// Takes the maps whose pyramids have been built since the last frame.
    void adoptBuiltMaps();
    /// The view and projection of the options and `centre`.
    void frameOn(const GroundPointDeg& centre);
    /// What runs on this thread between the rows it traces.
    std::function<void()> rowsCallback();

    std::unique_ptr<QImage> offscreenImage;   // never null
    bool pixelsDrawn = false;                 // whether a frame was drawn on offscreenImage's memory
    RenderOptions drawing;
    GroundPointDeg centre;                    // of the last frame
    FrameView view;
    std::unique_ptr<Projection> frameProjection;   // never null
    std::vector<std::unique_ptr<Layer>> layers;    // drawn in order
    const MarkerList* markerList = nullptr;
    const SatelliteSky* satellites = nullptr;
    bool backImageLoaded = false;
    bool textFontPrepared = false;

    std::shared_ptr<TracePool> pool;   // shared with the renderers of other screens
    std::function<void()> rowCallback = [] {};

    Surface surface;             // the lit maps
    MapImage backMap;            // of the frame's size unless tiled
    QImage backSource;           // the background as read, for renderers of other sizes
    bool backTiled = false;
    // Maps being built; each is drawn once its build is finished.
    std::shared_ptr<PyramidBuild> dayBuild, nightBuild, cloudBuild;
};

#endif
