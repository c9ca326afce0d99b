#include "platform/name_case.hpp"

#include <windows.h>

#include "platform/wide_text.hpp"

namespace launcher {

bool folder_folds_case(const std::filesystem::path&) {
  return true;
}

std::string case_folded(std::string_view name) {
  std::wstring wide = wide_from_utf8(name);
  if (wide.empty())
    return {};
  // The invariant upper case, code unit by code unit, as the file system compares names.
  std::wstring upper(wide.size(), L'\0');
  const int length = ::LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_UPPERCASE, wide.data(),
                                     static_cast<int>(wide.size()), upper.data(),
                                     static_cast<int>(upper.size()), nullptr, nullptr, 0);
  if (length <= 0)
    return utf8_from_wide(wide);
  upper.resize(static_cast<std::size_t>(length));
  return utf8_from_wide(upper);
}

}  // namespace launcher
