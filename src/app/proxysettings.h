// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef VANDRI_APP_PROXYSETTINGS_H
#define VANDRI_APP_PROXYSETTINGS_H

#include <QHostAddress>
#include <QNetworkProxy>
#include <QProcessEnvironment>
#include <QString>
#include <QUrl>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

class QNetworkProxyFactory;

/// The proxies the environment names for http and https fetches, read as
/// curl and wget read them: `http_proxy` for http URLs, `https_proxy` for
/// https URLs, each also in capitals (the lower-case one wins;
/// `HTTP_PROXY` is not read where `REQUEST_METHOD` is set, in a CGI
/// program, whose environment a request's "Proxy:" header sets), and
/// `no_proxy` (or `NO_PROXY`), whose entries, separated by commas or
/// blanks, exempt a host and every name below it ("example.org" and
/// ".example.org" both cover "www.example.org", "*." in front is the same,
/// "*" alone every host), an IP address or a network ("10.0.0.0/8",
/// "[::1]"), each on any port or on the one it names ("example.org:8080").
/// A proxy is http://[USER:PASSWORD@]HOST[:PORT] (port 80 when none is
/// given; without "http://" as well) or socks5:// or socks5h:// (port
/// 1080); its credentials go to the proxy only and are never shown.
///
/// Qt's own QNetworkProxyFactory::systemProxyForQuery is not used: on
/// Debian's Qt 6.4 it asks libproxy, which also sends https through
/// http_proxy, ignores "*" and a proxy without "http://", takes
/// "example.org" for that host alone, and follows desktop settings where
/// its plug-ins are installed.
class ProxySettings
{
public:
    /// How one URL is fetched.
    struct Route {
        QNetworkProxy proxy{QNetworkProxy::NoProxy};   ///< NoProxy: directly
        /// "scheme://HOST:PORT" of the proxy, without credentials; empty
        /// directly.
        QString shown;
        /// A proxy that is named but cannot be used: why, naming the
        /// variable and never the credentials. Such a URL is not fetched.
        QString problem;
    };

    /// No proxy at all.
    ProxySettings() = default;
    /// The settings `env` gives.
    static ProxySettings fromEnvironment(const QProcessEnvironment& env);

    /// How `url` is fetched: through the proxy of its scheme unless no_proxy
    /// exempts its host and port; directly for other schemes (file).
    Route routeFor(const QUrl& url) const;

    /// A factory for QNetworkAccessManager::setProxyFactory (which takes
    /// it over) that gives routeFor(url).proxy for every request.
    std::unique_ptr<QNetworkProxyFactory> factory() const;

private:
    /// One no_proxy entry.
    struct Exemption {
        QString domain;                                   ///< lower case, without dots at the ends
        std::optional<std::pair<QHostAddress, int>> net;  ///< an address or network instead
        int port = -1;                                    ///< -1: every port
    };

    static Route proxyFrom(const QString& variable, const QString& value);
    static std::optional<Exemption> exemptionFrom(const QString& entry);
    bool exempts(const QUrl& url) const;

    std::optional<Route> http, https;
    std::vector<Exemption> exemptions;
    bool exemptAll = false;
};

#endif
