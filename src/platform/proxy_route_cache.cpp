/*
 * Looks up and stores routes against a time the caller passes in, so neither method reads a clock;
 * an expired entry stays in the map until a store needs its room or replaces it.
 */
#include "platform/proxy_route_cache.hpp"

#include <algorithm>
#include <iterator>

namespace launcher {

std::optional<ProxyRoute> ProxyRouteCache::find(const std::string& key,
                                                Clock::time_point now) const {
  const auto found = entries_.find(key);
  if (found == entries_.end() || now >= found->second.expires)
    return std::nullopt;
  return found->second.route;
}

void ProxyRouteCache::keep(const std::string& key, ProxyRoute route, Clock::time_point now,
                           Clock::duration lifetime) {
  // Without this return the map would be empty below, and erasing its minimum would erase end().
  if (capacity_ == 0)
    return;
  // A key already present is overwritten without growing the map, so nothing is evicted for it.
  if (!entries_.contains(key) && entries_.size() >= capacity_) {
    std::erase_if(entries_, [&](const auto& entry) { return now >= entry.second.expires; });
    if (entries_.size() >= capacity_) {
      entries_.erase(std::ranges::min_element(
          entries_, {}, [](const auto& entry) { return entry.second.expires; }));
    }
  }
  entries_.insert_or_assign(key, Entry{.route = std::move(route), .expires = now + lifetime});
}

}  // namespace launcher
