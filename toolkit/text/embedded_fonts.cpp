/*
 * Lists the font files linked into the binary as pairs of a file name and a byte span, in the
 * order they are to be registered.
 */
#include "toolkit/text/embedded_fonts.h"

#include <array>

#include "toolkit/core/embedded.h"

// Each name here must match the one given to TOOLKIT_EMBEDDED_BYTES below, which turns it into
// that file's bytes.
TOOLKIT_EMBEDDED(toolkit_font_Geist_Regular_ttf)
TOOLKIT_EMBEDDED(toolkit_font_Geist_Medium_ttf)
TOOLKIT_EMBEDDED(toolkit_font_Geist_SemiBold_ttf)
TOOLKIT_EMBEDDED(toolkit_font_GeistMono_Regular_ttf)
TOOLKIT_EMBEDDED(toolkit_font_GeistMono_Medium_ttf)
TOOLKIT_EMBEDDED(toolkit_font_Phosphor_ttf)

namespace toolkit::text {

std::span<const FontData> embedded_fonts() {
  // The function-local static is built once, on the first call, so the span returned points at
  // storage that lasts for the whole process.
  static const std::array<FontData, 6> fonts{{
      {"Geist-Regular.ttf", TOOLKIT_EMBEDDED_BYTES(toolkit_font_Geist_Regular_ttf)},
      {"Geist-Medium.ttf", TOOLKIT_EMBEDDED_BYTES(toolkit_font_Geist_Medium_ttf)},
      {"Geist-SemiBold.ttf", TOOLKIT_EMBEDDED_BYTES(toolkit_font_Geist_SemiBold_ttf)},
      {"GeistMono-Regular.ttf", TOOLKIT_EMBEDDED_BYTES(toolkit_font_GeistMono_Regular_ttf)},
      {"GeistMono-Medium.ttf", TOOLKIT_EMBEDDED_BYTES(toolkit_font_GeistMono_Medium_ttf)},
      {"Phosphor.ttf", TOOLKIT_EMBEDDED_BYTES(toolkit_font_Phosphor_ttf)},
  }};
  return fonts;
}

}  // namespace toolkit::text
