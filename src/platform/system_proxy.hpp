#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace launcher {

// How one request reaches its server, by the user's proxy settings.
struct ProxyRoute {
  enum class Kind {
    Environment,  // the proxy environment variables decide, as the HTTP library reads them
    Direct,       // no proxy
    Proxy,        // through `proxy`, with the user's own logon when it asks for authentication
  };
  Kind kind = Kind::Environment;
  std::string proxy;  // Proxy: "host:port", or with its own scheme ("socks4://host:port")

  bool operator==(const ProxyRoute&) const = default;
};

// The proxy settings of the user's system, asked once per request.
//
// Linux has no system proxy of its own: every route is Environment (http_proxy, https_proxy,
// all_proxy, no_proxy). Windows reads the current user's Internet Settings at each request: the
// proxy environment variables win when one names a proxy for the URL's scheme; otherwise
// auto-detection and an auto-configuration script (PAC) come first, the static proxy and its bypass
// list after them, and a script that cannot be found or run means direct.
//
// Both functions may be called from any thread at once.
class SystemProxy {
 public:
  virtual ~SystemProxy() = default;

  // The route for `url` when it is known without waiting: from the environment, the static proxy,
  // or an earlier answer of the auto-configuration that is still fresh. None when it takes the
  // auto-configuration (a download and a script) to know it.
  virtual std::optional<ProxyRoute> route_at_once(std::string_view url) = 0;

  // The route for `url`. May wait for the auto-configuration, seconds on a slow network: call it
  // where waiting holds up nothing else.
  virtual ProxyRoute route(std::string_view url) = 0;
};

// The proxy settings of this platform.
std::shared_ptr<SystemProxy> make_system_proxy();

}  // namespace launcher
