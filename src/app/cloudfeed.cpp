// SPDX-License-Identifier: GPL-2.0-or-later
#include "app/cloudfeed.h"

#include "common/cachedirectory.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QNetworkAccessManager>
#include <QNetworkProxyFactory>

#include <algorithm>
#include <climits>
#include <cstdio>

namespace {

using std::chrono::milliseconds;

constexpr double kMsPerHour = 3600.0 * 1000.0;
constexpr qint64 kMsPerSecond = 1000;
constexpr milliseconds kLongestTimer{INT_MAX};   // QTimer counts int milliseconds
constexpr int kMaxDoublings = 3;
static_assert(1 << kMaxDoublings == CloudFeed::kMaxBackoffPeriods, "the back-off ends at its most");
const char* const kRefreshVariable = "VANDRI_CLOUD_REFRESH_MS";
const char* const kTimeoutVariable = "VANDRI_CLOUD_TIMEOUT_MS";

/// A variable's whole number of milliseconds above 0; nothing when unset or
/// not such a number.
std::optional<milliseconds> millisecondsIn(const QProcessEnvironment& env, const char* name)
{
    bool ok = false;
    const int ms = env.value(QLatin1String(name)).toInt(&ok);
    if (!ok || ms <= 0)
        return std::nullopt;
    return milliseconds(ms);
}

qint64 nowS() { return QDateTime::currentSecsSinceEpoch(); }

} // namespace

CloudFeed::Options CloudFeed::options(const QUrl& url, double refreshHours, bool once,
                                      const QProcessEnvironment& env)
{
    Options o;
    o.url = url;
    const double ms = std::clamp(refreshHours * kMsPerHour, 1.0, static_cast<double>(kLongestTimer.count()));
    o.refresh = millisecondsIn(env, kRefreshVariable).value_or(milliseconds(static_cast<qint64>(ms)));
    o.cacheDirectory = CacheDirectory::path(env) + QStringLiteral("/clouds");
    if (const std::optional<milliseconds> stall = millisecondsIn(env, kTimeoutVariable)) {
        o.limits.stall = *stall;
        o.limits.total = std::min(*stall * kTotalPerStall, kLongestTimer);
    }
    o.proxies = ProxySettings::fromEnvironment(env);
    o.once = once;
    return o;
}

CloudFeed::CloudFeed(Options options)
    : opts(std::move(options)),
      urlText(opts.url.toString(QUrl::RemovePassword | QUrl::FullyEncoded)),
      cache(opts.cacheDirectory),
      manager(std::make_unique<QNetworkAccessManager>())
{
    manager->setProxyFactory(opts.proxies.factory().release());   // the manager owns it
    nextAttempt.setSingleShot(true);
    connect(&nextAttempt, &QTimer::timeout, this, &CloudFeed::attempt);
}

CloudFeed::~CloudFeed() = default;

milliseconds CloudFeed::retryDelay(milliseconds refresh, int failures)
{
    const int doublings = std::clamp(failures - 1, 0, kMaxDoublings);
    const double delay = static_cast<double>(refresh.count()) * static_cast<double>(1 << doublings);
    return milliseconds(static_cast<qint64>(std::min(delay, static_cast<double>(kLongestTimer.count()))));
}

void CloudFeed::start()
{
    std::optional<CloudCache::Copy> copy = cache.read(urlText, opts.limits.maxBodyBytes);
    std::optional<milliseconds> fresh;
    if (copy) {
        CloudImage::Decoded cached = CloudImage::decode(copy->body);
        if (cached.error.isEmpty()) {
            takeNewMap(std::move(cached.image));
            record = std::move(copy->record);
            const qint64 ageS = nowS() - record->fetchedS;
            const std::optional<qint64> expires = CloudCache::expiresAtS(*record);
            const milliseconds age(ageS * kMsPerSecond);
            if (ageS >= 0 && age < opts.refresh && (!expires || nowS() < *expires))
                fresh = opts.refresh - age;
        }
    }
    const std::optional<milliseconds> backingOff = backOffLeft();
    if (!fresh && !backingOff)
        attempt();
    else   // as if the copy had just come, or the last failed attempt had just ended
        attemptEnded(std::max(fresh.value_or(milliseconds(0)), backingOff.value_or(milliseconds(0))));
}

// The failed attempts of earlier runs, unless a good one came after them
// (a copy fetched or confirmed since, which a file that could not be
// removed would otherwise hide) or they lie in the future (the clock went
// back). The delay follows the refresh period of this run, and never waits
// beyond what the file says.
std::optional<milliseconds> CloudFeed::backOffLeft()
{
    const std::optional<CloudCache::Attempts> attempts = cache.readAttempts(urlText);
    const qint64 now = nowS();
    if (!attempts || attempts->lastS > now || (record && record->fetchedS >= attempts->lastS))
        return std::nullopt;
    failures = attempts->failures;
    const qint64 delayS = retryDelay(opts.refresh, failures).count() / kMsPerSecond;
    const qint64 nextS = std::min(attempts->nextS, attempts->lastS + delayS);
    if (nextS <= now)
        return std::nullopt;
    return milliseconds(std::min((nextS - now) * kMsPerSecond, static_cast<qint64>(kLongestTimer.count())));
}

void CloudFeed::waitForFirstAttempt()
{
    while (!firstAttemptDone)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

QImage CloudFeed::takeMap()
{
    mapIsNew = false;
    return map;
}

void CloudFeed::attempt()
{
    download = std::make_unique<CloudDownload>(*manager, opts.url, record ? &record->headers : nullptr, opts.limits,
                                               opts.proxies);
    connect(download.get(), &CloudDownload::done, this, &CloudFeed::downloaded, Qt::QueuedConnection);
}

void CloudFeed::downloaded()
{
    CloudDownload::Result result = download->takeResult();
    download.reset();
    switch (result.outcome) {
    case CloudDownload::Outcome::Failed:
        failed(result.error);
        return;
    case CloudDownload::Outcome::NotModified:
        if (record)
            confirmed(result.headers);
        else
            failed(QStringLiteral("HTTP 304 Not Modified, but no copy is kept"));
        return;
    case CloudDownload::Outcome::Body:
        break;
    }
    // Decoded on a thread of its own: a large image takes a while, and the
    // frames go on meanwhile. The result comes back as an event here.
    pendingBody = std::move(result.body);
    pendingHeaders = std::move(result.headers);
    decoding = std::async(std::launch::async, [this, body = pendingBody] {
        CloudImage::Decoded image = CloudImage::decode(body);
        QMetaObject::invokeMethod(this, &CloudFeed::decoded, Qt::QueuedConnection);
        return image;
    });
}

void CloudFeed::decoded()
{
    CloudImage::Decoded image = decoding.get();
    const QByteArray body = std::move(pendingBody);
    pendingBody.clear();
    if (!image.error.isEmpty()) {
        failed(image.error);
        return;
    }
    takeNewMap(std::move(image.image));
    CloudCache::Record fetched{urlText, body.size(), nowS(), pendingHeaders};
    if (std::optional<QString> error = cache.store(body, fetched))
        say(QStringLiteral("cannot keep it in the cache: ") + *error);
    record = std::move(fetched);
    succeeded();
}

// A 304 may bring new validators and a new lifetime.
void CloudFeed::confirmed(const CloudCache::Headers& headers)
{
    CloudCache::Headers& kept = record->headers;
    for (auto [field, now] : {std::pair{&kept.etag, &headers.etag}, {&kept.lastModified, &headers.lastModified},
                              {&kept.cacheControl, &headers.cacheControl}, {&kept.expires, &headers.expires},
                              {&kept.date, &headers.date}}) {
        if (!now->isEmpty())
            *field = *now;
    }
    record->fetchedS = nowS();
    if (std::optional<QString> error = cache.confirm(*record))
        say(QStringLiteral("cannot keep it in the cache: ") + *error);
    succeeded();
}

void CloudFeed::succeeded()
{
    cache.clearAttempts();
    failures = 0;
    staleReported = false;
    attemptEnded(opts.refresh);
}

void CloudFeed::failed(const QString& cause)
{
    ++failures;
    const milliseconds next = retryDelay(opts.refresh, failures);
    say(opts.once ? cause : cause + QStringLiteral("; next attempt in ") + CloudDownload::duration(next));
    const qint64 now = nowS();
    const CloudCache::Attempts attempts{urlText, failures, now, now + next.count() / kMsPerSecond};
    if (const std::optional<QString> error = cache.storeAttempts(attempts); error && !attemptsUnkeptReported) {
        say(QStringLiteral("cannot keep the failed attempts in the cache: ") + *error);
        attemptsUnkeptReported = true;
    }
    if (record && !map.isNull() && !staleReported) {
        const milliseconds age((nowS() - record->fetchedS) * kMsPerSecond);
        if (age >= opts.refresh * kStalePeriods) {
            say(QStringLiteral("using the copy fetched %1 ago").arg(CloudDownload::duration(age)));
            staleReported = true;
        }
    }
    attemptEnded(next);
}

void CloudFeed::attemptEnded(milliseconds nextIn)
{
    firstAttemptDone = true;
    if (!opts.once)
        nextAttempt.start(nextIn);
}

void CloudFeed::takeNewMap(QImage image)
{
    map = std::move(image);
    mapIsNew = true;
}

void CloudFeed::say(const QString& text) const
{
    std::fprintf(stderr, "vandri: cloud map %s: %s\n", urlText.toLocal8Bit().constData(),
                 text.toLocal8Bit().constData());
}
