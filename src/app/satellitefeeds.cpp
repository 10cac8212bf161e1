// SPDX-License-Identifier: GPL-2.0-or-later
#include "app/satellitefeeds.h"

#include "markers/satellitelist.h"

#include <QCryptographicHash>

#include <cstdio>

namespace {

// Merges local element files and downloaded ones into a single satellite list and moves it to each
// frame's time. start() creates and starts the feeds and must run before update(), which collects
// new bodies and has the list rebuilt only if there are some. Entries of urls, feeds and bodies
// belong together by index, so their order must stay the same.
constexpr int kHashHexDigits = 16;   // 64 bits of the URL's hash name its directory

} // namespace

SatelliteFeeds::SatelliteFeeds(const Settings& settings, QProcessEnvironment env)
    : files(settings.satFiles), urls(settings.satUrls), refreshHours(settings.satRefreshHours),
      environment(std::move(env))
{
}

SatelliteFeeds::~SatelliteFeeds() = default;

QString SatelliteFeeds::cacheSubdirectory(const QUrl& url)
{
    // The password and query are hashed too, so URLs that differ only there get separate
    // directories.
    const QByteArray hash =
        QCryptographicHash::hash(url.toString(QUrl::FullyEncoded).toUtf8(), QCryptographicHash::Sha256).toHex();
    return QStringLiteral("satellites/") + QString::fromLatin1(hash.left(kHashHexDigits));
}

UrlFeed::Decoded SatelliteFeeds::decodeElements(const QByteArray& body)
{
    // Messages are dropped here because rebuild() parses the accepted body again and reports them;
    // one element set is enough to accept it.
    SatelliteList list;
    list.readText(body, QString());
    if (list.satellites().empty())
        return {QVariant(), QStringLiteral("not an element file (no element set in it)")};
    return {QVariant(body), QString()};
}

void SatelliteFeeds::start(bool once)
{
    bodies.assign(urls.size(), QByteArray());
    for (const QUrl& url : urls) {
        feeds.push_back(std::make_unique<UrlFeed>(UrlFeed::options(QStringLiteral("element file"), decodeElements, url,
                                                                   refreshHours, once, environment,
                                                                   cacheSubdirectory(url))));
        feeds.back()->start();
    }
    if (once)
        for (const std::unique_ptr<UrlFeed>& feed : feeds)
            feed->waitForFirstAttempt();
    for (std::size_t i = 0; i < feeds.size(); ++i)
        if (feeds[i]->hasNew())
            bodies[i] = feeds[i]->take().toByteArray();
    // Needed even when no feed had anything, as this first loads the local files.
    rebuild();
}

void SatelliteFeeds::rebuild()
{
    // Starting from an empty list drops the sets of a replaced body; the local files are therefore
    // read from disk again.
    SatelliteList list;
    std::vector<QString> messages;
    for (const QByteArray& file : files)
        for (QString& m : list.loadFile(QString::fromLocal8Bit(file)))
            messages.push_back(std::move(m));
    for (std::size_t i = 0; i < urls.size(); ++i)
        if (!bodies[i].isEmpty())
            for (QString& m : list.readText(bodies[i], urls[i].toString(QUrl::RemovePassword | QUrl::FullyEncoded)))
                messages.push_back(std::move(m));
    say(messages);
    satellites.setSatellites(list.satellites());
}

void SatelliteFeeds::update(double timeS, int threads)
{
    bool changed = false;
    for (std::size_t i = 0; i < feeds.size(); ++i) {
        if (feeds[i]->hasNew()) {
            bodies[i] = feeds[i]->take().toByteArray();
            changed = true;
        }
    }
    if (changed)
        rebuild();
    say(satellites.update(timeS, threads));
}

void SatelliteFeeds::say(const std::vector<QString>& messages)
{
    // insert() gives true only for a new text, so repeats from later rebuilds or frames stay
    // silent.
    for (const QString& m : messages)
        if (said.insert(m).second)
            std::fprintf(stderr, "%s\n", m.toLocal8Bit().constData());
}
