#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace launcher {

// The window icon: 48 x 48 pixels, 8-bit RGBA, rows top to bottom, not premultiplied.
inline constexpr int kAppIconSize = 48;
inline constexpr std::size_t kAppIconBytes = std::size_t{kAppIconSize} * kAppIconSize * 4;
extern const std::array<std::uint8_t, kAppIconBytes> kAppIconRgba;

}  // namespace launcher
