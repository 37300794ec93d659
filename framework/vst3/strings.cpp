/*
 * Converts text between the library's UTF-8 and the SDK's char8 and UTF-16 fields. Two internal
 * helpers decode and encode single code points. copy_utf16 decodes each code point and writes one
 * unit or a surrogate pair, utf16_to_utf8 joins pairs and re-encodes, and copy_utf8 only truncates
 * at a code point boundary. Every writer keeps one slot of capacity for the terminator.
 */
#include "framework/vst3/strings.h"

#include <cstdint>

namespace framework::vst3 {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Decodes one code point at `text[i]`, advancing `i`; malformed input (bad lead
// or continuation bytes, overlong forms, surrogates, values past U+10FFFF)
// yields U+FFFD and skips one byte.
char32_t decode_utf8(std::string_view text, std::size_t& i) {
  // Casting to uint8 makes bytes above 0x7F compare as unsigned whether char is signed or not.
  const auto byte = [&](std::size_t k) { return static_cast<std::uint8_t>(text[k]); };
  const std::uint8_t lead = byte(i);
  std::size_t length = 0;
  char32_t cp = 0;
  char32_t min = 0;
  if (lead < 0x80) {
    ++i;
    return lead;
  } else if ((lead & 0xE0) == 0xC0) {
    // min rejects overlong forms: C0 80 decodes to 0, which is below 0x80, so it yields U+FFFD.
    length = 2, cp = lead & 0x1F, min = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3, cp = lead & 0x0F, min = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4, cp = lead & 0x07, min = 0x10000;
  } else {
    ++i;
    return kReplacement;
  }
  // A sequence cut off by the end of the text is malformed.
  if (i + length > text.size()) {
    ++i;
    return kReplacement;
  }
  for (std::size_t k = 1; k < length; ++k) {
    if ((byte(i + k) & 0xC0) != 0x80) {
      ++i;
      return kReplacement;
    }
    // For E2 82 AC: cp starts at 2, becomes (2<<6)|0x02 = 0x82, then (0x82<<6)|0x2C = 0x20AC.
    cp = (cp << 6) | (byte(i + k) & 0x3F);
  }
  // Surrogate values are not code points in UTF-8, so they are rejected like overlong forms.
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
    ++i;
    return kReplacement;
  }
  i += length;
  return cp;
}

// Its inputs come from decode_utf8 or from a surrogate pair, so cp never exceeds 0x10FFFF and four
// bytes always suffice.
void append_utf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

}  // namespace

void copy_utf8(std::string_view text, Steinberg::char8* out, std::size_t capacity) {
  if (out == nullptr || capacity == 0) return;
  // One byte is kept for the terminator. For "a\xC3\xA9" with capacity 3, n starts at 2; text[2]
  // is a continuation byte, so n backs off to 1 and only "a" is written.
  std::size_t n = text.size() < capacity - 1 ? text.size() : capacity - 1;
  // Back off over continuation bytes so the cut falls between code points.
  if (n < text.size()) {
    while (n > 0 && (static_cast<std::uint8_t>(text[n]) & 0xC0) == 0x80) --n;
  }
  for (std::size_t i = 0; i < n; ++i) out[i] = text[i];
  out[n] = 0;
}

void copy_utf16(std::string_view text, Steinberg::char16* out, std::size_t capacity) {
  if (out == nullptr || capacity == 0) return;
  std::size_t written = 0;
  std::size_t i = 0;
  while (i < text.size()) {
    const char32_t cp = decode_utf8(text, i);
    const std::size_t units = cp >= 0x10000 ? 2 : 1;
    // A pair that does not fit stops the copy instead of writing half of it; capacity - 1 reserves
    // the terminator.
    if (written + units > capacity - 1) break;
    if (units == 2) {
      // For U+1F600, v = 0xF600, giving high 0xD800 + 0x3D = 0xD83D and low 0xDC00 + 0x200 =
      // 0xDE00.
      const char32_t v = cp - 0x10000;
      out[written++] = static_cast<Steinberg::char16>(0xD800 + (v >> 10));
      out[written++] = static_cast<Steinberg::char16>(0xDC00 + (v & 0x3FF));
    } else {
      out[written++] = static_cast<Steinberg::char16>(cp);
    }
  }
  out[written] = 0;
}

std::string utf16_to_utf8(const Steinberg::char16* text, std::size_t max_units) {
  std::string out;
  if (text == nullptr) return out;
  for (std::size_t i = 0; i < max_units && text[i] != 0; ++i) {
    const char32_t unit = static_cast<char16_t>(text[i]);
    // A high surrogate pairs only when its partner lies within max_units; otherwise it falls
    // through as unpaired.
    if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < max_units) {
      const char32_t low = static_cast<char16_t>(text[i + 1]);
      if (low >= 0xDC00 && low <= 0xDFFF) {
        append_utf8(out, 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
        ++i;
        continue;
      }
    }
    // Any surrogate reaching this point is unpaired.
    append_utf8(out, unit >= 0xD800 && unit <= 0xDFFF ? kReplacement : unit);
  }
  return out;
}

}  // namespace framework::vst3
