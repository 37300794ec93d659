// The organ page's status lines for tables of slider, tab and octave settings.

#include "src/editor/organ_captions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace tolvanel::editor {
namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

TEST(OrganCaptions, RegistrationDigitsAndWarning) {
  struct Case {
    std::array<float, 6> sliders;
    const char* text;
    bool warning;
  };
  const Case cases[] = {
      {{8, 8, 0, 0, 8, 0}, "8 8 0 0 \u00b7 8 0", false},
      // Halves round away from zero; just below a half rounds down.
      {{7.6f, 8, 0.49f, 0.5f, 3, 2.5f}, "8 8 0 1 \u00b7 3 3", false},
      // Outside 0..8 and NaN: clamped, NaN as 0, and a NaN tone slider is not "down".
      {{-3, 12, kNaN, kInf, -0.5f, kNaN}, "0 8 0 8 \u00b7 0 0", false},
      {{8, 0, 0, 0, 0, 0}, "8 0 0 0 \u00b7 0 0", true},
      {{8, 0, 0, 0, -1, 0}, "8 0 0 0 \u00b7 0 0", true},
      // M just up: the rounded digit still reads 0, but the organ sounds.
      {{8, 0, 0, 0, 0, 0.1f}, "8 0 0 0 \u00b7 0 0", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const Caption caption = registration_caption(c.sliders);
    EXPECT_EQ(caption.text, c.text);
    EXPECT_EQ(caption.warning, c.warning);
    EXPECT_EQ(caption.hint, c.warning ? "~ and M are both down: nothing sounds." : "16' 8' 4' IV \u00b7 ~ M");
  }
}

TEST(OrganCaptions, CompactVoicing) {
  using Tabs = std::array<bool, 7>;
  using Boosters = std::array<bool, 5>;
  const std::string_view tabs_hint = "Voice tabs, at the footages their names give.";
  const std::string_view booster_hint = "MTB On: the Booster replaces the voice tabs.";
  struct Case {
    Tabs tabs;
    Boosters boosters;
    Caption expected;
  };
  const Case cases[] = {
      {{}, {}, {"No voice tabs down", "No tab is down: the treble is silent.", true}},
      {{true, true}, {}, {"Bass 16' \u00b7 Strings 16' + Flute 8'", tabs_hint, false}},
      {{false, false, false, false, true, false, true}, {}, {"Strings 8' + Flute 4' \u00b7 Strings 4'", tabs_hint, false}},
      // Booster tabs count only with MTB On; MTB On ignores the voice tabs.
      {{}, {true, true, true, true, false}, {"No voice tabs down", "No tab is down: the treble is silent.", true}},
      {{true}, {false, false, false, true, true},
       {"Booster, no footage", "MTB On with no 16', 8' or 4' tab: the treble is silent.", true}},
      {{}, {false, false, false, false, true},
       {"Booster, no footage", "MTB On with no 16', 8' or 4' tab: the treble is silent.", true}},
      {{}, {true, false, true, true, true}, {"Booster 16' 4' \u00b7 All", booster_hint, false}},
      {{true, true, true, true, true, true, true}, {false, true, false, false, true}, {"Booster 8'", booster_hint, false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected.text);
    EXPECT_EQ(voicing_caption(c.tabs, c.boosters), c.expected);
  }
}

TEST(OrganCaptions, OctaveTexts) {
  struct Case {
    std::int32_t octave;
    const char* middle_c;
    BassRange bass;
  };
  const Case cases[] = {
      {-2, "Middle C plays C2.", {"Bass on C4\u2013B4.", false}},
      {-1, "Middle C plays C3.", {"Bass on C3\u2013B3.", false}},
      {0, "Middle C plays C4.", {"Bass on C2\u2013B2.", false}},
      {1, "Middle C plays C5.", {"Bass is below the keyboard (C1\u2013B1).", true}},
      {2, "Middle C plays C6.", {"Bass is below the keyboard (C0\u2013B0).", true}},
      // Beyond the range the key routing clamps, and so do the texts.
      {-7, "Middle C plays C2.", {"Bass on C4\u2013B4.", false}},
      {9, "Middle C plays C6.", {"Bass is below the keyboard (C0\u2013B0).", true}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.octave);
    EXPECT_EQ(middle_c_text(c.octave), c.middle_c);
    EXPECT_EQ(bass_range(c.octave), c.bass);
  }
}

TEST(OrganCaptions, NoteNamesUseFloorDivision) {
  EXPECT_EQ(note_name(60), "C4");
  EXPECT_EQ(note_name(24), "C1");
  EXPECT_EQ(note_name(0), "C-1");
  EXPECT_EQ(note_name(-1), "B-2");
  EXPECT_EQ(note_name(127), "G9");
  EXPECT_EQ(note_name(61), "C#4");
}

}  // namespace
}  // namespace tolvanel::editor
