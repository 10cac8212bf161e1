// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef VANDRI_APP_CLOUDCACHE_H
#define VANDRI_APP_CLOUDCACHE_H

#include <QByteArray>
#include <QString>

#include <optional>

/// The last good cloud image of a URL on disk, in one directory
/// ($XDG_CACHE_HOME/vandri/clouds): the body as it was received in the file
/// "map", and what came with it in the side file "map.headers", lines of
/// "Name: value". Beside them "attempts" holds the failed attempts in a row
/// and when the next may be made, in the same form, so that the back-off
/// holds across restarts. One URL at a time: a copy or attempts of another
/// URL are not used.
///
/// Times are seconds since 1970-01-01 UTC by the wall clock.
class CloudCache
{
public:
    /// What the server sent with the image, each as sent; empty when it sent
    /// none.
    struct Headers {
        QByteArray etag;
        QByteArray lastModified;
        QByteArray cacheControl;
        QByteArray expires;
        QByteArray date;
    };
    /// The side file: whose image it is and how fresh.
    struct Record {
        QString url;            ///< fully encoded
        qint64 length = 0;      ///< bytes of the image file
        qint64 fetchedS = 0;    ///< when it was last fetched or confirmed by a 304
        Headers headers;
    };
    /// A cached copy.
    struct Copy {
        Record record;
        QByteArray body;
    };
    /// The failed attempts at a URL since the last good one.
    struct Attempts {
        QString url;         ///< fully encoded
        int failures = 0;    ///< in a row, 1 or more
        qint64 lastS = 0;    ///< when the last one ended
        qint64 nextS = 0;    ///< the earliest time for the next, not before lastS
    };

    /// The cache in `directory`, which need not exist yet.
    explicit CloudCache(QString directory);

    /// The copy of `url`; nothing when there is none, when it is another
    /// URL's, when its two files do not agree, or when the image file is
    /// larger than `maxBytes`.
    std::optional<Copy> read(const QString& url, qint64 maxBytes) const;
    /// Replaces the copy with `body` and `record` (record.length is taken
    /// from the body): the image first, then the side file, each written to a
    /// temporary file in the directory and renamed over the old one, so that
    /// a reader sees the old file or the new one. The message on failure.
    std::optional<QString> store(const QByteArray& body, Record record) const;
    /// Replaces the side file only (after a 304), keeping the image.
    std::optional<QString> confirm(const Record& record) const;

    /// The failed attempts at `url`; nothing when there are none, when they
    /// are another URL's, or when the file is damaged or no regular file.
    std::optional<Attempts> readAttempts(const QString& url) const;
    /// Replaces the attempts file (written to a temporary file and renamed
    /// over it). The message on failure.
    std::optional<QString> storeAttempts(const Attempts& attempts) const;
    /// Removes the attempts file: an attempt went well.
    void clearAttempts() const;

    /// When the copy expires by its Cache-Control max-age, or else by its
    /// Expires (taken relative to its Date, against clock skew): "no-cache",
    /// "no-store" and a date that cannot be read expire it when fetched.
    /// Nothing when the server said neither.
    static std::optional<qint64> expiresAtS(const Record& record);

    const QString& directory() const { return dir; }

private:
    QString imagePath() const;
    QString headersPath() const;
    QString attemptsPath() const;
    /// Creates the directory; the message on failure.
    std::optional<QString> makeDirectory() const;

    QString dir;
};

#endif
