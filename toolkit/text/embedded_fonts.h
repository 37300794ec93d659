#pragma once
// The font files linked into the library: Geist (Regular, Medium, SemiBold),
// Geist Mono (Regular, Medium) and the Phosphor icon font.
#include <cstddef>
#include <cstdint>
#include <span>

namespace toolkit::text {

struct FontData {
  const char* name;  // file name, for log lines
  std::span<const uint8_t> bytes;
};

// In registration order.
std::span<const FontData> embedded_fonts();

}  // namespace toolkit::text
