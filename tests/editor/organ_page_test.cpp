// The organ page as drawn from the parameters of both models: its captions
// with their warning colours, the controls that rest while a switch is off,
// and the edits its controls send.

#include "src/editor/organ_page.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "page_view.h"
#include "src/params/tolvanel_params.h"
#include "support/toolkit.h"

namespace tolvanel::editor {
namespace {

using palewick::ParamEdit;
using testing::Contains;
using testing::Not;

// From a knob's label up to the middle of its 44 px face.
constexpr float kKnobFaceAboveLabel = 34;

class OrganPage : public testing::Test {
 protected:
  void model(bool compact) { set(p.model, compact ? 1.0f : 0.0f); }
  void set(framework::Param& param, float plain) {
    param.set_normalized_value(param.preview_normalized(plain));
    view.rebuild();
  }

  // Presses and releases the left button on a drawn text (or `above` it: a
  // knob's face sits over its label) and answers the edits that sent.
  std::vector<ParamEdit> click(std::string_view label, float above = 0,
                               std::optional<std::size_t> occurrence = std::nullopt) {
    const auto t = view.text(label, occurrence);
    EXPECT_TRUE(t) << label << " is not drawn once";
    if (!t) return {};
    view.received.clear();
    const float x = t->text.align_x == toolkit::HAlign::Left ? t->position.x + 4 : t->position.x;
    view.send(toolkit::testing::move(x, t->position.y + 2 - above));
    view.send(toolkit::testing::press());
    view.send(toolkit::testing::release());
    return view.received;
  }

  toolkit::Color colour_of(std::string_view content) {
    const auto t = view.text(content);
    EXPECT_TRUE(t) << content << " is not drawn once";
    return t ? t->color : toolkit::Color{};
  }

  params::TolvanelParams p;
  test::PageView<ParamEdit> view{[this] { return organ_page(p); }};
};

TEST_F(OrganPage, ContinentalShowsItsControlsAndTheRegistration) {
  model(false);
  const std::array<float, 6> reg{8, 8, 0, 0, 8, 0};
  for (std::size_t i = 0; i < 6; ++i) set(p.sliders[i], reg[i]);
  const auto texts = view.texts();
  for (const char* label : {"Sliders", "Footage", "Tone", "16'", "IV", "~", "M", "Flute", "Reed", "Edge", "Width",
                            "Low cut", "Vibrato", "On", "Speed", "Depth", "Octave", "\u22122", "+2", "Output",
                            "Tuning", "Click", "Gain", "CC 11 is the swell pedal.", "Middle C plays C4."}) {
    EXPECT_THAT(texts, Contains(label));
  }
  EXPECT_THAT(texts, Not(Contains("Voices")));
  EXPECT_EQ(colour_of("8 8 0 0 \u00b7 8 0"), palewick::ACCENT);
  EXPECT_EQ(colour_of("16' 8' 4' IV \u00b7 ~ M"), palewick::TEXT_MUTED);

  // Both tone sliders down: the hint becomes the warning, the digits step back.
  set(p.sliders[4], 0.0f);
  EXPECT_EQ(colour_of("~ and M are both down: nothing sounds."), palewick::ACCENT);
  EXPECT_EQ(colour_of("8 8 0 0 \u00b7 0 0"), palewick::TEXT_MUTED);
}

TEST_F(OrganPage, CompactShowsItsControlsAndTheBassRange) {
  model(true);
  const auto texts = view.texts();
  for (const char* label : {"Voices", "Voice tabs", "Bass 16'", "Piccolo 4'", "Multi-Tone Booster", "Manual bass",
                            "p", "mf", "f", "The tinted keys.", "Filter rows", "Sharp voices", "Round", "Sharp",
                            "Booster", "The mod wheel is the knee lever: it adds to Booster.", "Fast", "Heavy",
                            "Bass on C2\u2013B2."}) {
    EXPECT_THAT(texts, Contains(label));
  }
  EXPECT_THAT(texts, Not(Contains("CC 11 is the swell pedal.")));
  EXPECT_THAT(texts, Not(Contains("resting while MTB On is down")));
  EXPECT_EQ(colour_of("Bass on C2\u2013B2."), palewick::TEXT_MUTED);

  set(p.octave, 2.0f);
  EXPECT_EQ(colour_of("Bass is below the keyboard (C0\u2013B0)."), palewick::ACCENT);
  EXPECT_THAT(view.texts(), Contains("Middle C plays C6."));
  set(p.octave, -2.0f);
  EXPECT_THAT(view.texts(), Contains("Bass on C4\u2013B4."));
}

TEST_F(OrganPage, MtbOnRestsTheVoiceTabs) {
  model(true);
  for (auto& tab : p.tabs) set(tab, 0.0f);
  EXPECT_EQ(colour_of("No tab is down: the treble is silent."), palewick::ACCENT);
  EXPECT_FALSE(click("Oboe 8'").empty()) << "a voice tab answers while MTB On is off";
  set(p.tabs[2], 0.0f);

  set(p.boosters[4], 1.0f);
  set(p.boosters[3], 1.0f);
  EXPECT_THAT(view.texts(), Contains("resting while MTB On is down"));
  EXPECT_EQ(colour_of("MTB On with no 16', 8' or 4' tab: the treble is silent."), palewick::ACCENT);
  EXPECT_THAT(view.texts(), Contains("Booster, no footage"));
  EXPECT_TRUE(click("Oboe 8'").empty());
  // The booster tabs stay usable.
  EXPECT_FALSE(click("16'").empty());
}

TEST_F(OrganPage, VibratoOffRestsItsOtherControls) {
  for (bool compact : {false, true}) {
    SCOPED_TRACE(compact ? "Compact" : "Continental");
    model(compact);
    set(p.vib_on, 0.0f);
    const float above = compact ? 0.0f : kKnobFaceAboveLabel;
    for (const char* resting : compact ? std::vector{"Fast", "Heavy"} : std::vector{"Speed", "Depth"}) {
      EXPECT_TRUE(click(resting, above).empty()) << resting;
    }
    // The Compact's booster tab "MTB On" draws an "On" before the vibrato's.
    EXPECT_FALSE(click("On", 0, compact ? 1 : 0).empty());
    set(p.vib_on, 1.0f);
    EXPECT_FALSE(click(compact ? "Fast" : "Speed", above).empty());
  }
}

}  // namespace
}  // namespace tolvanel::editor
