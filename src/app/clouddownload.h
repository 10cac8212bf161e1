// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef VANDRI_APP_CLOUDDOWNLOAD_H
#define VANDRI_APP_CLOUDDOWNLOAD_H

#include "app/cloudcache.h"
#include "app/proxysettings.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QUrl>

#include <chrono>
#include <memory>
#include <optional>

class QNetworkAccessManager;
class QNetworkReply;

/// One attempt to fetch a cloud image (http, https or file URL), limited
/// so that nothing a server does can hang the program or make it grow: a
/// stall and a total time-out, a few redirects (never from https to http,
/// nor to another scheme), a body limit checked against the declared size
/// and while receiving, and TLS certificate errors taken as errors. Only a
/// complete 200 answer is a body; a 304 says the cached copy is still good.
/// Redirects are followed here, each hop a request of its own, so that the
/// headers kept are those of the last answer alone.
class CloudDownload : public QObject
{
    Q_OBJECT

public:
    struct Limits {
        /// Nothing received for this long ends the attempt: no answer to the
        /// name lookup, the connection or the request, or a body that stops.
        std::chrono::milliseconds stall{20000};
        std::chrono::milliseconds total{120000};   ///< the whole attempt, redirects included
        qint64 maxBodyBytes = qint64(64) << 20;    ///< bytes, declared or received
        int maxRedirects = 5;
    };

    enum class Outcome { Body, NotModified, Failed };
    struct Result {
        Outcome outcome = Outcome::Failed;
        QByteArray body;               ///< Body: the whole body as received
        CloudCache::Headers headers;   ///< Body and NotModified: what the server sent with it
        QString error;                 ///< Failed: the cause, one line of printable ASCII
    };

    /// Starts a GET of `url` on `manager`, which must outlive the download,
    /// with the User-Agent "Vandri/<version>" and, for a cached copy,
    /// If-None-Match and If-Modified-Since from its headers (sent to every
    /// hop). `proxies` are those the manager's proxy factory gives: a hop
    /// whose proxy cannot be used is not requested, and a proxy's failures
    /// are told as such, naming it without its credentials.
    CloudDownload(QNetworkAccessManager& manager, const QUrl& url, const CloudCache::Headers* cached,
                  const Limits& limits, ProxySettings proxies);
    /// Aborts a transfer that still runs; done() is not emitted then.
    ~CloudDownload() override;

    /// The outcome, once done() has been emitted.
    Result takeResult() { return std::move(result); }

    /// A duration as the messages write it: "1.5 s", "30 min", "3 h".
    static QString duration(std::chrono::milliseconds ms);

signals:
    /// The attempt has ended (once). Emitted inside the network's signal
    /// handling: receivers that delete the download connect queued.
    void done();

private:
    /// Requests `url`: the first hop or the next after a redirect.
    void request(const QUrl& url);
    void checkHeaders();
    void receive();
    void finish();
    /// Follows the redirect the current answer gives, later; the message
    /// when it is refused.
    std::optional<QString> followRedirect();
    /// Ends the transfer with `cause` as the error (the first cause given).
    void abortWith(const QString& cause);
    QString describeError() const;
    /// The cause of a failure at the proxy of the current hop; nothing for
    /// another failure.
    std::optional<QString> proxyError() const;
    /// "HTTP 404 Not Found": the status and the server's reason phrase.
    QString statusText() const;
    /// Something came: the stall time-out starts again.
    void noteProgress();

    QNetworkAccessManager& manager;
    CloudCache::Headers validators;   ///< of the cached copy; empty without one
    Limits limits;
    ProxySettings proxies;
    std::unique_ptr<QNetworkReply> reply;   ///< the current hop's
    int redirects = 0;
    QTimer stallTimer;
    QTimer totalTimer;
    Result result;
    QString abortCause;
    QString tlsErrors;
    qint64 received = 0;       ///< bytes of the current hop's body, kept or dropped
    bool keepBody = true;      ///< false for an answer other than 200: its body is dropped
    bool finished = false;     ///< the whole attempt
};

#endif
