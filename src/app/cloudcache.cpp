#include "app/cloudcache.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QLocale>
#include <QSaveFile>
#include <QTimeZone>

#include <algorithm>
#include <utility>

namespace {

const char* const kImageName = "/map";
const char* const kHeadersName = "/map.headers";
constexpr qint64 kMaxHeadersBytes = 64 * 1024;   // the side file is a few hundred bytes
constexpr qint64 kLatestS = qint64(1) << 40;   // s: a time past this is a damaged side file
constexpr qint64 kMaxAgeS = qint64(100) * 366 * 24 * 3600;   // longer is "for ever", and cannot overflow

const QByteArray kUrl = "URL";
const QByteArray kFetched = "Fetched";
const QByteArray kLength = "Length";
const QByteArray kEtag = "ETag";
const QByteArray kLastModified = "Last-Modified";
const QByteArray kCacheControl = "Cache-Control";
const QByteArray kExpires = "Expires";
const QByteArray kDate = "Date";

/// `value` without control characters: one line of the side file each.
QByteArray oneLine(const QByteArray& value)
{
    QByteArray line;
    for (char c : value)
        if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7f)
            line += c;
    return line.trimmed();
}

QByteArray headerLines(const CloudCache::Record& r)
{
    QByteArray text;
    const auto add = [&text](const QByteArray& name, const QByteArray& value) {
        if (!value.isEmpty())
            text += name + ": " + oneLine(value) + '\n';
    };
    add(kUrl, r.url.toUtf8());
    add(kFetched, QByteArray::number(r.fetchedS));
    add(kLength, QByteArray::number(r.length));
    add(kEtag, r.headers.etag);
    add(kLastModified, r.headers.lastModified);
    add(kCacheControl, r.headers.cacheControl);
    add(kExpires, r.headers.expires);
    add(kDate, r.headers.date);
    return text;
}

/// The side file's record; a line it does not know is skipped.
std::optional<CloudCache::Record> parseRecord(const QByteArray& text)
{
    CloudCache::Record r;
    bool fetched = false, length = false;
    for (const QByteArray& line : text.split('\n')) {
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0)
            continue;
        const QByteArray name = line.left(colon);
        const QByteArray value = line.mid(colon + 1).trimmed();
        if (name == kUrl)
            r.url = QString::fromUtf8(value);
        else if (name == kFetched)
            r.fetchedS = value.toLongLong(&fetched);
        else if (name == kLength)
            r.length = value.toLongLong(&length);
        else if (name == kEtag)
            r.headers.etag = value;
        else if (name == kLastModified)
            r.headers.lastModified = value;
        else if (name == kCacheControl)
            r.headers.cacheControl = value;
        else if (name == kExpires)
            r.headers.expires = value;
        else if (name == kDate)
            r.headers.date = value;
    }
    if (r.url.isEmpty() || !fetched || !length || r.length < 0 || r.fetchedS < 0 || r.fetchedS > kLatestS)
        return std::nullopt;
    return r;
}

/// The file's content when it has at most maxBytes.
std::optional<QByteArray> readSmallFile(const QString& path, qint64 maxBytes)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > maxBytes)
        return std::nullopt;
    QByteArray content = file.read(maxBytes + 1);
    if (content.size() > maxBytes)
        return std::nullopt;
    return content;
}

std::optional<QString> replaceFile(const QString& path, const QByteArray& content)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size() || !file.commit())
        return path + QStringLiteral(": ") + file.errorString();
    return std::nullopt;
}

/// An HTTP date (IMF-fixdate, "Sun, 06 Nov 1994 08:49:37 GMT", the form
/// servers send) in seconds.
std::optional<qint64> httpDateS(const QByteArray& text)
{
    QDateTime t = QLocale::c().toDateTime(QString::fromLatin1(text.trimmed()),
                                          QStringLiteral("ddd, dd MMM yyyy HH:mm:ss 'GMT'"));
    if (!t.isValid())
        return std::nullopt;
    t.setTimeZone(QTimeZone::utc());
    return t.toSecsSinceEpoch();
}

/// The max-age of a Cache-Control value in seconds; 0 for no-cache and
/// no-store and for a max-age that is no number; nothing without these.
std::optional<qint64> maxAgeS(const QByteArray& cacheControl)
{
    std::optional<qint64> age;
    for (const QByteArray& part : cacheControl.split(',')) {
        const QByteArray directive = part.trimmed().toLower();
        if (directive == "no-cache" || directive == "no-store")
            return 0;
        if (directive.startsWith("max-age=")) {
            bool ok = false;
            const qint64 seconds = directive.mid(8).replace('"', "").toLongLong(&ok);
            age = ok && seconds >= 0 ? std::min(seconds, kMaxAgeS) : 0;
        }
    }
    return age;
}

} // namespace

CloudCache::CloudCache(QString directory) : dir(std::move(directory)) {}

QString CloudCache::imagePath() const { return dir + QLatin1String(kImageName); }
QString CloudCache::headersPath() const { return dir + QLatin1String(kHeadersName); }

std::optional<CloudCache::Copy> CloudCache::read(const QString& url, qint64 maxBytes) const
{
    const std::optional<QByteArray> text = readSmallFile(headersPath(), kMaxHeadersBytes);
    if (!text)
        return std::nullopt;
    std::optional<Record> record = parseRecord(*text);
    if (!record || record->url != url || record->length > maxBytes)
        return std::nullopt;
    std::optional<QByteArray> body = readSmallFile(imagePath(), maxBytes);
    if (!body || body->size() != record->length)
        return std::nullopt;
    return Copy{std::move(*record), std::move(*body)};
}

std::optional<QString> CloudCache::store(const QByteArray& body, Record record) const
{
    if (!QDir().mkpath(dir))
        return dir + QStringLiteral(": cannot create the directory");
    record.length = body.size();
    if (std::optional<QString> error = replaceFile(imagePath(), body))
        return error;
    return replaceFile(headersPath(), headerLines(record));
}

std::optional<QString> CloudCache::confirm(const Record& record) const
{
    return replaceFile(headersPath(), headerLines(record));
}

std::optional<qint64> CloudCache::expiresAtS(const Record& record)
{
    const Headers& h = record.headers;
    if (const std::optional<qint64> age = maxAgeS(h.cacheControl))
        return record.fetchedS + *age;
    if (h.expires.isEmpty())
        return std::nullopt;
    const std::optional<qint64> expires = httpDateS(h.expires);
    if (!expires)
        return record.fetchedS;
    if (const std::optional<qint64> date = httpDateS(h.date))
        return record.fetchedS + (*expires - *date);
    return *expires;
}
