#pragma once
// Text across the VST 3 boundary: the SDK's fixed-size char8 fields and its
// UTF-16 strings, converted from and to our UTF-8.

#include <cstddef>
#include <string>
#include <string_view>

#include "pluginterfaces/base/ftypes.h"

namespace framework::vst3 {

// Copies `text` into a char8 field of `capacity` bytes, always terminated.
// A cut never splits a UTF-8 sequence.
void copy_utf8(std::string_view text, Steinberg::char8* out, std::size_t capacity);

// Writes `text` as UTF-16 into a field of `capacity` code units, always
// terminated. A cut never splits a surrogate pair; malformed UTF-8 becomes U+FFFD.
void copy_utf16(std::string_view text, Steinberg::char16* out, std::size_t capacity);

// Reads a terminated UTF-16 text of at most `max_units` code units (a host
// text without a terminator stops there). Unpaired surrogates become U+FFFD.
std::string utf16_to_utf8(const Steinberg::char16* text, std::size_t max_units);

// Fills a fixed-size SDK field, char8 or UTF-16, of any size.
template <std::size_t N>
void copy_text(std::string_view text, Steinberg::char8 (&field)[N]) {
  copy_utf8(text, field, N);
}
template <std::size_t N>
void copy_text(std::string_view text, Steinberg::char16 (&field)[N]) {
  copy_utf16(text, field, N);
}

}  // namespace framework::vst3
