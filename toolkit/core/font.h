#pragma once
// Fonts as family and weight, plus the text item's layout options.
#include <cstdint>
#include <string>

namespace toolkit {

enum class Weight : uint16_t { Regular = 400, Medium = 500, SemiBold = 600, Bold = 700 };

struct Font {
  const char* family = "Geist";  // a family name with static storage
  Weight weight = Weight::Regular;

  static constexpr Font with_family(const char* f, Weight w = Weight::Regular) { return {f, w}; }
  friend bool operator==(const Font& a, const Font& b) {
    return a.weight == b.weight && std::string_view(a.family) == std::string_view(b.family);
  }
};

inline constexpr Font ICON_FONT{"Phosphor", Weight::Regular};

// A line height relative to the text size, or in absolute pixels.
struct LineHeight {
  bool relative = true;
  float value = 1.3f;
  static constexpr LineHeight rel(float f) { return {true, f}; }
  static constexpr LineHeight abs(float px) { return {false, px}; }
  float pixels(float text_size) const { return relative ? value * text_size : value; }
  friend bool operator==(LineHeight, LineHeight) = default;
};

enum class HAlign : uint8_t { Left, Center, Right };
enum class VAlign : uint8_t { Top, Center, Bottom };

}  // namespace toolkit
