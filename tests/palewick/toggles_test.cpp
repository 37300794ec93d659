// Voice tabs and LED toggles: the toggle gesture, their sizes, the disabled
// tab, the pressed pill, and what they draw.

#include <gtest/gtest.h>

#include "framework/params/int_param.h"
#include "palewick/widgets/toggles.h"
#include "support.h"
#include "support/canvas.h"

namespace palewick::widgets {
namespace {

using namespace tolvanel::test;
using toolkit::render::cmd::Quad;
using toolkit::render::cmd::Text;

// An opaque ivory that every VoiceTab below is built with.
constexpr Color kIvory{0.93f, 0.92f, 0.89f, 1};

TEST(Toggles, APressFlipsWhatIsShownSettingOnlyWhenTheStoredValueDiffers) {
  framework::BoolParam off("Tab", false), on("Tab", true), shown_on("Tab", false);
  shown_on.set_modulation_offset(0.8f);  // shows on, stores off
  struct Case {
    const char* what;
    const framework::Param& param;
    const char* tags;
    float sent;
  };
  const Case cases[] = {{"off", off, "BSE", 1.0f}, {"on", on, "BSE", 0.0f}, {"shown on, stored off", shown_on, "BE", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (bool tab : {true, false}) {
      LeafHarness<ParamEdit> h = tab ? LeafHarness<ParamEdit>(VoiceTab(c.param, "Oboe 8'", kIvory), {0, 0, 100, 100})
                                     : LeafHarness<ParamEdit>(LedToggle(c.param, "On", ACCENT), {0, 0, 100, 100});
      h.send(move(10, 10));
      EXPECT_TRUE(h.send(press()).captured);
      ASSERT_EQ(tags(h.messages), c.tags);
      // Only a full Begin, Set, End sequence carries a Set whose value can be checked.
      if (h.messages.size() == 3) {
        EXPECT_EQ(h.messages[1].normalized, c.sent);
      }
      // The Begin names the parameter's kind, which is Bool for both widgets.
      EXPECT_EQ(h.messages[0].param.kind, framework::ParamKind::Bool);
    }
  }
}

// A tab is always 58 wide, and its height grows by 15 per caption line: one line gives 84, two
// give 99. "MTB\n" counts as two lines. The compact LED toggle shrinks from 43 x 23 to 36 x 18.
TEST(Toggles, SizesFollowTheCaptionAndTheLabel) {
  EXPECT_EQ(voice_tab_size("Strings 16'\nFlute 8'"), (toolkit::Size{58, 99}));
  EXPECT_EQ(voice_tab_size("Oboe 8'"), (toolkit::Size{58, 84}));
  EXPECT_EQ(voice_tab_size("MTB\n"), (toolkit::Size{58, 99}));  // a trailing break adds an empty line
  EXPECT_EQ(led_toggle_size("On", false), (toolkit::Size{43, 23}));
  EXPECT_EQ(led_toggle_size("On", true), (toolkit::Size{36, 18}));
  // A tab in a narrower column keeps its width.
  framework::BoolParam tab("Tab", false);
  // Only 40 px are offered here, yet the laid-out width stays 58.
  LeafHarness<ParamEdit> h(VoiceTab(tab, "Oboe 8'", kIvory), {0, 0, 40, 200});
  EXPECT_EQ(h.bounds().width, 58);
}

// With the tab at x 20 and 58 wide, the lines are centred at x 20 + 29 = 49. They sit 76.5 and
// 91.5 below the top, 15 apart.
TEST(VoiceTab, CaptionLinesSitFifteenPixelsApart) {
  framework::BoolParam tab("Tab", true);
  LeafHarness<ParamEdit> h(VoiceTab(tab, "Strings 16'\nFlute 8'", kIvory), {20, 10, 100, 200});
  const auto labels = commands_of<Text>(h.draw());
  ASSERT_EQ(labels.size(), 2u);
  EXPECT_EQ(labels[0].position, (toolkit::Point{49, 10 + 76.5f}));
  EXPECT_EQ(labels[1].position, (toolkit::Point{49, 10 + 91.5f}));
  EXPECT_EQ(labels[0].color, TEXT);
}

TEST(VoiceTab, ADisabledTabIsFadedInertAndDrawsADarkerDivider) {
  framework::BoolParam tab("Vibrato Fast", false);
  LeafHarness<ParamEdit> h(VoiceTab(tab, "Fast", kIvory), {0, 0, 58, 84});
  h.send(move(20, 20));
  EXPECT_EQ(h.interaction(), toolkit::Interaction::Pointer);
  h.rebuild(VoiceTab(tab, "Fast", kIvory).disabled());
  EXPECT_TRUE(h.send(move(21, 20)).redraw);  // the hover clears
  EXPECT_FALSE(h.send(press()).captured);
  EXPECT_TRUE(h.messages.empty());
  EXPECT_EQ(h.interaction(), toolkit::Interaction::None);
  const auto list = h.draw();
  const auto quads = commands_of<Quad>(list);
  ASSERT_EQ(quads.size(), 4u);  // LED, body, upper half, divider
  for (std::size_t i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(std::get<Color>(quads[i].background).a, 0.4f) << i;
  EXPECT_FLOAT_EQ(std::get<Color>(quads[3].background).a, 0.4f);
  EXPECT_EQ(quads[3].quad.bounds, (toolkit::Rectangle{6, 36.5f, 46, 1}));
  EXPECT_FLOAT_EQ(commands_of<Text>(list)[0].color.a, 0.4f);
  h.rebuild(VoiceTab(tab, "Fast", kIvory));
  EXPECT_FLOAT_EQ(std::get<Color>(commands_of<Quad>(h.draw())[3].background).a, 0.2f);
}

// An off tab shows its light half on top, an on tab a darker one.
TEST(VoiceTab, PixelsShowWhichHalfIsLit) {
  framework::BoolParam off("Tab", false), on("Tab", true);
  for (const framework::BoolParam* p : {&off, &on}) {
    LeafHarness<ParamEdit> h(VoiceTab(*p, "8'", kIvory), {0, 0, 58, 84});
    Canvas c(58, 84);
    c.paint(h.draw(), WINDOW_BG);
    // Brightness is sampled at y 20 for the upper half and y 55 for the lower half, and must
    // differ by more than 30 either way.
    const int upper = luma(c.at(29, 20)), lower = luma(c.at(29, 55));
    if (p == &off) {
      EXPECT_GT(upper, lower + 30);
    } else {
      EXPECT_LT(upper, lower - 30);
      EXPECT_GT(c.at(29, 2).r, 200);  // the lit LED
    }
  }
}

// The pill's top is at 1 while pressed down or on, and at 0 when up. Dispatching the press's Set
// turns the parameter off, yet the pill stays down while it is held. A release away from the
// widget still lifts it, and a second release has nothing to redraw.
TEST(LedToggle, ThePillSinksWhileHeldAndComesBackWhenReleasedOff) {
  framework::BoolParam fx_on("Delay On", true);
  LeafHarness<ParamEdit> h(LedToggle(fx_on, "On", ACCENT), {0, 0, 43, 23});
  // Draws afresh on each call, so it reads the pill's current position.
  const auto pill_top = [&] { return commands_of<Quad>(h.draw()).at(0).quad.bounds.y; };
  EXPECT_EQ(pill_top(), 1);  // on: down
  h.send(move(10, 10));
  EXPECT_TRUE(h.send(press()).redraw);
  RecordingContext host;
  dispatch_param_edit(host, h.messages[1]);  // the host takes it: now off
  EXPECT_FALSE(fx_on.value());
  EXPECT_EQ(pill_top(), 1);  // still held
  h.send(move(80, 80));
  EXPECT_TRUE(h.send(release()).redraw);  // released outside: the pressed look clears anyway
  EXPECT_EQ(pill_top(), 0);
  EXPECT_FALSE(h.send(release()).redraw);
}

TEST(LedToggle, TheLabelStartsAfterTheLedAndBrightensOnHover) {
  framework::BoolParam fx_on("Reverb On", false);
  LeafHarness<ParamEdit> h(LedToggle(fx_on, "On", ACCENT).compact(), {0, 0, 100, 30});
  auto label = commands_of<Text>(h.draw()).at(0);
  // In the compact toggle the label starts at x 16, the sum of the four offsets, and y 9. It is
  // dim until the move at (5, 5) hovers it.
  EXPECT_EQ(label.position, (toolkit::Point{7 + 2 + 2 + 5, 9}));
  EXPECT_EQ(label.color, TEXT_DIM);
  EXPECT_TRUE(h.send(move(5, 5)).redraw);
  EXPECT_EQ(commands_of<Text>(h.draw()).at(0).color, TEXT);
}

}  // namespace
}  // namespace palewick::widgets
