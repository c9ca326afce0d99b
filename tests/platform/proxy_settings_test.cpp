/*
 * Checks the steps that lead from a URL to the proxy to use, without reading the system's
 * settings. url_origin splits the URL, bypasses_proxy matches its host against the bypass list,
 * and proxy_for_scheme picks an entry from the proxy list; static_proxy_route is expected to give
 * the combined answer for one set of settings. The last test covers ProxyRouteCache, which keeps
 * routes under a text key for a limited time. Apart from that cache, whose steps build on each
 * other, the tests are tables of independent rows.
 */
#include <gtest/gtest.h>

#include <chrono>

#include "platform/proxy_route_cache.hpp"
#include "platform/proxy_settings.hpp"

namespace launcher {
namespace {

TEST(UrlOrigin, TakesSchemeHostAndPortOutOfAUrl) {
  struct Case {
    std::string_view url;
    std::string scheme;
    std::string host;
    std::uint16_t port;
  };
  const Case cases[] = {
      {"http://Deploy.Example:8999/graphql", "http", "deploy.example", 8999},
      {"HTTPS://deploy.example/a?b#c", "https", "deploy.example", 443},
      {"http://deploy.example?query", "http", "deploy.example", 80},
      {"http://user:p@ss@deploy.example:81/", "http", "deploy.example", 81},
      {"http://[::1]:8080/x", "http", "::1", 8080},
      {"https://[fe80::1]/", "https", "fe80::1", 443},
      {"http://deploy.example:/", "http", "deploy.example", 80},
  };
  for (const auto& c : cases) {
    const auto origin = url_origin(c.url);
    // Stops the test here on a failure, since the lines below dereference the result.
    ASSERT_TRUE(origin.has_value()) << c.url << ": " << origin.error();
    EXPECT_EQ(origin->scheme, c.scheme) << c.url;
    EXPECT_EQ(origin->host, c.host) << c.url;
    EXPECT_EQ(origin->port, c.port) << c.url;
  }
  // Refused in turn: no scheme, an empty one, one that is neither http nor https, no host, a
  // bracket left open, text after the bracket, then ports that are zero, past 65535 or not all
  // digits.
  for (const std::string_view url :
       {"deploy.example/graphql", "://deploy.example", "ftp://x/", "http:///path", "http://[::1/",
        "http://[::1]x/", "http://h:0/", "http://h:65536/", "http://h:80a/"}) {
    EXPECT_FALSE(url_origin(url).has_value()) << url;
  }
}

TEST(ProxyForScheme, ReadsThePlainAndThePerSchemeForms) {
  struct Case {
    std::string_view list;
    std::string_view scheme;
    std::optional<std::string> proxy;
  };
  // An entry for the scheme wins wherever it stands: "fallback.corp:3128;https=secure.corp:443"
  // gives https the second entry, while http would fall back to the first. SOCKS serves a scheme
  // that has no entry of its own, with port 1080 when none is written. nullopt means that the list
  // names no proxy for the scheme.
  const Case cases[] = {
      {"proxy.corp:8080", "http", "proxy.corp:8080"},
      {"proxy.corp:8080", "https", "proxy.corp:8080"},
      {"proxy.corp", "http", "proxy.corp:80"},  // Windows' port, not libcurl's 1080
      {"http=web.corp:80;https=secure.corp:443", "http", "web.corp:80"},
      {"http=web.corp:80;https=secure.corp:443", "https", "secure.corp:443"},
      {"HTTPS=secure.corp:443", "https", "secure.corp:443"},
      {" http=web.corp:80 ; https=secure.corp:443 ", "https", "secure.corp:443"},
      {"http=web.corp:80 https=secure.corp:443", "https", "secure.corp:443"},
      // Only the scheme's own entry, or one for every scheme, or SOCKS, counts.
      {"http=web.corp:80", "https", std::nullopt},
      {"ftp=files.corp:21;https=secure.corp:443", "http", std::nullopt},
      {"https=secure.corp:443;fallback.corp:3128", "http", "fallback.corp:3128"},
      {"fallback.corp:3128;https=secure.corp:443", "https", "secure.corp:443"},
      {"socks=socks.corp:1081", "https", "socks4://socks.corp:1081"},
      {"socks=socks.corp", "http", "socks4://socks.corp:1080"},
      {"socks=socks.corp:1081;http=web.corp:80", "http", "web.corp:80"},
      // A proxy that names its own scheme keeps it; its default port follows it.
      {"http=http://web.corp:8080", "http", "http://web.corp:8080"},
      {"https=https://secure.corp/", "https", "https://secure.corp:443"},
      {"[fd00::5]", "http", "[fd00::5]:80"},
      {"[fd00::5]:3128", "http", "[fd00::5]:3128"},
      // The auto-configuration's lists: the first is the one preferred.
      {"first.corp:80;second.corp:81", "http", "first.corp:80"},
      {"first.corp:80 second.corp:81", "https", "first.corp:80"},
      {"http=;https=secure.corp:443", "http", std::nullopt},
      {"", "http", std::nullopt},
      {" ; ", "http", std::nullopt},
  };
  for (const auto& c : cases)
    EXPECT_EQ(proxy_for_scheme(c.list, c.scheme), c.proxy) << c.list << " for " << c.scheme;
}

TEST(BypassesProxy, MatchesLocalNamesWildcardsAndLoopback) {
  struct Case {
    std::string_view list;
    std::string_view host;
    bool bypassed;
  };
  const Case cases[] = {
      {"<local>", "intranet", true},
      {"<local>", "intranet.corp", false},
      {"<local>", "fd00::5", false},
      {"*.corp.example", "deploy.corp.example", true},
      {"*.corp.example", "corp.example", false},
      {"*.corp.example", "deploy.corpXexample", false},
      {".corp.example", "a.b.corp.example", true},
      {"*.CORP.example", "Deploy.corp.EXAMPLE", true},
      {"deploy.example", "deploy.example", true},
      {"deploy.example", "deploy.example.evil", false},
      {"10.*", "10.1.2.3", true},
      {"10.*", "110.1.2.3", false},
      {"192.168.*.1", "192.168.44.1", true},
      {"*deploy*", "my-deploy-server", true},
      {"http://*.corp.example", "deploy.corp.example", true},
      // Separators: ';' as Windows writes them, ',' and blanks as people type them.
      {"a.example;<local>; *.corp.example", "deploy.corp.example", true},
      {"a.example, b.example", "b.example", true},
      {"a.example\tb.example", "b.example", true},
      {"", "deploy.example", false},
      // Loopback goes past the proxy unless the list says otherwise.
      {"", "localhost", true},
      {"", "127.0.0.1", true},
      {"", "127.10.20.30", true},
      {"", "::1", true},
      {"", "127.0.0.1.evil", false},
      {"", "localhost.evil", false},
      {"<-loopback>", "127.0.0.1", false},
      {"<-loopback>;127.0.0.*", "127.0.0.1", true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(bypasses_proxy(c.list, c.host), c.bypassed) << c.list << " for " << c.host;
}

TEST(StaticProxyRoute, GivesTheSchemesProxyUnlessTheHostIsBypassed) {
  // Both schemes have their own proxy here, so a row that took the wrong entry would show it.
  const InternetProxySettings settings{
      .proxy_server = "http=web.corp:80;https=secure.corp:443",
      .bypass_list = "<local>;*.direct.example",
  };
  using Kind = ProxyRoute::Kind;
  struct Case {
    std::string_view url;
    ProxyRoute route;
  };
  const Case cases[] = {
      {"http://deploy.example:8999/graphql", {Kind::Proxy, "web.corp:80"}},
      {"https://deploy.example/latest.json", {Kind::Proxy, "secure.corp:443"}},
      {"http://intranet/ping", {Kind::Direct, ""}},
      {"https://a.direct.example/", {Kind::Direct, ""}},
      {"http://127.0.0.1:8999/ping", {Kind::Direct, ""}},
  };
  // The origin is dereferenced unchecked, so a URL added to the table must be one that url_origin
  // accepts.
  for (const auto& c : cases)
    EXPECT_EQ(static_proxy_route(settings, *url_origin(c.url)), c.route) << c.url;
  // Without a proxy server the route is direct, even for a host that no bypass rule covers.
  EXPECT_EQ(static_proxy_route({}, *url_origin("http://deploy.example/")).kind, Kind::Direct);
}

TEST(ProxyRouteCache, KeepsEachRouteForItsLifetimeWithinItsCapacity) {
  using std::chrono::minutes;
  // The cache is given the time on each call, so the test moves through minutes without sleeping.
  const auto start = ProxyRouteCache::Clock::time_point{} + std::chrono::hours(1);
  const ProxyRoute a{ProxyRoute::Kind::Proxy, "a.corp:80"};
  const ProxyRoute b{ProxyRoute::Kind::Proxy, "b.corp:80"};
  const ProxyRoute direct{ProxyRoute::Kind::Direct, ""};

  // Room for two routes, so that the third key below forces one out.
  ProxyRouteCache cache(2);
  // Kept at minute 0 for 5 minutes: still found at minute 4, gone at exactly minute 5, as the end
  // of the lifetime is not part of it.
  cache.keep("http://one", a, start, minutes(5));
  EXPECT_EQ(cache.find("http://one", start + minutes(4)), a);
  EXPECT_EQ(cache.find("http://one", start + minutes(5)), std::nullopt);
  EXPECT_EQ(cache.find("http://two", start), std::nullopt);

  // The new end is minute 2, counted from this call; the earlier end at minute 5 no longer
  // applies.
  cache.keep("http://one", b, start + minutes(1), minutes(1));  // replaces, with its own lifetime
  EXPECT_EQ(cache.find("http://one", start + minutes(1)), b);
  EXPECT_EQ(cache.find("http://one", start + minutes(2)), std::nullopt);

  // Full: an expired route makes room first, else the one that expires first.
  cache.keep("http://two", direct, start, minutes(10));
  // At minute 3 "one" is past its end at minute 2, so "two", good until minute 10, must survive.
  cache.keep("http://three", a, start + minutes(3), minutes(10));  // "one" has expired
  EXPECT_EQ(cache.find("http://two", start + minutes(3)), direct);
  EXPECT_EQ(cache.find("http://three", start + minutes(3)), a);
  // Nothing has expired at minute 4: "two" ends at minute 10 and "three" at 13, so "two" gives way
  // although it had six minutes left.
  cache.keep("http://four", b, start + minutes(4), minutes(10));  // "two" expires first
  EXPECT_EQ(cache.find("http://two", start + minutes(4)), std::nullopt);
  EXPECT_EQ(cache.find("http://three", start + minutes(4)), a);
  EXPECT_EQ(cache.find("http://four", start + minutes(4)), b);
}

}  // namespace
}  // namespace launcher
