#include "platform/system_proxy.hpp"

namespace launcher {

namespace {

// The desktop's own proxy settings (GNOME, KDE) are not read: the proxy environment variables are
// the one setting every Linux program shares, and libcurl reads them itself.
class EnvironmentProxy final : public SystemProxy {
 public:
  std::optional<ProxyRoute> route_at_once(std::string_view) override { return ProxyRoute{}; }
  ProxyRoute route(std::string_view) override { return ProxyRoute{}; }
};

}  // namespace

std::shared_ptr<SystemProxy> make_system_proxy() {
  return std::make_shared<EnvironmentProxy>();
}

}  // namespace launcher
