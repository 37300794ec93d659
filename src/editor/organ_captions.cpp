/*
 * Builds the organ page's status lines from plain parameter values: slider digits, the
 * Continental's registration, the Compact's voicing, note names, the middle-C line and the manual
 * bass range. Each function returns a new Caption, BassRange or string and keeps no state.
 * bass_range asks note_to_key which notes reach the bass, so its text follows the key routing
 * itself.
 */
#include "src/editor/organ_captions.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "src/note_route.h"

namespace tolvanel::editor {
namespace {

constexpr std::array<std::string_view, 12> kNoteNames{"C",  "C#", "D",  "D#", "E",  "F",
                                                      "F#", "G",  "G#", "A",  "A#", "B"};

// Keeps the octave shift in -2..2 for both the middle-C text and the bass scan.
std::int32_t clamped_octave(std::int32_t octave) { return std::clamp(octave, -2, 2); }

// A tab label on one line: "Strings 16'\nFlute 8'" reads "Strings 16' + Flute 8'".
std::string one_line(std::string_view label) {
  std::string out;
  for (char c : label) {
    if (c == '\n') {
      out += " + ";
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace

char slider_digit(float value) {
  if (std::isnan(value)) return '0';
  const float digit = std::clamp(std::round(value), 0.0f, 8.0f);  // round: halves away from zero
  return static_cast<char>('0' + static_cast<int>(digit));
}

Caption registration_caption(const std::array<float, 6>& s) {
  std::string text;
  for (std::size_t i = 0; i < s.size(); ++i) {
    // Index 4 starts the tone pair (~, M), so it gets the dot separator instead of a plain space.
    if (i > 0) text += i == 4 ? " \u00b7 " : " ";
    text += slider_digit(s[i]);
  }
  // The raw values are compared, not the digits: 0.4 prints as 0 but is above 0, so it gives no
  // warning.
  if (s[4] <= 0.0f && s[5] <= 0.0f) return {std::move(text), "~ and M are both down: nothing sounds.", true};
  return {std::move(text), "16' 8' 4' IV \u00b7 ~ M", false};
}

Caption voicing_caption(const std::array<bool, 7>& tabs, const std::array<bool, 5>& boosters) {
  // boosters[4] is MTB On. While it is down the voice tabs are ignored, and only the first three
  // booster tabs name footages.
  if (boosters[4]) {
    std::string footages;
    for (std::size_t i = 0; i < 3; ++i) {
      if (!boosters[i]) continue;
      footages += ' ';
      footages += kBoosterLabels[i];
    }
    if (footages.empty()) {
      return {"Booster, no footage", "MTB On with no 16', 8' or 4' tab: the treble is silent.", true};
    }
    std::string text = "Booster" + footages;
    // All Booster is added after the footages rather than counted as one: 16' with All gives
    // "Booster 16' · All".
    if (boosters[3]) text += " \u00b7 All";
    return {std::move(text), "MTB On: the Booster replaces the voice tabs.", false};
  }
  std::string text;
  for (std::size_t i = 0; i < tabs.size(); ++i) {
    if (!tabs[i]) continue;
    if (!text.empty()) text += " \u00b7 ";
    text += one_line(kVoiceTabLabels[i]);
  }
  if (text.empty()) return {"No voice tabs down", "No tab is down: the treble is silent.", true};
  return {std::move(text), "Voice tabs, at the footages their names give.", false};
}

std::string note_name(int note) {
  // Adding 12 before the second modulo keeps the pitch in 0..11 for negative notes: -1 gives 11,
  // B.
  const int pitch = ((note % 12) + 12) % 12;
  // note - pitch is a multiple of 12, so the division is exact: 60 gives 4, and -1 gives -12 / 12
  // - 1 = -2, named B-2.
  const int octave = (note - pitch) / 12 - 1;  // floor division
  return std::string(kNoteNames[static_cast<std::size_t>(pitch)]) + std::to_string(octave);
}

std::string middle_c_text(std::int32_t octave) {
  // At octave +1 this is 60 + 12 = 72, named C5.
  return "Middle C plays " + note_name(60 + 12 * clamped_octave(octave)) + ".";
}

BassRange bass_range(std::int32_t octave) {
  const std::int32_t k = clamped_octave(octave);
  std::optional<int> lo, hi;
  // Scans the keyboard's notes 36..96; the first and last that note_to_key maps to a bass key
  // bound the range.
  for (int note = 36; note <= 96; ++note) {
    const std::optional<KeyAddress> key = note_to_key(true, static_cast<std::uint8_t>(note), k);
    if (!key || !key->bass) continue;
    if (!lo) lo = note;
    hi = note;
  }
  if (lo) return {"Bass on " + note_name(*lo) + "\u2013" + note_name(*hi) + ".", false};
  // When no note reaches the bass, the text gives the octave 36..47 moved down by the shift: at +1
  // that is 24..35, C1–B1.
  return {"Bass is below the keyboard (" + note_name(36 - 12 * k) + "\u2013" + note_name(47 - 12 * k) + ").", true};
}

}  // namespace tolvanel::editor
