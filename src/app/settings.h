// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef VANDRI_APP_SETTINGS_H
#define VANDRI_APP_SETTINGS_H

#include "maps/mapreading.h"
#include "render/renderoptions.h"

#include <QByteArray>
#include <QSize>
#include <QString>
#include <QUrl>

#include <climits>
#include <optional>

/// How the viewing position is chosen for each frame.
enum class ViewMode { Fixed, SunRelative, MoonPosition, Random, Orbit };

/// Everything the command line sets, each with its default (written here or
/// in RenderOptions, nowhere else). Angles in degrees, latitude positive
/// north, longitude positive east.
struct Settings {
    static constexpr int kDefaultDelayS = 300;
    static constexpr int kMaxDelayS = INT_MAX / 1000;   ///< the timer takes int milliseconds
    static constexpr int kDefaultGridDotsPerGap = 15;   ///< -grid2: dots between two grid lines
    static constexpr double kDefaultCloudRefreshHours = 3.0;
    static constexpr double kMinCloudRefreshHours = 0.5;   ///< the least -cloudrefresh takes

    // The viewing position.
    ViewMode viewMode = ViewMode::SunRelative;
    double viewLatDeg = 0.0;           ///< fixed point, or offset from the sub-solar point
    double viewLonDeg = 0.0;
    double orbitPeriodS = 0.0;         ///< seconds
    double orbitInclinationDeg = 0.0;  ///< -90 ... 90
    double orbitShift = 0.0;           ///< ground-track offset per orbit turn, >= 0

    // Time.
    int delayS = kDefaultDelayS;       ///< seconds between frames, >= 1
    double timeWarp = 1.0;             ///< simulated seconds per real second, >= 0

    // Drawing.
    RenderOptions render;
    bool rotationGiven = false;              ///< -rot was given (a flat map is never rotated)
    int gridDotsPerGap = kDefaultGridDotsPerGap;
    std::optional<QByteArray> mapFile;       ///< empty: the default day map
    bool useNightMap = false;
    std::optional<QByteArray> nightMapFile;  ///< empty: the default night map
    bool useCloudMap = false;
    std::optional<QByteArray> cloudMapFile;  ///< empty: clouds filter only
    std::optional<QUrl> cloudUrl;            ///< -cloudurl: the live cloud map, over -cloudmapfile
    double cloudRefreshHours = kDefaultCloudRefreshHours;   ///< hours between fetches of cloudUrl
    qint64 mapCacheBytes = MapReading().cacheBudgetBytes;   ///< -mapcache: the large maps' pyramids together
    bool useBackImage = false;
    std::optional<QByteArray> backImageFile;
    bool backImageTiled = false;
    bool loadDefaultMarkers = true;
    std::optional<QSize> size;               ///< empty: the size of each screen, device pixels
    bool span = false;                       ///< one frame over the whole desktop, not one a screen

    // Output.
    bool dump = false;                       ///< one image to outFileName, then end
    QString outFileName = QStringLiteral("vandri-dump.bmp");
    bool dumpCmd = false;                    ///< each image to dumpFile, then dumpCommand
    QByteArray dumpCommand;                  ///< the user's command and the quoted image path
    QByteArray dumpFile;                     ///< the image path, in the working directory
    bool kde = false;                        ///< a desktop window of our own
    bool once = false;                       ///< one frame on the desktop, then end
};

#endif
