#pragma once
// Code points of the embedded icon font used by the toolkit's own widgets.
namespace toolkit::icons {

inline constexpr const char* CARET_DOWN = "\xEE\x84\xB6";  // U+E136, the drop-down arrow of pick lists
inline constexpr const char* ARROW_DOWN = "\xEE\x80\xBE";  // U+E03E
inline constexpr const char* CARET_UP = "\xEE\x84\xBC";    // U+E13C
inline constexpr const char* MAGNIFYING_GLASS = "\xEE\x8C\x8C";  // U+E30C
inline constexpr const char* CHECK = "\xEE\x86\x82";       // U+E182
inline constexpr const char* X = "\xEE\x93\xB6";           // U+E4F6

// The glyph that drop-down lists show as their arrow.
inline constexpr const char* DROPDOWN_ARROW = CARET_DOWN;

}  // namespace toolkit::icons
