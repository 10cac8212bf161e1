// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef VANDRI_APP_SATELLITEFEEDS_H
#define VANDRI_APP_SATELLITEFEEDS_H

#include "app/settings.h"
#include "app/urlfeed.h"
#include "markers/satellitesky.h"

#include <QByteArray>
#include <QProcessEnvironment>
#include <QString>
#include <QUrl>

#include <memory>
#include <set>
#include <vector>

/// The satellites of -satfile and -saturl: the files read at start-up, each
/// URL fetched and cached as -cloudurl is (UrlFeed, one cache directory a
/// URL below $XDG_CACHE_HOME/vandri/satellites), and the sky they make at
/// each frame's time, worked out once for every screen. Every message goes
/// to standard error once.
class SatelliteFeeds
{
public:
    /// The satellites `settings` ask for, through the proxies and the cache
    /// of `env`.
    SatelliteFeeds(const Settings& settings, QProcessEnvironment env);
    ~SatelliteFeeds();

    /// Reads the files and the cached copies and starts the fetches; with
    /// `once` (-dump, -once) waits for the first attempt of each.
    void start(bool once);

    /// Takes the element files fetched since the last frame and moves every
    /// satellite to `timeS` (seconds since 1970-01-01 00:00 UTC) on up to
    /// `threads` threads.
    void update(double timeS, int threads);

    const SatelliteSky& sky() const { return satellites; }

    /// The cache directory of `url` below $XDG_CACHE_HOME/vandri: a hash
    /// of its fully encoded form, so that each URL keeps its own copy.
    static QString cacheSubdirectory(const QUrl& url);
    /// The check of a fetched element file on any thread: the body itself,
    /// or the cause when it holds no element set.
    static UrlFeed::Decoded decodeElements(const QByteArray& body);

private:
    /// Reads the files and the URLs' bodies again into the sky.
    void rebuild();
    void say(const std::vector<QString>& messages);

    std::vector<QByteArray> files;
    std::vector<QUrl> urls;
    double refreshHours;
    QProcessEnvironment environment;
    std::vector<std::unique_ptr<UrlFeed>> feeds;   ///< one a URL, in the order of urls
    std::vector<QByteArray> bodies;                ///< the element file of each URL; empty: none yet
    SatelliteSky satellites;
    std::set<QString> said;                        ///< the messages printed
};

#endif
