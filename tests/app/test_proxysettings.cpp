// SPDX-License-Identifier: GPL-2.0-or-later
// The proxies of the environment, read as curl and wget read them: which
// URL goes through which proxy, what no_proxy exempts, and what a proxy
// that cannot be used says (never its credentials).
#include "app/proxysettings.h"

#include <QProcessEnvironment>

#include <gtest/gtest.h>

namespace {

QProcessEnvironment environment(const QStringList& variables)
{
    QProcessEnvironment env;
    for (const QString& kv : variables)
        env.insert(kv.section('=', 0, 0), kv.section('=', 1));
    return env;
}

/// The route as a line: "direct", "http://HOST:PORT user=U password=P",
/// or "refused: PROBLEM".
std::string routeText(const ProxySettings::Route& r)
{
    if (!r.problem.isEmpty())
        return ("refused: " + r.problem).toStdString();
    if (r.proxy.type() == QNetworkProxy::NoProxy)
        return "direct";
    QString text = r.shown;
    if (!r.proxy.user().isEmpty())
        text += " user=" + r.proxy.user() + " password=" + r.proxy.password();
    return text.toStdString();
}

struct RouteCase {
    const char* what;
    QStringList env;
    const char* url;
    const char* route;
};
void PrintTo(const RouteCase& c, std::ostream* os) { *os << c.what; }

class ProxyRoutes : public ::testing::TestWithParam<RouteCase> {};

TEST_P(ProxyRoutes, FollowTheVariables)
{
    const RouteCase& c = GetParam();
    const ProxySettings settings = ProxySettings::fromEnvironment(environment(c.env));
    EXPECT_EQ(routeText(settings.routeFor(QUrl(c.url))), c.route);
}

const QString kHttp = "http_proxy=http://proxy.example:3128";
const QString kHttps = "https_proxy=http://tunnel.example:8080";

INSTANTIATE_TEST_SUITE_P(Table, ProxyRoutes, ::testing::Values(
    // Which variable serves which URL.
    RouteCase{"no variables", {}, "http://maps.example.org/c.jpg", "direct"},
    RouteCase{"http_proxy for http", {kHttp}, "http://maps.example.org/c.jpg", "http://proxy.example:3128"},
    RouteCase{"http_proxy is not for https", {kHttp}, "https://maps.example.org/c.jpg", "direct"},
    RouteCase{"https_proxy for https", {kHttp, kHttps}, "https://maps.example.org/c.jpg",
              "http://tunnel.example:8080"},
    RouteCase{"capitals", {"HTTP_PROXY=http://big.example:1", "HTTPS_PROXY=big.example:2"},
              "https://maps.example.org/c.jpg", "http://big.example:2"},
    RouteCase{"lower case wins", {"HTTP_PROXY=http://big.example:1", kHttp}, "http://maps.example.org/",
              "http://proxy.example:3128"},
    RouteCase{"an empty one counts as unset", {"http_proxy=", "HTTP_PROXY=http://big.example:1"},
              "http://maps.example.org/", "http://big.example:1"},
    RouteCase{"HTTP_PROXY not in a CGI program", {"HTTP_PROXY=http://set.by.a.request:1", "REQUEST_METHOD=GET"},
              "http://maps.example.org/", "direct"},
    RouteCase{"file URLs never", {kHttp, kHttps}, "file:///var/lib/clouds/c.jpg", "direct"},
    // The forms of a proxy.
    RouteCase{"without a scheme", {"http_proxy=proxy.example:3128"}, "http://m.example/", "http://proxy.example:3128"},
    RouteCase{"without a port", {"http_proxy=http://proxy.example/"}, "http://m.example/", "http://proxy.example:80"},
    RouteCase{"credentials, decoded, not shown", {"http_proxy=http://me%40work:p%3Ass@proxy.example:3128"},
              "http://m.example/", "http://proxy.example:3128 user=me@work password=p:ss"},
    RouteCase{"socks5", {"https_proxy=socks5h://socks.example"}, "https://m.example/", "socks5h://socks.example:1080"},
    RouteCase{"an IPv6 proxy", {"http_proxy=http://[fd00::1]:3128"}, "http://m.example/", "http://[fd00::1]:3128"},
    RouteCase{"an https proxy", {"https_proxy=https://me:secret@proxy.example:443"}, "https://m.example/",
              "refused: https_proxy: the proxy https://proxy.example:443 cannot be used (only http:// and socks5:// "
              "proxies can)"},
    RouteCase{"no URL", {"http_proxy=http://me:secret@"}, "http://m.example/", "refused: http_proxy is no proxy URL"},
    // no_proxy.
    RouteCase{"a domain and the names below it", {kHttp, "no_proxy=example.org"}, "http://maps.example.org/",
              "direct"},
    RouteCase{"the domain itself", {kHttp, "no_proxy=.example.org"}, "http://example.org/", "direct"},
    RouteCase{"*. in front", {kHttp, "no_proxy=*.example.org"}, "http://a.b.example.org/", "direct"},
    RouteCase{"not a name that merely ends alike", {kHttp, "no_proxy=example.org"}, "http://badexample.org/",
              "http://proxy.example:3128"},
    RouteCase{"case and a final dot", {kHttp, "NO_PROXY=Example.ORG."}, "http://MAPS.example.org./", "direct"},
    RouteCase{"* alone", {kHttp, kHttps, "no_proxy=*"}, "https://anything.example/", "direct"},
    RouteCase{"a list with blanks", {kHttp, "no_proxy=localhost, intranet.example  example.org"},
              "http://maps.example.org/", "direct"},
    RouteCase{"a list without the host", {kHttp, "no_proxy=localhost,intranet.example"},
              "http://maps.example.org/", "http://proxy.example:3128"},
    RouteCase{"the port named", {kHttp, "no_proxy=example.org:8080"}, "http://maps.example.org:8080/", "direct"},
    RouteCase{"another port", {kHttp, "no_proxy=example.org:8080"}, "http://maps.example.org/",
              "http://proxy.example:3128"},
    RouteCase{"the default port named", {kHttps, "no_proxy=example.org:443"}, "https://maps.example.org/", "direct"},
    RouteCase{"an address", {kHttp, "no_proxy=127.0.0.1"}, "http://127.0.0.1:8000/", "direct"},
    RouteCase{"a network", {kHttp, "no_proxy=10.0.0.0/8"}, "http://10.20.30.40/", "direct"},
    RouteCase{"outside the network", {kHttp, "no_proxy=10.0.0.0/8"}, "http://11.0.0.1/",
              "http://proxy.example:3128"},
    RouteCase{"an IPv6 address with a port", {kHttp, "no_proxy=[::1]:8000"}, "http://[::1]:8000/", "direct"},
    RouteCase{"an IPv6 address without brackets", {kHttp, "no_proxy=::1"}, "http://[::1]:8000/", "direct"},
    RouteCase{"entries that are nothing", {kHttp, "no_proxy=,:,.,example.org:http"}, "http://example.org/",
              "http://proxy.example:3128"}));

} // namespace
