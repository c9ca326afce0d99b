#include "shell/context_menu_filter.hpp"

#include <limits>

namespace launcher {

std::vector<std::size_t> menu_items_to_keep(std::span<const MenuItemRole> roles) {
  constexpr std::size_t kNone = std::numeric_limits<std::size_t>::max();
  std::vector<std::size_t> kept;
  // A separator seen after a kept item, put in only once another kept item follows it.
  std::size_t pending_separator = kNone;
  for (std::size_t i = 0; i < roles.size(); ++i) {
    switch (roles[i]) {
      case MenuItemRole::Edit:
        if (pending_separator != kNone)
          kept.push_back(pending_separator);
        pending_separator = kNone;
        kept.push_back(i);
        break;
      case MenuItemRole::Separator:
        if (!kept.empty() && pending_separator == kNone)
          pending_separator = i;
        break;
      case MenuItemRole::Other:
        break;
    }
  }
  return kept;
}

}  // namespace launcher
