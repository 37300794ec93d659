#pragma once
// The status lines of the organ page: what the registration of the moment
// does, where middle C and the manual bass sit, and the warnings when a
// setting silences the organ. Pure functions of parameter values, so the page
// only places them and the tests read them without building a view.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace tolvanel::editor {

// A caption's text, its hint, and whether the hint is a warning (the hint then
// takes the accent and the text steps back).
struct Caption {
  std::string text;
  std::string_view hint;
  bool warning = false;
  bool operator==(const Caption&) const = default;
};

// The labels the page shows on its controls, in parameter order; a line break
// splits a voice tab's label over two lines.
inline constexpr std::array<std::string_view, 6> kFootageLabels{"16'", "8'", "4'", "IV", "~", "M"};
inline constexpr std::array<std::string_view, 7> kVoiceTabLabels{
    "Bass 16'", "Strings 16'\nFlute 8'", "Oboe 8'", "Trumpet 8'", "Strings 8'\nFlute 4'", "Piccolo 4'", "Strings 4'"};
inline constexpr std::array<std::string_view, 5> kBoosterLabels{"16'", "8'", "4'", "All\nBooster", "MTB\nOn"};
inline constexpr std::array<std::string_view, 5> kOctaveLabels{"\u22122", "\u22121", "0", "+1", "+2"};

// One slider value as its caption digit: rounded, halves away from zero,
// clamped to 0..8; NaN gives '0'.
char slider_digit(float value);

// The Continental's registration, "8 8 0 0 · 8 0" (16', 8', 4', IV · ~, M);
// the warning when ~ and M are both at or below 0 (NaN counts as up).
Caption registration_caption(const std::array<float, 6>& sliders);

// The Compact's voicing: the voice tabs down, or with MTB On (booster tab 5)
// the booster footages; the warning when the treble is silent.
Caption voicing_caption(const std::array<bool, 7>& tabs, const std::array<bool, 5>& boosters);

// A MIDI note's name: C4 for 60, C-1 for 0.
std::string note_name(int note);

// "Middle C plays C5." at Octave +1; the octave is clamped to -2..2 as the
// key routing clamps it.
std::string middle_c_text(std::int32_t octave);

// Where the Compact's manual bass lies on notes 36..96 at an octave shift,
// "Bass on C2–B2."; with no note reaching it (Octave +1, +2) the text says it
// lies below the keyboard and is a warning.
struct BassRange {
  std::string text;
  bool below_keyboard = false;
  bool operator==(const BassRange&) const = default;
};
BassRange bass_range(std::int32_t octave);

}  // namespace tolvanel::editor
