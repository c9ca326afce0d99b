#include "shell/context_menu_filter.hpp"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

namespace launcher {
namespace {

// Menus written one letter an item (e: editing, s: separator, o: anything else) and the
// positions that stay.
TEST(ContextMenuFilter, KeepsTheEditingItemsAndTheSeparatorsBetweenThem) {
  const struct {
    std::string menu;
    std::vector<std::size_t> kept;
  } cases[] = {
      {"", {}},
      // The page's own menu: Back, Forward, Reload, separator, Inspect Element.
      {"oooso", {}},
      {"s", {}},
      // A text field: Cut, Copy, Paste, Delete, separator, Select All, separator, Input Methods,
      // Insert Emoji, separator, spelling.
      {"eeeeseosoo", {0, 1, 2, 3, 4, 5}},
      // Separators at the ends, doubled, or left between removed items go.
      {"sseesssoeso", {2, 3, 4, 8}},
      {"esoose", {0, 1, 5}},
      {"eoe", {0, 2}},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.menu);
    std::vector<MenuItemRole> roles;
    for (const char letter : test.menu) {
      if (letter == 'e')
        roles.push_back(MenuItemRole::Edit);
      else if (letter == 's')
        roles.push_back(MenuItemRole::Separator);
      else
        roles.push_back(MenuItemRole::Other);
    }
    EXPECT_EQ(menu_items_to_keep(roles), test.kept);
  }
}

}  // namespace
}  // namespace launcher
