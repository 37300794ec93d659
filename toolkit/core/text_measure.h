#pragma once
// What layout needs of the text stack: the size a line of text takes and the
// x offsets of its caret positions. Implemented by text::FontSystem.
#include <string_view>
#include <vector>

#include "toolkit/core/font.h"
#include "toolkit/core/geometry.h"

namespace toolkit {

struct TextRequest {
  std::string_view content;
  Font font;
  float size = 16;
  LineHeight line_height;
};

class TextMeasure {
 public:
  virtual ~TextMeasure() = default;
  // Width of the widest line and the height of all lines ('\n' breaks lines; no wrapping).
  virtual Size measure(const TextRequest& request) = 0;
  // One x offset per byte offset that starts a character, plus one for the end:
  // pairs of (byte offset, x) in increasing order.
  virtual std::vector<std::pair<size_t, float>> caret_stops(const TextRequest& request) = 0;
};

}  // namespace toolkit
