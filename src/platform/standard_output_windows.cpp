#include "platform/standard_output.hpp"

#include <windows.h>

namespace launcher {

namespace {

bool is_handle(HANDLE handle) {
  return handle != nullptr && handle != INVALID_HANDLE_VALUE;
}

}  // namespace

bool has_standard_output() {
  return is_handle(::GetStdHandle(STD_OUTPUT_HANDLE)) ||
         is_handle(::GetStdHandle(STD_ERROR_HANDLE));
}

}  // namespace launcher
