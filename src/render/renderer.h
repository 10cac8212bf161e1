#ifndef VANDRI_RENDER_RENDERER_H
#define VANDRI_RENDER_RENDERER_H

#include "render/globeview.h"
#include "render/gridoverlay.h"
#include "maps/mapimage.h"
#include "maps/maploader.h"
#include "maps/mappyramid.h"
#include "maps/mapreading.h"
#include "render/markeroverlay.h"
#include "render/renderoptions.h"

#include <QByteArray>
#include <QImage>
#include <QRgb>
#include <QSize>

#include <functional>
#include <memory>
#include <optional>

class TracePool;
class MarkerList;
class PyramidBuild;

/// Draws the sunlit globe into one 32-bit image (0xAARRGGBB) of the output size.
/// The maps are MapPyramid values (MapLoader reads them); the grid, markers
/// and label are drawn over the globe by their own units (GridOverlay,
/// MarkerOverlay, render::drawLabel).
///
/// A frame samples each map as its pixels show it: where the globe's centre
/// shows the map at full size or larger (footprint of a pixel at most
/// kFilterAboveTexels texels), every pixel bilinearly from the full map;
/// where it shows the map smaller, every pixel from the levels that match
/// its own footprint, which grows towards the limb.
///
/// The setters and getters take and return angles in degrees: latitude
/// positive north, longitude positive east, latitude first. Inside, the same
/// angles are held in radians, converted with 3.141592 for pi; getPixelColor()
/// and globeView() work in those radians, as they say.
///
/// A renderer is used from one thread at a time. renderFrame() traces the
/// globe's rows on a pool of threads, the calling one among them, and runs the
/// row callback on the calling thread only; it is not re-entrant, so the
/// callback must not start another frame of the same renderer.
class Renderer
{
public:
    /// A new renderer, or why there is none.
    struct Created {
        std::unique_ptr<Renderer> renderer;   ///< null on failure
        QByteArray error;                     ///< the message, without a newline; empty on success
    };

    /// Creates the renderer for an output image of `size` pixels with the day
    /// map `mapFile` (null: "./maps/map.bmp"), drawing with `options`. When
    /// the map cannot be found or read, or there is no memory for the frame,
    /// there is no renderer and the error says so.
    static Created create(const QSize& size, const char* mapFile,
                          const RenderOptions& options = RenderOptions());
    /// A renderer for another output of `size` pixels (another screen) that
    /// shares `model`'s maps as loaded so far and its tracing threads, so
    /// that the maps are read once and the frames of all screens are traced
    /// one after another on the same cores. Its frames equal those of a
    /// renderer created and loaded on its own. Fails only for the frame's
    /// memory.
    static Created createSibling(const Renderer& model, const QSize& size, const RenderOptions& options);

    /// A map read, or the message that says why it is not.
    using DecodedMap = MapLoader::Loaded;

    /// The map files of a renderer; a null name is the default file.
    struct MapFiles {
        const char* day = nullptr;
        std::optional<const char*> night;    ///< nothing: no night map
        std::optional<const char*> clouds;   ///< nothing or a null name: no cloud map
        std::optional<const char*> back;     ///< nothing: no background picture
        bool backTiled = false;
    };
    /// create() and the load functions below for every map `files` names, the
    /// files decoded at the same time on threads of their own. The error is
    /// the first that create(), loadNightMap(), loadCloudMap() and
    /// loadBackImage() called in this order would report.
    /// The globe's maps are read as `reading` says (the background picture
    /// always whole).
    static Created createWithMaps(const QSize& size, const MapFiles& files,
                                  const RenderOptions& options = RenderOptions(),
                                  const MapReading& reading = MapReading());
    ~Renderer();

    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;

    /// Applies every option through its setter below; a value a setter
    /// ignores leaves the current one.
    void configure(const RenderOptions& options);

    // The optional maps load once; later calls do nothing. Each returns the
    // message (without a newline) when its file cannot be found or read, or
    // memory runs out, and then leaves the renderer as it was.

    /// Loads the night map (null: "./maps/mapnight.bmp").
    [[nodiscard]] std::optional<QByteArray> loadNightMap(const char* fileName);
    /// For a non-null name, loads and prepares the cloud map (drawn with the
    /// options' cloud filter); null loads nothing.
    [[nodiscard]] std::optional<QByteArray> loadCloudMap(const char* fileName);
    /// Loads the background picture (null: "./maps/back.bmp"), stretched to
    /// the output size with a smooth filter unless `tiled`.
    [[nodiscard]] std::optional<QByteArray> loadBackImage(const char* fileName, bool tiled);

    /// Replaces the cloud map, loaded or not, with `image` (as MapImage::decode
    /// gives it), prepared as loadCloudMap prepares a file's, so that a frame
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

    /// Sets the point facing the viewer (degrees, north and east positive),
    /// carried over the poles and into [-90, 90] x [-180, 180].
    void setViewPos(double lat, double lon);
    double getViewLat() const;   ///< degrees, north positive
    double getViewLong() const;  ///< degrees, east positive

    /// Rotation of the globe image in degrees; positive turns it clockwise.
    void setRotation(double degrees);
    double getRotation() const;  ///< degrees, positive clockwise

    /// Globe diameter as a fraction of the shorter side of the globe area
    /// (RenderOptions::globeAreaPx; the image without one).
    void setZoom(double zoom);
    double getZoom() const;
    /// Field of view in degrees, strictly between 0 and RenderOptions::kMaxFovDeg.
    void setFov(double degrees);

    /// Sets the moment drawn (seconds since 1970-01-01 UTC) and derives the
    /// sub-solar point and the light direction from it.
    void setTime(unsigned long t);
    unsigned long getTime() const;
    double getSunLat() const;    ///< sub-solar latitude, degrees, north positive
    double getSunLong() const;   ///< sub-solar longitude, degrees, east positive

    /// The markers to draw; the renderer keeps the pointer and does not own it.
    void setMarkerList(const MarkerList* l);
    void showMarkers(bool visible);
    void showLabel(bool visible);
    void showStars(bool visible);
    /// Label offsets in pixels; the sign of each selects the image edge.
    void setLabelPos(int x, int y);
    /// Fraction (0 ... 1) of the day side, in light value, that is shaded.
    void setShadeArea(double area);
    /// Brightness of the unlit side per channel, 0 (black) ... 1 (as day).
    void setAmbientRGB(double red, double green, double blue);

    /// n grid lines per quarter circle (n > 0).
    void setNumGridLines(int n);
    int getNumGridLines() const;
    /// n grid dots per full circle (n > 0).
    void setNumGridDots(int n);
    int getNumGridDots() const;
    /// 0: no grid, 1: plain grid, 2: shaded grid; other values become 0.
    void setGridType(int type);
    int getGridType() const;

    /// Pixels by which the globe centre moves right (x) and down (y).
    void setShift(int x, int y);
    int getShiftX() const;
    int getShiftY() const;

    /// Fraction of all image pixels that become stars.
    void setStarFrequency(double frequency);
    double getStarFrequency() const;

    /// Sharpness of the terminator, 0 ... 0.9999 (>= 1 stores 0.9999, < 0 stores 0).
    void setTransition(double transition);
    double getTransition() const;

    /// The number of threads that trace the globe, the calling thread
    /// included (at least 1); the default is the number of cores the process
    /// may run on. Frames are
    /// bit-identical for every count.
    void setThreadCount(int threads);
    int getThreadCount() const;

    /// What renderFrame() runs on the calling thread before each row that
    /// thread traces, and every few milliseconds while it waits for the
    /// others: the program processes pending events there. Empty: nothing.
    void setRowCallback(std::function<void()> callback);

    /// Draws one complete frame into the offscreen image: background, stars,
    /// globe, grid, markers and label, as the options switch them on. A map
    /// whose pyramid has been built since the last frame is drawn from now on.
    void renderFrame();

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
    /// globe's centre covers more than this many of the map's texels.
    /// Up to 1.5 the map's full texels are read bilinearly as they always
    /// were: then every texel still reaches some pixel, and at the default
    /// maps' 2048 x 1024 frames down to 1280 x 720, or 333 x 177 magnified
    /// 2.5 times, stay as they were.
    static constexpr double kFilterAboveTexels = 1.5;

    /// The renderer's shading rule, the colour 0xFFRRGGBB it gives a globe
    /// point of the maps loaded at a light value: lon in radians (east
    /// positive, -3pi ... 3pi), row = minus the latitude in radians (-pi/2 at
    /// the north pole), light = pow(cos of the sun angle, 1 - transition).
    /// The frame's globe pixels and the shaded grid take their colour from it.
    QRgb getPixelColor(double lon, double row, double light) const;

    /// The camera of the current settings: image size, view, zoom, field of
    /// view, rotation and shift.
    GlobeView globeView() const;

    double getFocalLength() const;   ///< pixels
    double getViewDistance() const;  ///< model units (globe radius 1000)
    int getScreenRadius() const;     ///< radius of the globe disc of the last frame, pixels

    /// The camera of a renderer for an output of `size` pixels created with
    /// `options` and turned to latDeg, lonDeg (degrees) by setViewPos(): its
    /// globeView(), without maps or a frame, for tools that lay out places.
    static GlobeView cameraFor(const QSize& size, const RenderOptions& options, double latDeg, double lonDeg);

private:
    static constexpr double kGlobeRadius = 1000.0;   // model units

    /// The focal length (pixels) and view distance (model units) of a camera.
    struct Lens {
        double focalLength;
        double viewDistance;
    };
    /// A view centre, radians, north and east positive.
    struct ViewCentre {
        double latRad;
        double lonRad;
    };
    /// The renderer drawing into `frame` with the day map `day`.
    Renderer(QImage frame, DecodedMap day, const RenderOptions& options, std::shared_ptr<TracePool> threads);
    static QImage scaledBackground(const QImage& source, const QSize& size);
    static Created createFromDecoded(const QSize& size, DecodedMap day, const RenderOptions& options,
                                     const MapReading& reading);
    // Take a map read as the map of its kind.
    void useDayMap(DecodedMap map);
    std::optional<QByteArray> useNightMap(DecodedMap map);
    std::optional<QByteArray> useCloudMap(DecodedMap map);
    std::optional<QByteArray> useBackImage(QImage loaded, bool tiled);
    /// Takes the maps whose pyramids have been built since the last frame.
    void adoptBuiltMaps();

    /// What every traced row of one frame shares.
    struct FrameSetup {
        GlobeView::Rotation worldFromView;
        double F, D, R;
        double b, bb, K4;     // ray-sphere terms: b, b^2 and 4 K
        double exponent;      // 1 - transition
        int W, H;
        QRgb* bits;           // the frame's pixels, rows `stride` words apart
        qsizetype stride;
        bool mirror;
        int mirrorSum;        // raster columns x and mirrorSum - x are each other's mirror image
    };

    /// Recomputes focalLength and viewDistance from fov, zoom and globe area.
    void calcDistance();
    /// The size a frame of `frameSize` with `options` fits the globe into.
    static QSize globeAreaFor(const QSize& frameSize, const RenderOptions& options);
    /// The lens that shows a disc of `zoom` times the shorter side of `size`
    /// with the field of view `fovRad`.
    static Lens lensFor(const QSize& size, double fovRad, double zoom);
    /// `zoom` limited to discs whose radius fits (see setZoom()).
    static double limitedZoom(const QSize& size, double zoom);
    /// latDeg, lonDeg carried over the poles and into [-90, 90] x [-180, 180]
    /// degrees, in radians; a value that is no number becomes 0.
    static ViewCentre viewCentre(double latDeg, double lonDeg);
    /// Recomputes the sub-solar point and the light vector from renderTime.
    void calcLightVector();
    /// Sets every byte of the frame to 0, in bands on the trace threads.
    void clearFrame();
    /// Fills the whole image from the background picture, tiled from the
    /// top-left corner (a stretched background already has the image's size).
    void copyBackImage();
    /// Sets W * H * starFrequency (truncated) grey star pixels, three draws
    /// of the runtime's random generator per star: column, row, brightness.
    void drawStars();
    /// Draws the grid of gridType over the globe.
    void drawGrid();
    /// Per map of a frame, the texels of its full level a radian of longitude
    /// (X) and of latitude (Y) spans; 0 for a map drawn from its full level
    /// alone, as every map is in a frame that shrinks none.
    struct MapScales {
        double dayX, dayY, nightX, nightY, cloudsX, cloudsY;
    };
    /// Each map's lod at one pixel (MapPyramid::sampleFiltered): log2 of the
    /// full level's texels the pixel covers, minus infinity where it is not
    /// filtered.
    struct MapLods {
        double day, night, clouds;
    };
    /// The part of raster row j that the disc covers: columns startX to
    /// endX (the left half only where the frame is mirrored), dy = H/2 - j
    /// (pixels, up) with dy^2 and F^2, and the row's pixels.
    struct RowSpan {
        int startX, endX, dy;
        double dy2, F2;
        QRgb* out;
    };
    /// The span of row j; nothing for a row shifted off the image.
    std::optional<RowSpan> rowSpan(int j, const FrameSetup& f) const;
    /// Where a pixel's ray meets the globe: the pixel's offset dx, dy from
    /// the centre (pixels, y up), the ray's parameter t, the hit point in the
    /// view frame (px, py, pz) and in the world frame (X, Y, Z), X^2 + Z^2
    /// and its root (globe units), and its longitude and row (radians, as
    /// MapImage reads them).
    struct Hit {
        int dx, dy;
        double t, px, py, pz, X, Y, Z, rho2, rho, lon, row;
    };
    /// The hit of the pixel in column dx (from the centre) of `span`;
    /// nothing where its ray misses the globe.
    static inline std::optional<Hit> hitAt(int dx, const RowSpan& span, const FrameSetup& f);
    /// The world point of the hit's mirror image in the view's vertical
    /// plane (px negated), as X, Y, Z.
    static inline void mirrorPoint(const Hit& h, const FrameSetup& f, double mirrored[3]);
    /// Each map's lod at the pixel of `h`, from how far its surface point
    /// moves when the pixel moves a column or a row.
    static MapLods lodsAt(const Hit& h, const FrameSetup& f, const MapScales& scales);
    /// Texels per radian of `map` where it is drawn from its smaller levels, else 0.
    double filterScale(const MapPyramid& map, double texelsPerRadian) const;
    MapScales mapScales() const;
    void traceRow(int j, const FrameSetup& f) const;
    /// What runs on this thread between the rows it traces.
    std::function<void()> rowsCallback();
    void traceRowFiltered(int j, const FrameSetup& f, const MapScales& scales) const;
    /// The smaller levels of each map `scales` filters that has none yet.
    void makeLevels(const MapScales& scales);
    double lightValue(double X, double Y, double Z, const FrameSetup& f) const;
    void mixClouds(double lon, double row, double light, int day[3], int night[3]) const;
    QRgb shade(double lon, double row, double light) const;
    QRgb shade(double lon, double row, const MapImage::Cell& dayRow, double light) const;
    QRgb shadeFiltered(double lon, double row, double light, const MapLods& lods) const;
    QRgb mix(const int day[3], const int night[3], double light) const;
    void coverWithClouds(const int cloud[3], double light, int day[3], int night[3]) const;

    std::unique_ptr<QImage> offscreenImage;   // never null
    const MarkerList* markerList = nullptr;
    bool markersVisible;
    bool labelVisible;
    bool starsVisible;
    double starFrequency;
    int labelX = 0, labelY = 0;
    int shiftX, shiftY;
    bool nightMapLoaded = false;
    bool cloudMapLoaded = false;
    bool backImageLoaded = false;
    double viewLat, viewLong;
    double rotation;
    double sunLat, sunLong;
    unsigned long renderTime = 0;
    double globeRadius;
    double focalLength = 0;
    double viewDistance = 0;
    double ambientRed, ambientGreen, ambientBlue;
    double shadeArea = 1.0;
    double lightX = 0, lightY = 0, lightZ = 1;
    double fov;
    double zoom;
    QSize globeArea;   // pixels, what zoom counts from
    int screenRadius = 0;
    int gridType;
    double transition;
    int cloudFilter;

    double textScale = 1.0;   // names and label: 12 points times this
    bool textFontPrepared = false;
    MarkerOverlay markerOverlay;
    GridOverlay gridOverlay;

    std::shared_ptr<TracePool> pool;   // shared with the renderers of other screens
    std::function<void()> rowCallback = [] {};

    // Last, each with its colour table: the fields the frame loop reads above
    // stay at short offsets.
    MapImage backMap;            // of the frame's size unless tiled
    QImage backSource;           // the background as read, for renderers of other sizes
    bool backTiled = false;
    MapImage dayMap;             // the full levels of the pyramids below
    MapImage nightMap;
    MapImage cloudMap;
    MapPyramid dayLevels;
    MapPyramid nightLevels;
    MapPyramid cloudLevels;
    MapReading reading;
    // Maps being built; each is drawn once its build is finished.
    std::shared_ptr<PyramidBuild> dayBuild, nightBuild, cloudBuild;
};

#endif
