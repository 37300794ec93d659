/*
 * Edits a single-line UTF-8 string by byte index: the boundary helpers step over whole characters,
 * and apply_key turns one key press into an Outcome while moving the Selection in place. apply_key
 * first clamps the selection onto character starts, then handles select-all, named keys and typed
 * text in that order. An edit comes back as new_value for the caller to apply, with the selection
 * already placed after it.
 */
#include "toolkit/widgets/text_editing.h"

#include <algorithm>

namespace toolkit::text_editing {
namespace {

// UTF-8 continuation bytes have the form 10xxxxxx.
bool is_continuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// Every byte from 0x80 up counts as a word byte, so multi-byte characters join words.
bool is_word(unsigned char c) {
  return c >= 0x80 || (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}

std::string replace(const std::string& v, Selection& sel, const std::string& with) {
  std::string out = v.substr(0, sel.start()) + with + v.substr(sel.end());
  // Caret and anchor both land after the inserted text: replacing bytes 2..5 of "hello world" with
  // "XY" leaves the caret at 4.
  sel.caret = sel.anchor = sel.start() + with.size();
  return out;
}

}  // namespace

size_t prev_boundary(const std::string& s, size_t i) {
  if (i == 0) return 0;
  // Steps back over continuation bytes: in the two-byte "é", index 2 goes to 1 and then to 0.
  i = std::min(i, s.size()) - 1;
  while (i > 0 && is_continuation(static_cast<unsigned char>(s[i]))) --i;
  return i;
}

size_t next_boundary(const std::string& s, size_t i) {
  if (i >= s.size()) return s.size();
  ++i;
  while (i < s.size() && is_continuation(static_cast<unsigned char>(s[i]))) ++i;
  return i;
}

Selection clamp(const std::string& s, Selection sel) {
  auto fix = [&](size_t i) {
    i = std::min(i, s.size());
    while (i > 0 && i < s.size() && is_continuation(static_cast<unsigned char>(s[i]))) --i;
    return i;
  };
  return {fix(sel.anchor), fix(sel.caret)};
}

Selection word_at(const std::string& s, size_t i) {
  if (s.empty()) return {};
  i = std::min(i, s.size() - 1);
  bool word = is_word(static_cast<unsigned char>(s[i]));
  // A non-word byte is ASCII, so this selects just that one character.
  if (!word) return {prev_boundary(s, next_boundary(s, i)), next_boundary(s, i)};
  size_t a = i, b = i;
  while (a > 0 && is_word(static_cast<unsigned char>(s[a - 1]))) --a;
  while (b < s.size() && is_word(static_cast<unsigned char>(s[b]))) ++b;
  return {a, b};
}

Outcome apply_key(const std::string& value, Selection& sel, const keyboard::KeyPressed& key) {
  using keyboard::Named;
  Outcome out;
  sel = clamp(value, sel);
  const bool shift = key.modifiers.shift;
  auto move_to = [&](size_t pos) {
    sel.caret = pos;
    if (!shift) sel.anchor = pos;
    out.handled = true;
  };

  if (key.modifiers.ctrl && !key.key.named && (key.key.character == "a" || key.key.character == "A")) {
    sel = {0, value.size()};
    out.handled = true;
    return out;
  }
  if (key.key.named) {
    switch (*key.key.named) {
      case Named::Enter: out.submit = true; out.handled = true; return out;
      // Escape asks to unfocus but leaves handled false.
      case Named::Escape: out.unfocus = true; return out;
      case Named::ArrowLeft:
        if (!shift && !sel.empty()) move_to(sel.start());
        else move_to(prev_boundary(value, sel.caret));
        return out;
      case Named::ArrowRight:
        if (!shift && !sel.empty()) move_to(sel.end());
        else move_to(next_boundary(value, sel.caret));
        return out;
      case Named::Home: move_to(0); return out;
      case Named::End: move_to(value.size()); return out;
      case Named::Backspace:
        out.handled = true;
        if (sel.empty()) {
          if (sel.caret == 0) return out;
          // With no selection, Backspace extends the anchor back one character so the replace
          // below deletes it; at the start nothing changes.
          sel.anchor = prev_boundary(value, sel.caret);
        }
        out.new_value = replace(value, sel, "");
        return out;
      case Named::Delete:
        out.handled = true;
        if (sel.empty()) {
          if (sel.caret >= value.size()) return out;
          sel.anchor = next_boundary(value, sel.caret);
        }
        out.new_value = replace(value, sel, "");
        return out;
      default:
        break;
    }
  }
  // Shortcuts with ctrl, alt or logo insert nothing.
  if (key.modifiers.ctrl || key.modifiers.alt || key.modifiers.logo) return out;
  // Typed text; control characters (tab, newline) never enter a single-line field.
  std::string typed;
  for (char c : key.text)
    if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7F) typed += c;
  if (typed.empty()) return out;
  out.handled = true;
  out.new_value = replace(value, sel, typed);
  return out;
}

}  // namespace toolkit::text_editing
