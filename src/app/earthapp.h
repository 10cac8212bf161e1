// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef VANDRI_APP_EARTHAPP_H
#define VANDRI_APP_EARTHAPP_H

#include "app/screenlayout.h"
#include "app/settings.h"
#include "markers/markerlist.h"
#include "maps/mapsearch.h"
#include "render/renderer.h"

#include <QApplication>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class InstanceLock;
class QuitSignals;
class SatelliteFeeds;
class UrlFeed;
class SessionWatch;
class WakeWatcher;
struct SwitchFailure;
struct DesktopFrames;
class Output;
struct OutputChoice;

/// The program: settings from the command line, start-up, and the timer-driven
/// frame cycle that renders the globe and shows it on the desktop. The only
/// part of the program that ends the process: errors that the layers below
/// report come here, are printed, and end it with their status.
///
/// Angles are degrees, latitude positive north, longitude positive east.
class EarthApplication : public QApplication
{
    Q_OBJECT

public:
    /// Initialises the toolkit and reads the command line into the settings
    /// (errors end the program there).
    EarthApplication(int& argc, char** argv);

    /// Chooses Qt's offscreen platform when there is no display at all, so
    /// that -dump works on servers, and on a Wayland session without X the
    /// Wayland platform with the offscreen one behind it, so that a missing
    /// Wayland plugin is no obstacle; returns argc. Called before the toolkit
    /// starts.
    static int& prepareDisplay(int& argc);
    /// Whether prepareDisplay chose the Wayland platform with the offscreen
    /// one as its fallback (a Wayland session without DISPLAY).
    static bool waylandPlatformFallback();
    ~EarthApplication() override;

    /// Start-up: creates the renderer at the output size, loads the maps,
    /// hands it the settings and starts the frame timer.
    void init();

    /// Sets the scheduling priority (nice value, -20 ... 19) of the process
    /// and the workers it starts later; a failure is reported on standard
    /// error and the program goes on.
    void setPriority(int priority);

    /// Every switch the program takes, by name.
    static QStringList switchNames();

    /// Prints the version line and the usage synopsis to standard output.
    void printUsage();
    /// Prints the version line and the help for every switch to standard output,
    /// with the image formats Qt reads and writes here.
    void printHelp();

public slots:
    /// One frame cycle, at every tick: renders the frames of this moment and
    /// shows them.
    void recalc();
    /// A frame of this moment at once, and the next tick an interval after it
    /// (a resume, a clock step, a new time zone, SIGUSR1). Asked for during a
    /// frame cycle, the frame follows that cycle; before the first frame,
    /// nothing more is needed.
    void showFrameNow();
    /// Follows a change of the screens (added, removed, moved, resized, a new
    /// work area): the next frames are rendered for the new layout at once.
    void followScreens();
    /// Shows the maps whose pyramids were built while the frames showed the
    /// default maps.
    void mapsReady();

private:
    /// Reads the switches into the settings; ends the program for a switch
    /// that acts at once (-help, -quit, -refresh) and after a failure.
    void parseCommandLine();
    /// Prints `failure` and, for an error on the command line, the usage
    /// text; ends with status 1.
    [[noreturn]] void endWith(const SwitchFailure& failure);
    /// Prints `message` and a newline on standard error; ends with status 1.
    [[noreturn]] void fatal(const QByteArray& message);
    /// A desktop run: catches SIGTERM and SIGHUP, then ends the instance
    /// running on this display and takes its place; one that does not end
    /// ends this program, a lock file that cannot be used is reported.
    void claimDisplay();
    /// -quit: ends the instance running on this display, then the program.
    [[noreturn]] void quitRunning();
    /// -refresh: asks the instance running on this display for a frame, then
    /// ends the program (status 1 when none runs).
    [[noreturn]] void refreshRunning();
    /// A looping run follows resumes, clock steps and zone changes.
    void watchTime();
    /// A looping run on a Wayland session without the toolkit's Wayland
    /// connection ends when the compositor does.
    void watchSession();
    /// One screen's renderer and the area it draws for.
    struct ScreenRenderer {
        ScreenArea area;
        std::unique_ptr<Renderer> renderer;
    };

    ScreenLayout wantedLayout() const;
    QSize compositorSize() const;
    void watchScreens();
    void relayout();
    void showNow();
    void buildRenderers();
    std::unique_ptr<Renderer> createRenderer(const ScreenArea& area, const Renderer* model);
    MapSearch::Files mapFiles() const;
    void loadMarkers();
    /// -cloudurl: the cached map at once; with -dump and -once the first fetch too.
    void startCloudFeed();
    /// -satfile and -saturl: the files and cached copies at once; with -dump
    /// and -once the first fetches too.
    void startSatellites();
    /// Gives the renderers the cloud map that came since the last frame.
    void takeNewCloudMap();
    /// Gives `renderer` the feed's map, which the other screens' renderers then share.
    void useCloudImage(Renderer& renderer, const QImage& image);
    bool loadMarkerFile(const QByteArray& path);
    /// The frame time of the wall-clock second `now`: the start plus the
    /// seconds since, times -timewarp, within the time type.
    unsigned long warpedTime(unsigned long now) const;
    /// Renders the frames of the wall-clock second `now`, in the time zone in
    /// force now.
    void renderAt(unsigned long now);
    void renderAll(unsigned long t);
    /// Hands the renderer of a frame that covers the desktop the memory the
    /// output shows frames from, where it has some.
    void drawIntoOutputMemory();
    /// Leaves a frame cycle: a relayout or a frame asked for during it follow.
    void endFrameCycle();
    DesktopFrames currentFrames() const;
    void showImage();
    /// The output the settings and the session name.
    OutputChoice outputChoice() const;

    // Declared first, so they go last: the lock is released and the signals
    // are left to their default action only when the outputs are gone.
    std::unique_ptr<QuitSignals> quitSignals;
    std::unique_ptr<InstanceLock> instanceLock;
    Settings settings;
    MarkerList markerList;
    ScreenLayout layout;
    std::vector<ScreenRenderer> screenRenderers;
    std::unique_ptr<Output> output;
    std::unique_ptr<UrlFeed> cloudFeed;   ///< with -cloudurl only
    std::unique_ptr<SatelliteFeeds> satellites;   ///< with -satfile or -saturl only
    QTimer timer;
    std::unique_ptr<WakeWatcher> wakeWatcher;
    std::unique_ptr<SessionWatch> sessionWatch;

    unsigned long startTime = 0;   ///< seconds since 1970-01-01 UTC
    bool firstFrame = true;
    bool inFrameCycle = false;
    bool relayoutPending = false;  ///< the screens changed during a frame cycle
    bool mapsReadyPending = false; ///< a map was built during a frame cycle
    bool framePending = false;     ///< a frame was asked for during a frame cycle
    bool waitingReported = false;  ///< "no screen" said since the last screen went
    bool headless = false;         ///< no display: the offscreen platform renders for -dump
    int argCount = 0;              ///< the arguments left after the toolkit took its own
    char** argValues = nullptr;
};

#endif
