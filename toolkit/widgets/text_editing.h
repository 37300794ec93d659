#pragma once
// The editing state of a single-line text field: caret and selection as byte
// offsets into UTF-8 text, always on character boundaries, and the edits a
// key press makes. Kept apart from the widget so it is plain and testable.
#include <cstddef>
#include <optional>
#include <string>

#include "toolkit/core/event.h"

namespace toolkit::text_editing {

struct Selection {
  size_t anchor = 0;  // where the selection started
  size_t caret = 0;   // where it ends, and where typing goes
  bool empty() const { return anchor == caret; }
  size_t start() const { return anchor < caret ? anchor : caret; }
  size_t end() const { return anchor < caret ? caret : anchor; }
};

size_t prev_boundary(const std::string& s, size_t i);
size_t next_boundary(const std::string& s, size_t i);
// The word around byte i (letters, digits and '_' make words; anything else stands alone).
Selection word_at(const std::string& s, size_t i);
// Moves a selection back inside the text and onto character boundaries.
Selection clamp(const std::string& s, Selection sel);

struct Outcome {
  std::optional<std::string> new_value;  // the text changed
  bool submit = false;                   // Enter
  bool unfocus = false;                  // Escape
  bool handled = false;                  // the key belonged to the field
};

// Applies one key press to (value, selection).
Outcome apply_key(const std::string& value, Selection& sel, const keyboard::KeyPressed& key);

}  // namespace toolkit::text_editing
