// SPDX-License-Identifier: GPL-2.0-or-later
#include "app/clouddownload.h"

#include "app/helptext.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#if QT_CONFIG(ssl)
#include <QSslError>
#endif

namespace {

constexpr qint64 kReadBufferBytes = qint64(1) << 20;   // what Qt holds before it stops reading the socket
constexpr int kMaxQuotedChars = 120;                   // of a text from the server in a message
constexpr int kHttpOk = 200;
constexpr int kHttpMovedPermanently = 301;
constexpr int kHttpFound = 302;
constexpr int kHttpSeeOther = 303;
constexpr int kHttpTemporaryRedirect = 307;
constexpr int kHttpPermanentRedirect = 308;
constexpr int kHttpNotModified = 304;
constexpr int kHttpProxyAuthenticationRequired = 407;
constexpr int kFirstRedirectStatus = 300;
constexpr int kFirstErrorStatus = 400;
constexpr double kMsPerSecond = 1000.0;
constexpr double kMsPerMinute = 60 * kMsPerSecond;
constexpr double kMsPerHour = 60 * kMsPerMinute;

/// Text from outside for a message: printable ASCII only (no terminal
/// controls), and not too long.
QString printable(const QString& text)
{
    QString out;
    for (QChar c : text.simplified()) {
        if (out.size() >= kMaxQuotedChars) {
            out += QStringLiteral("...");
            break;
        }
        out += c.unicode() >= 0x20 && c.unicode() < 0x7f ? c : QLatin1Char('?');
    }
    return out;
}

bool isRedirect(int status)
{
    return status == kHttpMovedPermanently || status == kHttpFound || status == kHttpSeeOther
           || status == kHttpTemporaryRedirect || status == kHttpPermanentRedirect;
}

/// A number without trailing zeros, at most one decimal.
QString oneDecimal(double value)
{
    QString text = QString::number(value, 'f', 1);
    if (text.endsWith(QLatin1String(".0")))
        text.chop(2);
    return text;
}

} // namespace

QString CloudDownload::duration(std::chrono::milliseconds ms)
{
    const double count = static_cast<double>(ms.count());
    if (count >= kMsPerHour)
        return oneDecimal(count / kMsPerHour) + QStringLiteral(" h");
    if (count >= kMsPerMinute)
        return oneDecimal(count / kMsPerMinute) + QStringLiteral(" min");
    return oneDecimal(count / kMsPerSecond) + QStringLiteral(" s");
}

CloudDownload::CloudDownload(QNetworkAccessManager& manager, const QUrl& url, const CloudCache::Headers* cached,
                             const Limits& limits, ProxySettings proxies)
    : manager(manager), validators(cached ? *cached : CloudCache::Headers()), limits(limits),
      proxies(std::move(proxies))
{
    stallTimer.setSingleShot(true);
    connect(&stallTimer, &QTimer::timeout, this, [this] {
        abortWith(QStringLiteral("nothing received for %1").arg(duration(this->limits.stall)));
    });
    totalTimer.setSingleShot(true);
    connect(&totalTimer, &QTimer::timeout, this, [this] {
        abortWith(QStringLiteral("not complete after %1").arg(duration(this->limits.total)));
    });
    totalTimer.start(limits.total);
    if (const QString problem = this->proxies.routeFor(url).problem; !problem.isEmpty()) {
        finished = true;
        totalTimer.stop();
        result.error = problem;
        QMetaObject::invokeMethod(this, &CloudDownload::done, Qt::QueuedConnection);
        return;
    }
    request(url);
}

void CloudDownload::request(const QUrl& url)
{
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::UserAgentHeader, QByteArray("Vandri/") + helptext::kVersion);
    request.setRawHeader("Accept", "image/*");
    // The body as the server stores it: its declared size is the size
    // received, and no decompression can inflate it past the limit.
    request.setRawHeader("Accept-Encoding", "identity");
    // Qt would merge the headers of every hop into one reply's.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    // No cookies kept, none sent: nothing a server sets accumulates.
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    if (!validators.etag.isEmpty())
        request.setRawHeader("If-None-Match", validators.etag);
    if (!validators.lastModified.isEmpty())
        request.setRawHeader("If-Modified-Since", validators.lastModified);

    received = 0;
    keepBody = true;
    result.body.clear();
    tlsErrors.clear();
    reply.reset(manager.get(request));
    reply->setParent(nullptr);   // owned here, not by the manager
    reply->setReadBufferSize(kReadBufferBytes);
    connect(reply.get(), &QNetworkReply::metaDataChanged, this, &CloudDownload::checkHeaders);
    connect(reply.get(), &QNetworkReply::readyRead, this, &CloudDownload::receive);
    connect(reply.get(), &QNetworkReply::finished, this, &CloudDownload::finish);
#if QT_CONFIG(ssl)
    connect(reply.get(), &QNetworkReply::sslErrors, this, [this](const QList<QSslError>& errors) {
        for (const QSslError& e : errors)
            tlsErrors += (tlsErrors.isEmpty() ? QString() : QStringLiteral(", ")) + e.errorString();
    });
#endif
    stallTimer.start(limits.stall);
}

CloudDownload::~CloudDownload()
{
    if (reply && !finished) {
        reply->disconnect(this);
        reply->abort();
    }
}

void CloudDownload::noteProgress()
{
    if (!finished)
        stallTimer.start(limits.stall);
}

// The status and the declared size arrive before the body: a body declared
// too large is not received at all, that of another status than 200 is not
// kept.
void CloudDownload::checkHeaders()
{
    noteProgress();
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (status.isValid()) {
        const int code = status.toInt();
        keepBody = code == kHttpOk;
        // A redirect, a 304, or an error answer that Qt reports itself
        // after its body (aborting it now would make Qt report it twice).
        if (code >= kFirstRedirectStatus)
            return;
        if (code != kHttpOk) {
            abortWith(statusText());
            return;
        }
    }
    const QByteArray declared = reply->rawHeader("Content-Length").trimmed();
    if (declared.isEmpty())
        return;
    bool ok = false;
    const qint64 size = declared.toLongLong(&ok);
    if (!ok || size < 0 || size > limits.maxBodyBytes)
        abortWith(QStringLiteral("the body is declared as %1 bytes, over the limit of %2")
                      .arg(printable(QString::fromLatin1(declared)))
                      .arg(limits.maxBodyBytes));
}

void CloudDownload::receive()
{
    noteProgress();
    if (!abortCause.isEmpty())
        return;
    const qint64 available = reply->bytesAvailable();
    if (received + available > limits.maxBodyBytes) {
        abortWith(QStringLiteral("the body is over the limit of %1 bytes").arg(limits.maxBodyBytes));
        return;
    }
    received += available;
    const QByteArray chunk = reply->read(available);
    if (keepBody)
        result.body += chunk;
}

void CloudDownload::abortWith(const QString& cause)
{
    if (!abortCause.isEmpty())
        return;
    abortCause = cause;
    // Later, outside the network's signal: an abort within its handling of
    // an error answer makes Qt report the error twice. Between two hops
    // there is no transfer to abort.
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (finished)
                return;
            if (reply->isFinished())
                finish();
            else
                reply->abort();   // finish() follows from it
        },
        Qt::QueuedConnection);
}

void CloudDownload::finish()
{
    if (finished)
        return;
    if (abortCause.isEmpty() && reply->error() == QNetworkReply::NoError
        && isRedirect(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt())) {
        const std::optional<QString> refused = followRedirect();
        if (!refused)
            return;
        abortCause = *refused;
    }
    finished = true;
    stallTimer.stop();
    totalTimer.stop();
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!abortCause.isEmpty()) {
        result.error = abortCause;
    } else if (reply->error() != QNetworkReply::NoError) {
        result.error = describeError();
    } else if (status.isValid() && status.toInt() == kHttpNotModified) {
        result.outcome = Outcome::NotModified;
    } else if (status.isValid() && status.toInt() != kHttpOk) {
        result.error = statusText();   // a redirect not followed, a 204, a 206
    } else {
        receive();
        bool declared = false;
        const qint64 size = reply->rawHeader("Content-Length").trimmed().toLongLong(&declared);
        if (!abortCause.isEmpty())
            result.error = abortCause;
        else if (declared && size != result.body.size())
            result.error = QStringLiteral("the body ended after %1 of the %2 bytes declared")
                               .arg(result.body.size())
                               .arg(size);
        else
            result.outcome = Outcome::Body;
    }
    if (result.outcome == Outcome::Failed) {
        result.body.clear();
    } else {
        result.headers = {reply->rawHeader("ETag"), reply->rawHeader("Last-Modified"),
                          reply->rawHeader("Cache-Control"), reply->rawHeader("Expires"), reply->rawHeader("Date")};
    }
    emit done();
}

// The next hop starts from the event loop: the current reply is still in
// its finished signal, and is deleted only when the next one replaces it.
std::optional<QString> CloudDownload::followRedirect()
{
    const QUrl from = reply->url();
    const QUrl to = from.resolved(QUrl::fromEncoded(reply->rawHeader("Location").trimmed()));
    if (redirects >= limits.maxRedirects)
        return QStringLiteral("more than %1 redirects").arg(limits.maxRedirects);
    const QString scheme = to.scheme();
    if (!to.isValid() || to.host().isEmpty() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        return QStringLiteral("a redirect to %1, refused").arg(printable(to.toString(QUrl::FullyEncoded)));
    if (from.scheme() == QLatin1String("https") && scheme == QLatin1String("http"))
        return QStringLiteral("a redirect from https to http, refused");
    if (const QString problem = proxies.routeFor(to).problem; !problem.isEmpty())
        return problem;
    ++redirects;
    QMetaObject::invokeMethod(
        this,
        [this, to] {
            if (finished)
                return;
            if (abortCause.isEmpty())
                request(to);
            else
                finish();   // a time-out came between the hops
        },
        Qt::QueuedConnection);
    return std::nullopt;
}

QString CloudDownload::describeError() const
{
    if (const std::optional<QString> atProxy = proxyError())
        return *atProxy;
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (status.isValid() && status.toInt() >= kFirstErrorStatus)
        return statusText();
    switch (reply->error()) {
    case QNetworkReply::ConnectionRefusedError:
        return QStringLiteral("connection refused");
    case QNetworkReply::HostNotFoundError:
        return QStringLiteral("host %1 not found").arg(printable(reply->url().host()));
    case QNetworkReply::RemoteHostClosedError:
        return QStringLiteral("the server closed the connection after %1 bytes of the body").arg(result.body.size());
    case QNetworkReply::SslHandshakeFailedError:
        return QStringLiteral("TLS error: %1").arg(printable(tlsErrors.isEmpty() ? reply->errorString() : tlsErrors));
    default:
        return printable(reply->errorString());
    }
}

std::optional<QString> CloudDownload::proxyError() const
{
    const ProxySettings::Route route = proxies.routeFor(reply->url());
    if (route.shown.isEmpty())
        return std::nullopt;
    // Through a proxy, the connection and the name looked up are the
    // proxy's: Qt reports them as its own errors for an http URL, and as
    // the proxy's for the tunnel of an https one.
    const QString proxy = QStringLiteral("the proxy ") + route.shown;
    // An http URL's request goes to the proxy itself, which answers 407.
    if (reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() == kHttpProxyAuthenticationRequired
        || reply->error() == QNetworkReply::ProxyAuthenticationRequiredError)
        return proxy + (route.proxy.user().isEmpty() ? QStringLiteral(": asks for credentials, and the proxy URL has none")
                                                     : QStringLiteral(": the credentials in the proxy URL were refused"));
    switch (reply->error()) {
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::ProxyConnectionRefusedError:
        return proxy + QStringLiteral(": connection refused");
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::ProxyNotFoundError:
        return proxy + QStringLiteral(": host %1 not found").arg(printable(route.proxy.hostName()));
    case QNetworkReply::ProxyConnectionClosedError:
        return proxy + QStringLiteral(": the connection was closed");
    case QNetworkReply::ProxyTimeoutError:
        return proxy + QStringLiteral(": no answer");
    case QNetworkReply::UnknownProxyError:
    case QNetworkReply::UnknownNetworkError: {
        // Qt's words for the tunnel's failures: "Proxy connection refused",
        // "Proxy denied connection", ...
        const QLatin1String qtPrefix("Proxy ");
        QString text = printable(reply->errorString());
        if (text.startsWith(qtPrefix, Qt::CaseInsensitive))
            text = text.mid(qtPrefix.size());
        return proxy + QStringLiteral(": ") + text;
    }
    default:
        return std::nullopt;
    }
}

QString CloudDownload::statusText() const
{
    const int code = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QString reason = printable(reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString());
    return (QStringLiteral("HTTP %1 ").arg(code) + reason).trimmed();
}
