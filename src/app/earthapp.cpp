#include "app/earthapp.h"

#include "common/softassert.h"
#include "display/rootbackground.h"
#include "render/renderer.h"

#include <QImage>
#include <QScreen>
#include <QTimer>

#include <cstdint>
#include <new>
#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace {
const char* const kMapDirectory = "./maps";
const char* const kDefaultMarkerFile = "/vandri-markers";
constexpr int kMillisecondsPerSecond = 1000;
constexpr int kFirstFrameDelayMs = 1;

unsigned long currentTime() { return static_cast<unsigned long>(std::time(nullptr)); }
} // namespace

EarthApplication::EarthApplication(int& argc, char** argv)
    : QApplication(argc, argv), argCount(argc), argValues(argv)
{
    parseCommandLine();
    if (once || dump)
        kde = false;
}

EarthApplication::~EarthApplication()
{
    VANDRI_CHECK(r != NULL, "earthapp");
    delete r;
    VANDRI_CHECK(timer != NULL, "earthapp");
    if (timer)
        timer->stop();
    delete timer;
    delete rootBackground;
    std::free(dumpCommand);
    std::free(dumpFile);
}

void EarthApplication::parseCommandLine()
{
    for (int i = 1; i < argCount; ++i) {
        std::fprintf(stderr, "Unknown command line switch: %s\n\n", argValues[i]);
        std::exit(1);
    }
}

void EarthApplication::setPriority(int) {}

const char* EarthApplication::argumentOrNull(int index) const
{
    return index >= 0 && index < argCount ? argValues[index] : nullptr;
}

QSize EarthApplication::outputSize() const
{
    if (sizeGiven)
        return imageSize;
    QScreen* screen = primaryScreen();
    return screen ? screen->virtualSize() : QSize();
}

void EarthApplication::createRenderer()
{
    r = new (std::nothrow) Renderer(outputSize(), argumentOrNull(mapFileArg));
    if (!r) {
        std::fputs("Not enough memory!\n", stderr);
        std::exit(1);
    }
}

void EarthApplication::init()
{
    defaultMarkerPath = QString::fromLatin1(kMapDirectory) + QString::fromLatin1(kDefaultMarkerFile);
    createRenderer();
    if (useNightMap)
        r->loadNightMap(argumentOrNull(nightMapFileArg));
    if (useCloudMap)
        r->loadCloudMap(argumentOrNull(cloudMapFileArg), cloudFilter);
    if (useBackImage)
        r->loadBackImage(argumentOrNull(backImageArg), tiled);
    applyViewSettings();
    loadMarkers();
    applyDrawingSettings();

    timer = new QTimer(this);
    connect(timer, &QTimer::timeout, this, &EarthApplication::recalc);
    QTimer::singleShot(kFirstFrameDelayMs, this, &EarthApplication::recalc);
    timer->start(delay * kMillisecondsPerSecond);
}

void EarthApplication::applyViewSettings()
{
    r->setViewPos(viewLat, viewLong);
    r->setZoom(zoom);
    r->setAmbientRGB(ambientRed, ambientGreen, ambientBlue);
    if (fov != -1.0)
        r->setFov(fov);
}

// The default marker file follows the files of -markerfile. A file that
// cannot be opened ends the program without a message; the reader reports
// a syntax error itself.
void EarthApplication::loadMarkers()
{
    if (loadDefaultMarkers && !markerList.loadMarkerFile(defaultMarkerPath.toLocal8Bit().constData()))
        std::exit(1);
}

void EarthApplication::applyDrawingSettings()
{
    r->setMarkerList(&markerList);
    r->showMarkers(showMarkers);
    r->setLabelPos(labelX, labelY);
    r->setShadeArea(shadeArea);
    r->showLabel(showLabel);
    r->setNumGridLines(grid1);
    r->setNumGridDots(4 * grid1 * grid2);
    r->setGridType(gridType);
    r->setShift(shiftX, shiftY);
    r->setStarFrequency(starFrequency);
    r->showStars(showStars);
    r->setTransition(transition);
    r->setRotation(rotation);
}

void EarthApplication::setViewPosForTime(unsigned long)
{
    switch (positionMode) {
    case Fixed:
        break;
    case SunRelative:
        r->setViewPos(r->getSunLat() + viewLat, r->getSunLong() + viewLong);
        break;
    case MoonPosition:
    case Random:
    case Orbit:
        r->setViewPos(viewLat, viewLong);
        break;
    }
}

// A tick that falls due while a frame cycle is still running (the renderer
// and this cycle process events) is skipped: the renderer is not re-entrant.
void EarthApplication::recalc()
{
    if (inFrameCycle)
        return;
    inFrameCycle = true;
    VANDRI_CHECK(r != NULL, "earthapp");
    if (firstFrame) {
        firstFrame = false;
        startTime = currentTime();
        processEvents();
        r->setTime(startTime);
        setViewPosForTime(startTime);
        r->renderFrame();
        if (dump) {
            QImage* image = r->getImage();
            image->save(outFileName, "BMP");
            delete image;
            std::exit(0);
        }
    }
    showImage();
    prerenderNext();
    inFrameCycle = false;
}

void EarthApplication::showImage()
{
    QImage* image = r->getImage();
    if (!rootBackground)
        rootBackground = new RootBackground;
    rootBackground->show(*image);
    delete image;
    if (once) {
        processEvents();
        std::exit(0);
    }
}

void EarthApplication::prerenderNext()
{
    const unsigned long now = currentTime();
    const uint32_t elapsed = static_cast<uint32_t>(now) + static_cast<uint32_t>(delay)
                             - static_cast<uint32_t>(startTime);
    nextTime = static_cast<unsigned long>(static_cast<double>(startTime)
                                          + static_cast<double>(elapsed) * timeWarp);
    r->setTime(nextTime);
    setViewPosForTime(nextTime);
    r->renderFrame();
}
