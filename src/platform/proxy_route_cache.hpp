#pragma once

#include <chrono>
#include <cstddef>
#include <map>
#include <optional>
#include <string>

#include "platform/system_proxy.hpp"

namespace launcher {

// Routes that the proxy auto-configuration gave, each kept for a while under a key (the settings
// that gave it and the request's origin), so that one script download and run serves the requests
// that follow. Holds at most `capacity` routes: a new one takes the place of an expired one, or of
// the one that would expire first. Not locked: its owner keeps it under its own lock.
class ProxyRouteCache {
 public:
  using Clock = std::chrono::steady_clock;

  explicit ProxyRouteCache(std::size_t capacity = 64) : capacity_(capacity) {}

  // The route kept under `key`, if it is still fresh at `now`.
  std::optional<ProxyRoute> find(const std::string& key, Clock::time_point now) const;

  // Keeps `route` under `key` until `now + lifetime`, in place of any route kept there before.
  void keep(const std::string& key, ProxyRoute route, Clock::time_point now,
            Clock::duration lifetime);

 private:
  struct Entry {
    ProxyRoute route;
    Clock::time_point expires;
  };
  std::size_t capacity_;
  std::map<std::string, Entry> entries_;
};

}  // namespace launcher
