// SPDX-License-Identifier: GPL-2.0-or-later
#include "app/proxysettings.h"

#include <QNetworkProxyFactory>
#include <QRegularExpression>

namespace {

// Turns the proxy variables of the environment into a decision for each URL: through a proxy,
// without one, or a problem to report. fromEnvironment parses the variables once; routeFor then
// picks the proxy by the URL's scheme unless an exemption matches, and factory offers the same
// decision to Qt's network classes. An unusable proxy value is kept as a Route with its problem
// set, so it is not mistaken for an unset one, while an unreadable exemption is dropped.
constexpr int kHttpProxyPort = 80;
constexpr int kSocksProxyPort = 1080;
constexpr int kHttpPort = 80;
constexpr int kHttpsPort = 443;
constexpr int kMaxPort = 65535;
const char* const kCgiVariable = "REQUEST_METHOD";

/// The first non-empty of the variables `names`.
std::optional<std::pair<QString, QString>> firstSet(const QProcessEnvironment& env, const QStringList& names)
{
    // Order is precedence. A variable holding only spaces counts as unset, so the next name is
    // tried; the name is returned too, for use in problem messages.
    for (const QString& name : names) {
        const QString value = env.value(name).trimmed();
        if (!value.isEmpty())
            return std::pair{name, value};
    }
    return std::nullopt;
}

/// A port number of digits alone, 1 to 65535.
std::optional<int> portFrom(const QString& text)
{
    // Five digits at most keep toInt() from overflowing, and signs and spaces are refused. "0" and
    // "70000" pass here and fail the range test below.
    static const QRegularExpression digits(QStringLiteral("^[0-9]{1,5}$"));
    if (!digits.match(text).hasMatch())
        return std::nullopt;
    const int port = text.toInt();
    return port >= 1 && port <= kMaxPort ? std::optional<int>(port) : std::nullopt;
}

/// A host name as it is compared: lower case, without a dot at the end.
QString comparable(QString host)
{
    // Exemptions and request hosts both go through this, so "Example.COM." and "example.com" are
    // equal.
    host = host.toLower();
    while (host.endsWith(QLatin1Char('.')))
        host.chop(1);
    return host;
}

/// Gives every request the proxy its URL's route names.
class RouteFactory : public QNetworkProxyFactory
{
public:
    explicit RouteFactory(ProxySettings settings) : settings(std::move(settings)) {}

    QList<QNetworkProxy> queryProxy(const QNetworkProxyQuery& query) override
    {
        const ProxySettings::Route route = settings.routeFor(query.url());
        // A proxy that cannot be used is refused before any request; should
        // one come all the same, it finds no proxy rather than going direct.
        if (!route.problem.isEmpty())
            return {QNetworkProxy(QNetworkProxy::DefaultProxy)};
        return {route.proxy};
    }

private:
    // A copy of its own, so the factory does not depend on the life of the object that made it.
    ProxySettings settings;
};

} // namespace

ProxySettings ProxySettings::fromEnvironment(const QProcessEnvironment& env)
{
    ProxySettings s;
    QStringList httpNames = {QStringLiteral("http_proxy")};
    // Under CGI, a request's "Proxy" header arrives as HTTP_PROXY, so the upper-case name is read
    // only outside CGI. The lower-case name cannot come from a header.
    if (!env.contains(QLatin1String(kCgiVariable)))
        httpNames << QStringLiteral("HTTP_PROXY");
    if (const auto set = firstSet(env, httpNames))
        s.http = proxyFrom(set->first, set->second);
    if (const auto set = firstSet(env, {QStringLiteral("https_proxy"), QStringLiteral("HTTPS_PROXY")}))
        s.https = proxyFrom(set->first, set->second);
    if (const auto set = firstSet(env, {QStringLiteral("no_proxy"), QStringLiteral("NO_PROXY")})) {
        static const QRegularExpression separators(QStringLiteral("[,\\s]+"));
        // Commas, whitespace or a mix of both separate entries, and empty ones are skipped. "*"
        // exempts everything only as an entry of its own.
        for (const QString& entry : set->second.split(separators, Qt::SkipEmptyParts)) {
            if (entry == QLatin1String("*"))
                s.exemptAll = true;
            else if (const std::optional<Exemption> e = exemptionFrom(entry))
                s.exemptions.push_back(*e);
        }
    }
    return s;
}

ProxySettings::Route ProxySettings::proxyFrom(const QString& variable, const QString& value)
{
    const QString text = value.contains(QLatin1String("://")) ? value : QStringLiteral("http://") + value;
    const QUrl url(text, QUrl::StrictMode);
    Route r;
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty()) {
        // Only the variable is named, since the value may hold a password.
        r.problem = variable + QStringLiteral(" is no proxy URL");
        return r;
    }
    // Text for the message below, with user name and password removed.
    const QString shownProxy = url.toString(QUrl::RemoveUserInfo | QUrl::RemovePath | QUrl::RemoveQuery
                                            | QUrl::RemoveFragment | QUrl::FullyEncoded);
    QNetworkProxy::ProxyType type;
    int defaultPort;
    if (scheme == QLatin1String("http")) {
        type = QNetworkProxy::HttpProxy;
        defaultPort = kHttpProxyPort;
    } else if (scheme == QLatin1String("socks5") || scheme == QLatin1String("socks5h")) {
        type = QNetworkProxy::Socks5Proxy;
        defaultPort = kSocksProxyPort;
    } else {
        r.problem = variable + QStringLiteral(": the proxy %1 cannot be used (only http:// and socks5:// proxies can)")
                                   .arg(shownProxy);
        return r;
    }
    const int port = url.port(defaultPort);
    // Credentials are percent-encoded in the URL but passed on decoded: "p%40ss" becomes "p@ss".
    r.proxy = QNetworkProxy(type, url.host(), static_cast<quint16>(port), url.userName(QUrl::FullyDecoded),
                            url.password(QUrl::FullyDecoded));
    r.shown = scheme + QStringLiteral("://") + url.host(QUrl::FullyEncoded) + QLatin1Char(':') + QString::number(port);
    if (url.host().contains(QLatin1Char(':')))   // an IPv6 address
        r.shown = scheme + QStringLiteral("://[") + url.host() + QStringLiteral("]:") + QString::number(port);
    return r;
}

std::optional<ProxySettings::Exemption> ProxySettings::exemptionFrom(const QString& entry)
{
    Exemption e;
    QString host = entry;
    // "[v6]:port", "[v6]", "name:port", "v4:port"; more than one colon
    // without brackets is an IPv6 address without a port.
    static const QRegularExpression bracketed(QStringLiteral("^\\[([^\\]]+)\\](?::([^:]*))?$"));
    if (const QRegularExpressionMatch m = bracketed.match(entry); m.hasMatch()) {
        host = m.captured(1);
        // "[::1]" has no second capture and is accepted without a port; "[::1]:" captures an empty
        // one, which portFrom refuses, dropping the entry.
        if (m.hasCaptured(2)) {
            const std::optional<int> port = portFrom(m.captured(2));
            if (!port)
                return std::nullopt;
            e.port = *port;
        }
    } else if (entry.count(QLatin1Char(':')) == 1) {
        const qsizetype colon = entry.indexOf(QLatin1Char(':'));
        const std::optional<int> port = portFrom(entry.mid(colon + 1));
        if (!port)
            return std::nullopt;
        e.port = *port;
        host = entry.left(colon);
    }
    if (host.contains(QLatin1Char('/'))) {
        const std::pair<QHostAddress, int> net = QHostAddress::parseSubnet(host);
        if (net.first.isNull())
            return std::nullopt;
        e.net = net;
        return e;
    }
    if (const QHostAddress address(host); !address.isNull()) {
        // A single address is stored as a subnet of full prefix length, so exempts() needs one
        // test for both.
        e.net = std::pair{address, address.protocol() == QAbstractSocket::IPv6Protocol ? 128 : 32};
        return e;
    }
    // Only the star goes here and the loop below takes the dots: "*.example.com", ".example.com"
    // and "example.com" all mean the same.
    if (host.startsWith(QLatin1String("*.")))
        host.remove(0, 1);
    while (host.startsWith(QLatin1Char('.')))
        host.remove(0, 1);
    e.domain = comparable(host);
    // An entry of dots alone leaves no name to compare.
    if (e.domain.isEmpty())
        return std::nullopt;
    return e;
}

bool ProxySettings::exempts(const QUrl& url) const
{
    if (exemptAll)
        return true;
    const QString host = comparable(url.host());
    // Null when the host is a name. Names are not resolved here, so a subnet exemption matches
    // only URLs that give an address literally.
    const QHostAddress address(host);
    const int port = url.port(url.scheme() == QLatin1String("https") ? kHttpsPort : kHttpPort);
    for (const Exemption& e : exemptions) {
        // A negative port in an exemption means every port.
        if (e.port >= 0 && e.port != port)
            continue;
        if (e.net) {
            if (!address.isNull() && address.isInSubnet(e.net->first, e.net->second))
                return true;
        } else if (host == e.domain || host.endsWith(QLatin1Char('.') + e.domain)) {
            return true;
        }
    }
    return false;
}

ProxySettings::Route ProxySettings::routeFor(const QUrl& url) const
{
    const QString scheme = url.scheme().toLower();
    // Mixing members with a temporary makes the conditional yield a temporary copy, which the
    // reference keeps alive to the end of the function. Other schemes get an empty optional, hence
    // no proxy.
    const std::optional<Route>& proxy = scheme == QLatin1String("http")    ? http
                                        : scheme == QLatin1String("https") ? https
                                                                           : std::optional<Route>();
    if (!proxy || exempts(url))
        return Route();
    // This may be a Route with a problem, so callers must look at that before using its proxy.
    return *proxy;
}

std::unique_ptr<QNetworkProxyFactory> ProxySettings::factory() const
{
    return std::make_unique<RouteFactory>(*this);
}
