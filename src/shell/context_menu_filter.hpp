#pragma once

#include <cstddef>
#include <span>
#include <vector>

namespace launcher {

// What an item of the web view's right-click menu does, as far as the window cares.
enum class MenuItemRole {
  // Works on the text of the field or the selection, and stays on the page: cut, copy, paste
  // (also as plain text), delete, select all, undo, redo.
  Edit,
  Separator,
  // Anything else: back, forward, stop, reload, print, save, inspect, open or copy a link,
  // spelling, input methods, emoji, submenus. Back or reload would leave the page, which signs
  // the user out and hides a download under way; the rest is no part of a program's window.
  Other,
};

// The positions of the items that stay in the menu, in order: the editing ones, with a separator
// only between two of them (no separator first, last or twice in a row). Empty when nothing
// stays: the window then shows no menu at all.
std::vector<std::size_t> menu_items_to_keep(std::span<const MenuItemRole> roles);

}  // namespace launcher
