#include "toolkit/text/embedded_fonts.h"

#include <array>

#define TOOLKIT_FONT_SYMBOL(ident)       \
  extern "C" const uint8_t ident[];      \
  extern "C" const uint8_t ident##_end[];

TOOLKIT_FONT_SYMBOL(toolkit_font_Geist_Regular_ttf)
TOOLKIT_FONT_SYMBOL(toolkit_font_Geist_Medium_ttf)
TOOLKIT_FONT_SYMBOL(toolkit_font_Geist_SemiBold_ttf)
TOOLKIT_FONT_SYMBOL(toolkit_font_GeistMono_Regular_ttf)
TOOLKIT_FONT_SYMBOL(toolkit_font_GeistMono_Medium_ttf)
TOOLKIT_FONT_SYMBOL(toolkit_font_Phosphor_ttf)

namespace toolkit::text {
namespace {

std::span<const uint8_t> bytes(const uint8_t* begin, const uint8_t* end) {
  return {begin, static_cast<size_t>(end - begin)};
}

}  // namespace

std::span<const FontData> embedded_fonts() {
  static const std::array<FontData, 6> fonts{{
      {"Geist-Regular.ttf", bytes(toolkit_font_Geist_Regular_ttf, toolkit_font_Geist_Regular_ttf_end)},
      {"Geist-Medium.ttf", bytes(toolkit_font_Geist_Medium_ttf, toolkit_font_Geist_Medium_ttf_end)},
      {"Geist-SemiBold.ttf", bytes(toolkit_font_Geist_SemiBold_ttf, toolkit_font_Geist_SemiBold_ttf_end)},
      {"GeistMono-Regular.ttf", bytes(toolkit_font_GeistMono_Regular_ttf, toolkit_font_GeistMono_Regular_ttf_end)},
      {"GeistMono-Medium.ttf", bytes(toolkit_font_GeistMono_Medium_ttf, toolkit_font_GeistMono_Medium_ttf_end)},
      {"Phosphor.ttf", bytes(toolkit_font_Phosphor_ttf, toolkit_font_Phosphor_ttf_end)},
  }};
  return fonts;
}

}  // namespace toolkit::text
