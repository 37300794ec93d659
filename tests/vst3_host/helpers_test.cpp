// Text conversion at the SDK's fixed-size fields, and the keys a host passes
// to the editor's view.

#include <gtest/gtest.h>

#include <string>

#include "framework/vst3/strings.h"
#include "framework/vst3/view.h"
#include "framework/vst3/view.h"

namespace framework::vst3 {
namespace {

// Capacity counts the terminator, so "Output" in 4 keeps "Out". A cut never splits a character:
// UTF-8 drops any character whose bytes and terminator do not all fit, while UTF-16 counts units,
// so a character taking three bytes still fits in one unit.
TEST(Vst3Strings, CutsFallBetweenCharacters) {
  struct Case {
    const char* text;
    std::size_t capacity;
    const char* utf8;       // what a char8 field of `capacity` bytes holds
    std::u16string utf16;   // what a UTF-16 field of `capacity` units holds
  } cases[] = {
      {"Output", 64, "Output", u"Output"},
      {"Output", 4, "Out", u"Out"},
      {"\xE2\x80\x94", 3, "", u"\u2014"},           // an em dash needs 3 bytes + terminator
      {"a\xE2\x80\x94", 4, "a", u"a\u2014"},
      {"x\xF0\x9F\x8E\xB9", 3, "x", u"x"},          // a pair of surrogates does not fit in 2 units
      {"\xFF" "ab", 8, "\xFF" "ab", u"\uFFFD" "ab"},  // malformed input is not lost, only replaced
      {"", 1, "", u""},
  };
  for (const Case& c : cases) {
    // 64 units covers the largest capacity in the table, so the copy never needs more room than
    // the buffer has.
    char out8[64];
    copy_utf8(c.text, out8, c.capacity);
    // Streaming the input text labels which case failed.
    EXPECT_STREQ(out8, c.utf8) << c.text;
    char16_t out16[64];
    copy_utf16(c.text, out16, c.capacity);
    EXPECT_EQ(std::u16string(out16), c.utf16) << c.text;
  }
}

// A high surrogate followed by an ordinary unit reads back as a replacement character, a complete
// pair as one four-byte character, and the second argument caps how many units are read, which is
// what lets an unterminated array stop at 2; null gives an empty string.
TEST(Vst3Strings, Utf16ReadsBackWithinItsBound) {
  const char16_t text[] = {u'G', 0xD83C, 0xDFB9, 0xD800, u'!', 0};
  EXPECT_EQ(utf16_to_utf8(text, 16), "G\xF0\x9F\x8E\xB9\xEF\xBF\xBD!");
  const char16_t unterminated[] = {u'a', u'b', u'c'};
  EXPECT_EQ(utf16_to_utf8(unterminated, 2), "ab");
  EXPECT_EQ(utf16_to_utf8(nullptr, 8), "");
}


TEST(Vst3Keys, VirtualKeyCodesAndModifierBitsBecomeTheEditorsKeys) {
  using Named = HostKey::Named;
  struct Case {
    const char* what;
    char16_t key;
    // Modifiers are bits, as the cases use them: bit 0 shift, bit 1 alt, bit 2 ctrl, bit 3 the
    // logo key.
    Steinberg::int16 code, modifiers;
    Named named;
    char32_t character;
    bool shift, ctrl, alt, logo;
  };
  const Case cases[] = {
      {"a letter", u'a', 0, 0, Named::None, U'a', false, false, false, false},
      {"a shifted letter", u'A', 0, 1, Named::None, U'A', true, false, false, false},
      {"ctrl (the command bit)", u'f', 0, 1 << 2, Named::None, U'f', false, true, false, false},
      {"alt and the logo key", u'x', 0, (1 << 1) | (1 << 3), Named::None, U'x', false, false, true, true},
      {"return", 0, 4, 0, Named::Enter, 0, false, false, false, false},
      {"keypad enter", 0, 19, 0, Named::Enter, 0, false, false, false, false},
      {"backspace", 0, 1, 0, Named::Backspace, 0, false, false, false, false},
      {"escape", 0, 6, 0, Named::Escape, 0, false, false, false, false},
      {"space by code", 0, 7, 0, Named::Space, 0, false, false, false, false},
      {"space by character", u' ', 0, 0, Named::Space, 0, false, false, false, false},
      {"arrow down", 0, 14, 0, Named::ArrowDown, 0, false, false, false, false},
      {"page down (next)", 0, 8, 0, Named::PageDown, 0, false, false, false, false},
      {"delete", 0, 22, 0, Named::Delete, 0, false, false, false, false},
      {"a character beyond ASCII", u'\u00E9', 0, 0, Named::None, U'\u00E9', false, false, false, false},
      {"half a surrogate pair", char16_t(0xD83D), 0, 0, Named::None, 0, false, false, false, false},
      {"an unknown code", 0, 99, 0, Named::None, 0, false, false, false, false},
  };
  for (const Case& c : cases) {
    // A printable character and a key code each pick the result; a lone surrogate or an unknown
    // code yields no named key and no character.
    const HostKey k = host_key(c.key, c.code, c.modifiers, true);
    EXPECT_TRUE(k.pressed) << c.what;
    EXPECT_EQ(k.named, c.named) << c.what;
    EXPECT_EQ(k.character, c.character) << c.what;
    EXPECT_EQ(k.shift, c.shift) << c.what;
    EXPECT_EQ(k.ctrl, c.ctrl) << c.what;
    EXPECT_EQ(k.alt, c.alt) << c.what;
    EXPECT_EQ(k.logo, c.logo) << c.what;
  }
  // The last argument only sets pressed; false gives a release.
  EXPECT_FALSE(host_key(u'a', 0, 0, false).pressed);
}

}  // namespace
}  // namespace framework::vst3
