// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef VANDRI_APP_URLFEED_H
#define VANDRI_APP_URLFEED_H

#include "app/cloudcache.h"
#include "app/clouddownload.h"
#include "app/proxysettings.h"

#include <QByteArray>
#include <QObject>
#include <QProcessEnvironment>
#include <QString>
#include <QTimer>
#include <QUrl>
#include <QVariant>

#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <optional>

class QNetworkAccessManager;

/// A file fetched from a URL and kept fresh (the cloud map of -cloudurl, the
/// element files of -saturl): fetched at start-up and again every refresh
/// period, each new body decoded and checked on a thread of its own while
/// the frames go on with what they have, and kept on disk with its
/// validators, so that a refresh asks "has it changed?" and a start without
/// network has the last copy at once.
///
/// Schedule: after a good attempt (a new image or a 304) the next one comes
/// one refresh period later; after n failed ones in a row, 2^(n-1) periods
/// later, at most kMaxBackoffPeriods (P, 2P, 4P, 8P, 8P, ...). A failed
/// attempt prints one line on standard error with what is fetched, the URL
/// and the cause, and the copy in use stays; one older than kStalePeriods
/// periods is named with its age. The failed attempts in a row and the time of the next are kept
/// in the cache, so that a restart (a -dump run by cron) waits as a running
/// program does, with the cached copy, and a good attempt clears them.
/// Timing runs on the monotonic clock; the cache's times are wall clock
/// seconds, as they must survive a restart.
class UrlFeed : public QObject
{
    Q_OBJECT

public:
    static constexpr int kMaxBackoffPeriods = 8;
    static constexpr int kStalePeriods = 3;
    /// The total time-out is this many stall time-outs (20 s and 120 s).
    static constexpr int kTotalPerStall = 6;

    /// A body made usable, or why it is not.
    struct Decoded {
        QVariant value;   ///< what value() hands out; unused on failure
        QString error;    ///< the cause, one line without a newline; empty on success
    };
    /// Decodes and checks a body that came from outside; called on any thread.
    using Decoder = std::function<Decoded(const QByteArray& body)>;

    struct Options {
        QString what;                                 ///< names the file in the messages: "cloud map"
        Decoder decode;
        QUrl url;                                     ///< http, https or file
        std::chrono::milliseconds refresh{};          ///< the period P, above 0
        QString cacheDirectory;
        CloudDownload::Limits limits;
        ProxySettings proxies;                        ///< for http and https
        bool once = false;                            ///< one attempt at most (-dump, -once)
    };
    /// The options for `url` fetched every `refreshHours` (at most what a
    /// timer holds, about 596 h), cached in `cacheSubdirectory` of
    /// $XDG_CACHE_HOME/vandri ("clouds"), through the proxies `env` names
    /// (ProxySettings).
    /// For tests, `env` may replace the period with VANDRI_CLOUD_REFRESH_MS
    /// and the stall time-out with VANDRI_CLOUD_TIMEOUT_MS (milliseconds
    /// above 0 each; the total time-out follows as kTotalPerStall times it).
    static Options options(QString what, Decoder decode, const QUrl& url, double refreshHours, bool once,
                           const QProcessEnvironment& env, const QString& cacheSubdirectory);

    explicit UrlFeed(Options options);
    ~UrlFeed() override;

    /// Takes the cached copy of the URL, decoded at once so that the first
    /// frame has it, and starts the first attempt: at once, unless the copy
    /// was fetched less than a period ago and its Cache-Control max-age or
    /// Expires has not run out, or failed attempts of an earlier run put the
    /// next one later; then when that time comes (never with once).
    void start();
    /// Processes events until the first attempt has ended, which the
    /// time-outs bound; returns at once when no attempt is due.
    void waitForFirstAttempt();

    /// Whether a copy came that take() has not handed out yet.
    bool hasNew() const { return valueIsNew; }
    /// The value of the newest copy as the decoder gave it (null while there
    /// is none); hasNew() is false after it.
    QVariant take();

    /// The delay before the next attempt after `failures` failed attempts in
    /// a row (0: after a good one), at most what a timer holds.
    static std::chrono::milliseconds retryDelay(std::chrono::milliseconds refresh, int failures);

private:
    /// How long the failed attempts kept in the cache hold the next one
    /// back (taking their count over); nothing when they do not.
    std::optional<std::chrono::milliseconds> backOffLeft();
    void attempt();
    void downloaded();
    void decoded();
    void confirmed(const CloudCache::Headers& headers);
    void succeeded();
    void failed(const QString& cause);
    void attemptEnded(std::chrono::milliseconds nextIn);
    void takeNewValue(QVariant value);
    /// Prints "vandri: WHAT URL: " and `text` on standard error.
    void say(const QString& text) const;

    Options opts;
    QString urlText;   ///< fully encoded, without a password
    CloudCache cache;
    std::unique_ptr<QNetworkAccessManager> manager;
    std::unique_ptr<CloudDownload> download;
    QTimer nextAttempt;

    std::optional<CloudCache::Record> record;   ///< the cache's side file for the copy in use
    QByteArray pendingBody;                     ///< the body being decoded
    CloudCache::Headers pendingHeaders;
    std::future<Decoded> decoding;

    QVariant current;
    bool valueIsNew = false;
    int failures = 0;
    bool firstAttemptDone = false;
    bool staleReported = false;
    bool attemptsUnkeptReported = false;
};

#endif
