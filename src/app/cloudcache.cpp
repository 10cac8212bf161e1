// SPDX-License-Identifier: GPL-2.0-or-later
#include "app/cloudcache.h"

#include "common/atomicfile.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QLocale>
#include <QTimeZone>

#include <algorithm>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const char* const kImageName = "/map";
const char* const kHeadersName = "/map.headers";
const char* const kAttemptsName = "/attempts";
constexpr qint64 kMaxHeadersBytes = 64 * 1024;   // the side file is a few hundred bytes
constexpr qint64 kLatestS = qint64(1) << 40;   // s: a time past this is a damaged side file
constexpr qint64 kMaxAgeS = qint64(100) * 366 * 24 * 3600;   // longer is "for ever", and cannot overflow
constexpr int kMaxFailures = 1 << 20;   // more in a row is a damaged file (one a refresh period: centuries)

const QByteArray kUrl = "URL";
const QByteArray kFetched = "Fetched";
const QByteArray kLength = "Length";
const QByteArray kEtag = "ETag";
const QByteArray kLastModified = "Last-Modified";
const QByteArray kCacheControl = "Cache-Control";
const QByteArray kExpires = "Expires";
const QByteArray kDate = "Date";
const QByteArray kFailures = "Failures";
const QByteArray kLast = "Last";
const QByteArray kNext = "Next";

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

/// The lines "Name: value" of a side file, in order; other lines are
/// skipped.
std::vector<std::pair<QByteArray, QByteArray>> fieldsOf(const QByteArray& text)
{
    std::vector<std::pair<QByteArray, QByteArray>> fields;
    for (const QByteArray& line : text.split('\n')) {
        const qsizetype colon = line.indexOf(':');
        if (colon > 0)
            fields.emplace_back(line.left(colon), line.mid(colon + 1).trimmed());
    }
    return fields;
}

/// A time of a side file: seconds from 1970 up to kLatestS.
std::optional<qint64> timeS(const QByteArray& value)
{
    bool ok = false;
    const qint64 s = value.toLongLong(&ok);
    return ok && s >= 0 && s <= kLatestS ? std::optional<qint64>(s) : std::nullopt;
}

/// The side file's record; a line it does not know is skipped.
std::optional<CloudCache::Record> parseRecord(const QByteArray& text)
{
    CloudCache::Record r;
    std::optional<qint64> fetched;
    bool length = false;
    for (const auto& [name, value] : fieldsOf(text)) {
        if (name == kUrl)
            r.url = QString::fromUtf8(value);
        else if (name == kFetched)
            fetched = timeS(value);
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
    if (r.url.isEmpty() || !fetched || !length || r.length < 0)
        return std::nullopt;
    r.fetchedS = *fetched;
    return r;
}

QByteArray attemptLines(const CloudCache::Attempts& a)
{
    return kUrl + ": " + oneLine(a.url.toUtf8()) + '\n' + kFailures + ": " + QByteArray::number(a.failures) + '\n'
           + kLast + ": " + QByteArray::number(a.lastS) + '\n' + kNext + ": " + QByteArray::number(a.nextS) + '\n';
}

/// The attempts file's content; nothing unless every field is there and
/// makes sense.
std::optional<CloudCache::Attempts> parseAttempts(const QByteArray& text)
{
    CloudCache::Attempts a;
    std::optional<qint64> last, next;
    bool failures = false;
    for (const auto& [name, value] : fieldsOf(text)) {
        if (name == kUrl)
            a.url = QString::fromUtf8(value);
        else if (name == kFailures)
            a.failures = value.toInt(&failures);
        else if (name == kLast)
            last = timeS(value);
        else if (name == kNext)
            next = timeS(value);
    }
    if (a.url.isEmpty() || !failures || a.failures < 1 || a.failures > kMaxFailures || !last || !next
        || *next < *last)
        return std::nullopt;
    a.lastS = *last;
    a.nextS = *next;
    return a;
}

/// The content of a regular file of at most maxBytes. Opened without
/// waiting, so that a FIFO or a device put in its place holds nothing up.
std::optional<QByteArray> readSmallFile(const QString& path, qint64 maxBytes)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    struct stat st;
    QFile file;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > maxBytes
        || !file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return std::nullopt;
    }
    QByteArray content = file.read(maxBytes + 1);
    if (content.size() > maxBytes)
        return std::nullopt;
    return content;
}

std::optional<QString> replaceFile(const QString& path, const QByteArray& content)
{
    if (const std::optional<AtomicFile::Failure> failure = AtomicFile::write(path, content))
        return failure->describe(path);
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
QString CloudCache::attemptsPath() const { return dir + QLatin1String(kAttemptsName); }

std::optional<QString> CloudCache::makeDirectory() const
{
    if (QDir().mkpath(dir))
        return std::nullopt;
    return dir + QStringLiteral(": cannot create the directory");
}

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
    if (std::optional<QString> error = makeDirectory())
        return error;
    record.length = body.size();
    if (std::optional<QString> error = replaceFile(imagePath(), body))
        return error;
    return replaceFile(headersPath(), headerLines(record));
}

std::optional<QString> CloudCache::confirm(const Record& record) const
{
    return replaceFile(headersPath(), headerLines(record));
}

std::optional<CloudCache::Attempts> CloudCache::readAttempts(const QString& url) const
{
    const std::optional<QByteArray> text = readSmallFile(attemptsPath(), kMaxHeadersBytes);
    std::optional<Attempts> attempts = text ? parseAttempts(*text) : std::nullopt;
    if (!attempts || attempts->url != url)
        return std::nullopt;
    return attempts;
}

std::optional<QString> CloudCache::storeAttempts(const Attempts& attempts) const
{
    if (std::optional<QString> error = makeDirectory())
        return error;
    return replaceFile(attemptsPath(), attemptLines(attempts));
}

void CloudCache::clearAttempts() const { QFile::remove(attemptsPath()); }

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
