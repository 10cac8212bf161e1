// SPDX-License-Identifier: GPL-2.0-or-later
#include "app/earthapp.h"

#include "app/cloudimage.h"
#include "app/helptext.h"
#include "app/instancelock.h"
#include "app/quitsignals.h"
#include "app/satellitefeeds.h"
#include "app/sessionwatch.h"
#include "app/startuptimes.h"
#include "app/switchparser.h"
#include "app/switchtable.h"
#include "app/urlfeed.h"
#include "app/viewposition.h"
#include "app/wakewatcher.h"
#include "astro/sky.h"
#include "common/availablecores.h"
#include "common/mapdirectories.h"
#include "common/softassert.h"
#include "display/desktopframes.h"
#include "display/output.h"
#include "display/swayoutputs.h"
#include "maps/mapsearch.h"
#include "render/renderer.h"
#include "render/renderer_constants.h"
#include "render/textfont.h"

#include <QFile>
#include <QProcessEnvironment>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QScreen>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <new>
#include <optional>

#include <langinfo.h>
#include <sys/resource.h>

namespace {
const char* const kDefaultMarkerFile = "vandri-markers";
const char* const kNoneRunning = "No vandri is running on this display.";
constexpr int kMillisecondsPerSecond = 1000;
constexpr int kFirstFrameDelayMs = 1;   // a desktop's first frame, after the start's events

constexpr double kLastTime = 4294967295.0;   // s: the end of the unsigned 32-bit time, 2106
const QSize kHeadlessSize(1920, 1080);
// Wayland sessions: the toolkit's Wayland platform where its plugin is
// installed and the compositor answers, else the offscreen platform. The
// desktops' own mechanisms need no window.
const char* const kWaylandPlatforms = "wayland;offscreen";
bool g_headless = false;   // set by prepareDisplay before the toolkit starts
bool g_waylandFallback = false;

/// The current time in the program's time type, unsigned 32-bit seconds: from
/// 2106-02-07 06:28:15 UTC on, that last second.
unsigned long currentTime()
{
    const std::time_t now = std::time(nullptr);
    return static_cast<unsigned long>(std::clamp<std::time_t>(now, 0, static_cast<std::time_t>(kLastTime)));
}

/// The file name given, or null for the renderer's default.
const char* nameOrDefault(const std::optional<QByteArray>& file)
{
    return file ? file->constData() : nullptr;
}

/// Writes Latin-1 text (the help has degree signs) in the locale's
/// character set: UTF-8 for a UTF-8 locale, else as it is.
void printLatin1(QByteArray out)
{
    if (std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0)
        out = QString::fromLatin1(out).toUtf8();
    std::fwrite(out.constData(), 1, static_cast<size_t>(out.size()), stdout);
}
} // namespace

int& EarthApplication::prepareDisplay(int& argc)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY")) {
        g_headless = qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
        g_waylandFallback = !g_headless;
        qputenv("QT_QPA_PLATFORM", g_headless ? "offscreen" : kWaylandPlatforms);
    }
    return argc;
}

bool EarthApplication::waylandPlatformFallback()
{
    return g_waylandFallback;
}

EarthApplication::EarthApplication(int& argc, char** argv)
    : QApplication(prepareDisplay(argc), argv), argCount(argc), argValues(argv)
{
    StartupTimes::mark("toolkit");
    headless = g_headless;
    parseCommandLine();
    if (settings.rotationGiven && settings.render.projection == RenderOptions::Projection::Flat)
        fatal("vandri: -rot: a flat map is always drawn north up; -rot cannot be used with -proj flat");
    if (settings.once || settings.dump)
        settings.kde = false;
    if (settings.kde && platformName() != QLatin1String("xcb")) {
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            fatal("-kde shows the globe in an X11 window, but there is no X display (DISPLAY is not set).");
        fatal("-kde needs the toolkit's X11 platform, not \"" + platformName().toLocal8Bit()
              + "\": set QT_QPA_PLATFORM=xcb.");
    }
    if (headless && !settings.dump) {
        std::fputs("No display found (neither DISPLAY nor WAYLAND_DISPLAY is set); "
                   "use -dump to write the image to a file instead.\n", stderr);
        std::exit(1);
    }
    if (!settings.dump)
        claimDisplay();
    if (settings.kde) {
        output = Output::create(outputChoice());
        if (!output)
            fatal("Not enough memory!");
    }
}

// The members go in reverse order of declaration: the timer, the outputs,
// then the renderer, all before the toolkit.
EarthApplication::~EarthApplication() = default;

[[noreturn]] void EarthApplication::fatal(const QByteArray& message)
{
    std::fprintf(stderr, "%s\n", message.constData());
    std::exit(1);
}

// A desktop run ends the one before it on the same display, so that a second
// start (an autostart and a manual one, or new switches) just takes over.
// Without a usable lock file the program goes on alone.
void EarthApplication::claimDisplay()
{
    quitSignals = QuitSignals::install([this] { showFrameNow(); });
    if (!quitSignals)
        std::fputs("Cannot catch SIGTERM, SIGHUP and SIGUSR1; the first two end the program at once, "
                   "the last is ignored.\n", stderr);
    instanceLock = std::make_unique<InstanceLock>(InstanceLock::sessionLockPath());
    const InstanceLock::Result claimed = instanceLock->takeOver();
    if (claimed.outcome == InstanceLock::Outcome::NotEnded)
        fatal(claimed.message);
    if (claimed.outcome == InstanceLock::Outcome::Unavailable)
        std::fprintf(stderr, "%s\n", claimed.message.constData());
}

// None running is no failure: the display is as -quit asks.
void EarthApplication::quitRunning()
{
    const InstanceLock::Result ended = InstanceLock::endRunning(InstanceLock::sessionLockPath());
    if (ended.outcome == InstanceLock::Outcome::NotEnded || ended.outcome == InstanceLock::Outcome::Unavailable)
        fatal(ended.message);
    if (ended.outcome == InstanceLock::Outcome::NoneRunning)
        std::puts(kNoneRunning);
    std::exit(0);
}

// Unlike -quit, a request that reaches no instance has not done what it was
// asked.
void EarthApplication::refreshRunning()
{
    const InstanceLock::Result asked = InstanceLock::requestFrame(InstanceLock::sessionLockPath());
    if (asked.outcome == InstanceLock::Outcome::Signalled)
        std::exit(0);
    fatal(asked.outcome == InstanceLock::Outcome::NoneRunning ? QByteArray(kNoneRunning) : asked.message);
}

// -size, the headless default and a compositor's size give one frame; the
// toolkit's screens give one a screen (or one over all with -span).
ScreenLayout EarthApplication::wantedLayout() const
{
    if (settings.size)
        return ScreenLayout::single(*settings.size);
    if (headless)
        return ScreenLayout::single(kHeadlessSize);
    if (g_waylandFallback && platformName() == QLatin1String("offscreen"))
        return ScreenLayout::single(compositorSize());
    ScreenLayout screens = ScreenLayout::fromScreens(QGuiApplication::screens(), settings.span);
    // -dump never waits for a screen.
    if (screens.isEmpty() && settings.dump)
        return ScreenLayout::single(kHeadlessSize);
    return screens;
}

// Without the toolkit's Wayland connection, sway's IPC tells the size.
QSize EarthApplication::compositorSize() const
{
    if (const std::optional<QSize> size = SwayOutputs::desktopSize())
        return *size;
    std::fprintf(stderr, "Cannot read the output size from the compositor; drawing %dx%d (-size sets another).\n",
                 kHeadlessSize.width(), kHeadlessSize.height());
    return kHeadlessSize;
}

// The globe and the label go into the part of the screen that panels leave
// free; the frame still covers the whole screen. Without panels the options
// are the user's, so the frame is the one -dump -size gives for that size.
// The first screen's renderer reads the maps; the others share them.
std::unique_ptr<Renderer> EarthApplication::createRenderer(const ScreenArea& area, const Renderer* model)
{
    const RenderOptions options = area.renderOptions(settings.render);

    Renderer::Created created;
    try {
        MapReading reading;   // a single frame waits for large maps' pyramids
        reading.waitForPyramids = settings.dump || settings.once;
        reading.cacheBudgetBytes = settings.mapCacheBytes;
        // The font configuration is read while the maps are.
        if (!model && (options.labelVisible || options.markersVisible))
            render::startFontConfiguration();
        created = model ? Renderer::createSibling(*model, area.rectPx.size(), options)
                        : Renderer::create(area.rectPx.size(), MapSearch::loadAll(mapFiles(), reading), options);
    } catch (const std::bad_alloc&) {
        fatal("Not enough memory!");
    }
    StartupTimes::mark("maps");
    if (!created.renderer)
        fatal(created.error);
    std::unique_ptr<Renderer> renderer = std::move(created.renderer);
    if (!model && cloudFeed)
        useCloudImage(*renderer, cloudFeed->take().value<QImage>());
    renderer->setRowCallback([] { QCoreApplication::processEvents(); });
    renderer->setMarkerList(&markerList);
    if (satellites)
        renderer->setSatellites(&satellites->sky());
    if (!model)
        renderer->setMapsReadyCallback([this] { QMetaObject::invokeMethod(this, &EarthApplication::mapsReady); });
    return renderer;
}

// The maps the settings ask for.
MapSearch::Files EarthApplication::mapFiles() const
{
    MapSearch::Files files;
    files.day = nameOrDefault(settings.mapFile);
    if (settings.useNightMap)
        files.night = nameOrDefault(settings.nightMapFile);
    if (settings.useCloudMap)
        files.clouds = nameOrDefault(settings.cloudMapFile);
    if (settings.useBackImage)
        files.back = nameOrDefault(settings.backImageFile);
    files.backTiled = settings.backImageTiled;
    return files;
}

// A new layout keeps the maps as read: the renderers of the old one are the
// model of the new ones, so a screen change reads no file again.
void EarthApplication::buildRenderers()
{
    const std::vector<ScreenRenderer> old = std::move(screenRenderers);
    screenRenderers.clear();
    for (const ScreenArea& area : layout.areas()) {
        const std::vector<ScreenRenderer>& models = old.empty() ? screenRenderers : old;
        const Renderer* model = models.empty() ? nullptr : models.front().renderer.get();
        screenRenderers.push_back({area, createRenderer(area, model)});
    }
}

void EarthApplication::init()
{
    startCloudFeed();
    startSatellites();
    layout = wantedLayout();
    buildRenderers();
    loadMarkers();
    StartupTimes::mark("markers");
    watchScreens();
    watchTime();
    watchSession();

    connect(&timer, &QTimer::timeout, this, &EarthApplication::recalc);
    // -dump shows nothing that events could still be on the way for.
    QTimer::singleShot(settings.dump ? 0 : kFirstFrameDelayMs, this, &EarthApplication::recalc);
    timer.start(settings.delayS * kMillisecondsPerSecond);   // delayS <= Settings::kMaxDelayS
}

void EarthApplication::watchTime()
{
    if (settings.dump || settings.once)
        return;
    wakeWatcher = std::make_unique<WakeWatcher>();
    connect(wakeWatcher.get(), &WakeWatcher::timeChanged, this, &EarthApplication::showFrameNow);
    if (!wakeWatcher->watchesClock())
        std::fputs("Cannot watch the clock (no timerfd, no system bus): after a resume or a step of the clock "
                   "the globe is right from the next update on.\n", stderr);
}

// Qt's Wayland platform and the X server's connection end the program
// themselves; the offscreen platform has no connection that could break.
void EarthApplication::watchSession()
{
    if (settings.dump || settings.once || !g_waylandFallback || platformName() != QLatin1String("offscreen"))
        return;
    QByteArray error;
    sessionWatch = SessionWatch::connectTo(
        SessionWatch::socketPath(qgetenv("WAYLAND_DISPLAY"), qgetenv("XDG_RUNTIME_DIR")), &error);
    if (!sessionWatch) {
        std::fprintf(stderr, "%s; the end of the session goes unnoticed.\n", error.constData());
        return;
    }
    connect(sessionWatch.get(), &SessionWatch::ended, this, [] {
        std::fputs("The Wayland compositor has gone; vandri ends.\n", stderr);
        QCoreApplication::exit(1);
    });
}

void EarthApplication::watchScreens()
{
    if (settings.size || headless || platformName() == QLatin1String("offscreen"))
        return;
    const auto watch = [this](QScreen* screen) {
        connect(screen, &QScreen::geometryChanged, this, &EarthApplication::followScreens);
        connect(screen, &QScreen::availableGeometryChanged, this, &EarthApplication::followScreens);
        connect(screen, &QScreen::logicalDotsPerInchChanged, this, &EarthApplication::followScreens);
    };
    for (QScreen* screen : QGuiApplication::screens())
        watch(screen);
    connect(this, &QGuiApplication::screenAdded, this, [this, watch](QScreen* screen) {
        watch(screen);
        followScreens();
    });
    connect(this, &QGuiApplication::screenRemoved, this, &EarthApplication::followScreens);
    if (layout.isEmpty())
        relayout();
}

// Several signals come for one change: the layout is read once they are in.
void EarthApplication::followScreens()
{
    QTimer::singleShot(0, this, &EarthApplication::relayout);
}

void EarthApplication::relayout()
{
    if (inFrameCycle) {
        relayoutPending = true;
        return;
    }
    const ScreenLayout wanted = wantedLayout();
    if (wanted == layout && !screenRenderers.empty())
        return;
    layout = wanted;
    buildRenderers();
    if (layout.isEmpty()) {
        if (!waitingReported)
            std::fputs("No screen to draw on; waiting for one.\n", stderr);
        waitingReported = true;
        return;
    }
    waitingReported = false;
    if (firstFrame)
        return;   // the first frame is still to come
    showNow();
}

// The new layout or maps are shown at once, for the time it is now.
void EarthApplication::showNow()
{
    inFrameCycle = true;
    renderAt(currentTime());
    showImage();
    endFrameCycle();
}

// A map built while the frames showed the default map.
void EarthApplication::mapsReady()
{
    if (inFrameCycle) {
        mapsReadyPending = true;
        return;
    }
    if (!firstFrame && !screenRenderers.empty())
        showNow();
}

void EarthApplication::startCloudFeed()
{
    if (!settings.cloudUrl)
        return;
    const bool once = settings.dump || settings.once;
    const UrlFeed::Decoder decodeImage = [](const QByteArray& body) {
        CloudImage::Decoded image = CloudImage::decode(body);
        return UrlFeed::Decoded{QVariant(std::move(image.image)), std::move(image.error)};
    };
    cloudFeed = std::make_unique<UrlFeed>(UrlFeed::options(QStringLiteral("cloud map"), decodeImage,
                                                           *settings.cloudUrl, settings.cloudRefreshHours, once,
                                                           QProcessEnvironment::systemEnvironment(),
                                                           QStringLiteral("clouds")));
    cloudFeed->start();
    if (once)
        cloudFeed->waitForFirstAttempt();
}

void EarthApplication::startSatellites()
{
    if (settings.satFiles.empty() && settings.satUrls.empty())
        return;
    satellites = std::make_unique<SatelliteFeeds>(settings, QProcessEnvironment::systemEnvironment());
    satellites->start(settings.dump || settings.once);
}

void EarthApplication::takeNewCloudMap()
{
    if (!cloudFeed || !cloudFeed->hasNew())
        return;
    Renderer& first = *screenRenderers.front().renderer;
    useCloudImage(first, cloudFeed->take().value<QImage>());
    for (ScreenRenderer& screen : screenRenderers)
        if (screen.renderer.get() != &first)
            screen.renderer->shareCloudMap(first);
}

void EarthApplication::useCloudImage(Renderer& renderer, const QImage& image)
{
    if (image.isNull())
        return;
    if (const std::optional<QByteArray> error = renderer.setCloudImage(image))
        std::fprintf(stderr, "%s\n", error->constData());
}

// A marker file that cannot be read ends the program with one line naming
// it and the reason; the reader reports a syntax error itself.
bool EarthApplication::loadMarkerFile(const QByteArray& path)
{
    QFile file(QString::fromLocal8Bit(path));
    if (!file.open(QIODevice::ReadOnly))
        fatal("Cannot read marker file \"" + path + "\": " + file.errorString().toLocal8Bit());
    file.close();
    return markerList.loadMarkerFile(path.constData());
}

// The default marker file follows the files of -markerfile; it is looked
// for where the maps are.
void EarthApplication::loadMarkers()
{
    if (!settings.loadDefaultMarkers)
        return;
    const std::optional<QString> found = MapDirectories::find(QString::fromLatin1(kDefaultMarkerFile));
    if (!found)
        fatal(QByteArray("Cannot find marker file \"") + kDefaultMarkerFile + "\" in "
              + MapDirectories::listed().toLocal8Bit() + ".");
    if (!loadMarkerFile(found->toLocal8Bit()))
        std::exit(1);
}

// Every screen shows the same moment, its sky worked out once, from the same
// viewing position; a random position is drawn once a tick.
void EarthApplication::renderAll(unsigned long t)
{
    if (screenRenderers.empty())
        return;
    takeNewCloudMap();
    if (satellites)
        satellites->update(static_cast<double>(t), availableCores());
    const Sky sky = Sky::at(t);
    GroundPointDeg view{settings.viewLatDeg, settings.viewLonDeg};
    switch (settings.viewMode) {
    case ViewMode::Fixed:
        break;
    case ViewMode::SunRelative:
        // In degrees of the renderer's pi, as the label shows the sun.
        view = GroundPointDeg{render::toDegrees(sky.sun.latRad) + settings.viewLatDeg,
                              render::toDegrees(sky.sun.lonRad) + settings.viewLonDeg};
        break;
    case ViewMode::MoonPosition:
        view = GroundPointDeg{sky.moon.latDeg, sky.moon.lonDeg};
        break;
    case ViewMode::Random:
        view = randomViewPosition();
        break;
    case ViewMode::Orbit:
        view = orbitViewPosition(settings.orbitPeriodS, settings.orbitInclinationDeg, settings.orbitShift, t);
        break;
    }
    drawIntoOutputMemory();
    for (ScreenRenderer& screen : screenRenderers)
        screen.renderer->renderFrame(sky, view);
}

// A frame that is the whole picture is drawn where the output shows it from
// (the X root window's shared memory) once the output has some to give: that
// spares a copy of every frame.
void EarthApplication::drawIntoOutputMemory()
{
    if (!output || screenRenderers.size() != 1)
        return;
    const ScreenRenderer& screen = screenRenderers.front();
    if (screen.area.rectPx != QRect(QPoint(0, 0), layout.desktopSizePx()))
        return;
    QImage memory = output->frameMemory(screen.area.rectPx.size());
    if (!memory.isNull())
        screen.renderer->drawInto(std::move(memory));
}

DesktopFrames EarthApplication::currentFrames() const
{
    DesktopFrames frames;
    frames.desktopSizePx = layout.desktopSizePx();
    for (const ScreenRenderer& screen : screenRenderers)
        frames.screens.push_back({screen.area.name, screen.area.rectPx, screen.renderer->getImage()});
    return frames;
}

// A tick that falls due while a frame cycle is still running (the renderer
// and this cycle process events) is skipped: the renderer is not re-entrant.
// Each frame is rendered when it is due, so that it shows the moment it is
// shown at, after a resume or a step of the clock too.
void EarthApplication::recalc()
{
    if (inFrameCycle || screenRenderers.empty())
        return;
    inFrameCycle = true;
    if (firstFrame) {
        firstFrame = false;
        startTime = currentTime();
        processEvents();
        // A desktop's output comes before the first frame, which the memory
        // it shows frames from (the X root window's) may then take too.
        if (!settings.dump && !output)
            output = Output::create(outputChoice());
        StartupTimes::mark("frame start");
        renderAt(startTime);
        StartupTimes::mark("first frame");
        StartupTimes::memory("first frame");
        if (settings.dump) {
            // Held to the end: what the output keeps is never freed before it.
            output = Output::create(outputChoice());
            std::exit(output->show(currentFrames()) ? 0 : 1);
        }
    } else {
        renderAt(currentTime());
    }
    showImage();
    endFrameCycle();
}

void EarthApplication::showFrameNow()
{
    if (firstFrame || screenRenderers.empty())
        return;
    if (inFrameCycle) {
        framePending = true;
        return;
    }
    timer.start();   // the next tick an interval after this frame
    recalc();
}

// From the event loop, not from here: a request that keeps coming cannot
// nest frame cycles.
void EarthApplication::endFrameCycle()
{
    inFrameCycle = false;
    if (relayoutPending) {
        relayoutPending = false;
        followScreens();
    }
    if (mapsReadyPending) {
        mapsReadyPending = false;
        QTimer::singleShot(0, this, &EarthApplication::mapsReady);
    }
    if (framePending) {
        framePending = false;
        QTimer::singleShot(0, this, &EarthApplication::showFrameNow);
    }
}

void EarthApplication::showImage()
{
    if (!output)
        output = Output::create(outputChoice());
    const bool shown = output->show(currentFrames());
    if (settings.once) {
        // A picture that could not be shown (its line printed) fails the run.
        output->finish();
        processEvents();
        std::exit(shown ? 0 : 1);
    }
}

// -kde's window is made at start-up, for its size; the others just before
// the first frame.
OutputChoice EarthApplication::outputChoice() const
{
    OutputChoice choice;
    if (settings.kde) {
        choice.kind = OutputChoice::Kind::Window;
    } else if (settings.dump) {
        choice.kind = OutputChoice::Kind::Dump;
        choice.file = settings.outFileName;
    } else if (settings.dumpCmd) {
        choice.kind = OutputChoice::Kind::DumpCommand;
        choice.file = QString::fromLocal8Bit(settings.dumpFile);
        choice.command = settings.dumpCommand;
    } else {
        choice.desktop = DesktopBackground::detect(QProcessEnvironment::systemEnvironment());
    }
    return choice;
}

// Clamped to the time type, so that a huge warp cannot leave its range. A
// clock set back before the start gives an earlier time, as the clock says.
unsigned long EarthApplication::warpedTime(unsigned long now) const
{
    const double elapsedS = static_cast<double>(now) - static_cast<double>(startTime);
    const double t = static_cast<double>(startTime) + elapsedS * settings.timeWarp;
    return static_cast<unsigned long>(std::clamp(t, 0.0, kLastTime));
}

// The C library reads a changed /etc/localtime only in tzset(), and Qt's
// local time and the label's zone name must agree.
void EarthApplication::renderAt(unsigned long now)
{
    tzset();
    renderAll(warpedTime(now));
}

// --- the command line -------------------------------------------------------

// -nice and -markerfile act while the switches are read, so that their
// messages come in the order of the switches; the switches that end the
// reading end the program here.
void EarthApplication::parseCommandLine()
{
    SwitchEffects effects;
    effects.setPriority = [this](int nice) { setPriority(nice); };
    effects.loadMarkerFile = [this](const QByteArray& path) { return loadMarkerFile(path); };
    const SwitchOutcome outcome = SwitchParser(settings, std::move(effects)).parse(argCount, argValues);
    switch (outcome.ending) {
    case SwitchEnding::None:
        return;
    case SwitchEnding::Help:
        printHelp();
        std::exit(0);
    case SwitchEnding::Quit:
        quitRunning();
    case SwitchEnding::Refresh:
        refreshRunning();
    case SwitchEnding::Failure:
        endWith(outcome.failure);
    }
}

void EarthApplication::endWith(const SwitchFailure& failure)
{
    if (!failure.message.isEmpty())
        std::fprintf(stderr, "%s\n", failure.message.constData());
    std::fputs(failure.out.constData(), stdout);
    if (failure.usage)
        printUsage();
    std::exit(1);
}

QStringList EarthApplication::switchNames()
{
    return SwitchTable::names();
}

// The workers that trace the globe start later, with the renderer, and
// inherit the priority from this thread.
void EarthApplication::setPriority(int priority)
{
    errno = 0;
    if (setpriority(PRIO_PROCESS, 0, priority) != 0)
        std::fprintf(stderr, "Cannot set the priority to %d: %s\n", priority, std::strerror(errno));
}

// --- usage and help -----------------------------------------------------------

void EarthApplication::printUsage()
{
    std::printf(helptext::kUsageHeader, helptext::kVersion);
    std::printf(helptext::kUsageLines[0], argValues[0]);
    std::putchar('\n');
    for (int k = 1; k < helptext::kUsageLineCount; ++k) {
        std::fputs(helptext::kUsageLines[k], stdout);
        std::putchar('\n');
    }
}

void EarthApplication::printHelp()
{
    std::printf(helptext::kHelpHeader, helptext::kVersion);
    printLatin1(helptext::helpText(QImageReader::supportedImageFormats(), QImageWriter::supportedImageFormats()));
}
