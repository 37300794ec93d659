// Text conversion at the SDK's fixed-size fields.

#include <gtest/gtest.h>

#include <string>

#include "framework/vst3/strings.h"

namespace framework::vst3 {
namespace {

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
    char out8[64];
    copy_utf8(c.text, out8, c.capacity);
    EXPECT_STREQ(out8, c.utf8) << c.text;
    char16_t out16[64];
    copy_utf16(c.text, out16, c.capacity);
    EXPECT_EQ(std::u16string(out16), c.utf16) << c.text;
  }
}

TEST(Vst3Strings, Utf16ReadsBackWithinItsBound) {
  const char16_t text[] = {u'G', 0xD83C, 0xDFB9, 0xD800, u'!', 0};
  EXPECT_EQ(utf16_to_utf8(text, 16), "G\xF0\x9F\x8E\xB9\xEF\xBF\xBD!");
  const char16_t unterminated[] = {u'a', u'b', u'c'};
  EXPECT_EQ(utf16_to_utf8(unterminated, 2), "ab");
  EXPECT_EQ(utf16_to_utf8(nullptr, 8), "");
}

}  // namespace
}  // namespace framework::vst3
