// The effects page driven through the toolkit's runtime as a window would
// drive it, with presses, drags and releases at the places the page draws
// its rows, knobs and chips: reordering the chain, the rows' own controls,
// the Sync buttons, a source dropped on a ring knob, and what the modulation
// column and each effect's panel show.

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <optional>
#include <string>

#include "palewick/fx_rack/fx_rack_row.h"
#include "palewick/panels/effect_panel.h"
#include "src/editor/fx_page.h"
#include "src/editor/gui.h"
#include "src/plugin.h"
#include "support/display_list.h"
#include "support/leaf_harness.h"
#include "support/recording_context.h"
#include "support/toolkit.h"

namespace tolvanel::editor {
namespace {

namespace mod = palewick::modulation;
using fernhook::effects::EffectKind;
using test::RecordingContext;
using toolkit::Point;
using toolkit::render::cmd::Text;

EditorData data_of(const TolvanelPlugin& plugin) {
  return {plugin.parameter_block(), plugin.note_queue(), plugin.scope(), plugin.mod_source_snapshot(),
          plugin.mod_sum_snapshot(), plugin.rotor_snapshot()};
}

std::string names(fernhook::effects::FxOrder order) {
  std::string out;
  for (std::size_t i = 0; i < 8; ++i) {
    out += std::string(i ? " " : "") + palewick::fx_rack::effect_name(order.at(i));
  }
  return out;
}

// The whole window at 1100 x 700 on the effects page.
class FxPage : public ::testing::Test {
 protected:
  FxPage() { open(); }
  // A new window on the effects page, over the plugin's parameters as they stand.
  void open() {
    unsetenv("SYNTH_PAGE");
    rt.reset();
    TolvanelGui gui(data_of(plugin), context);
    gui.page = 1;
    rt.emplace(std::move(gui), toolkit::testing::fonts(), toolkit::Size{1100, 700});
  }

  TolvanelGui& gui() { return rt->app(); }
  params::TolvanelParams& params() { return *plugin.parameter_block(); }
  fernhook::params::FxParams& fx() { return params().fx; }

  toolkit::render::DisplayList draw() {
    toolkit::render::DisplayList list;
    rt->draw(list, {});
    return list;
  }
  // The texts with this content, in drawing order, optionally only those left of x_max.
  std::vector<Text> texts(std::string_view content, float x_max = 1e9f) {
    std::vector<Text> out;
    for (const Text& t : test::commands_of<Text>(draw())) {
      if (t.text.content == content && t.position.x < x_max) out.push_back(t);
    }
    return out;
  }
  // The middle of the box of the first text with this content (left of x_max), or of the last.
  Point centre_of(std::string_view content, float x_max = 1e9f, bool last = false) {
    const std::vector<Text> found = texts(content, x_max);
    EXPECT_FALSE(found.empty()) << content;
    if (found.empty()) return {-100, -100};
    const Text& t = last ? found.back() : found.front();
    float x = t.position.x;
    if (t.text.align_x == toolkit::HAlign::Left) x += t.text.bounds.width / 2;
    if (t.text.align_x == toolkit::HAlign::Right) x -= t.text.bounds.width / 2;
    float y = t.position.y;
    if (t.text.align_y == toolkit::VAlign::Top) y += t.text.bounds.height / 2;
    if (t.text.align_y == toolkit::VAlign::Bottom) y -= t.text.bounds.height / 2;
    return {x, y};
  }
  // The middle of a chain row, by the effect's name in the Chain card.
  Point row(EffectKind kind) { return centre_of(palewick::fx_rack::effect_name(kind), kChainRight); }
  // The centre of a row's 24 px Mix knob: left of the 36 px value box and the 6 px gap.
  Point mix_knob(EffectKind kind) {
    const Point r = row(kind);
    return {kChainRight - 3 - 8 - 36 - 6 - 12, r.y};
  }

  void at(Point p) { rt->dispatch(toolkit::testing::move(p.x, p.y)); }
  void press() { rt->dispatch(toolkit::testing::press()); }
  void release() { rt->dispatch(toolkit::testing::release()); }
  // Presses at `from`, moves in steps of at most 4 px to `to`, releases there.
  void drag(Point from, Point to) {
    at(from);
    press();
    const float dx = to.x - from.x, dy = to.y - from.y;
    const int steps = int(std::max(std::abs(dx), std::abs(dy)) / 4) + 1;
    for (int i = 1; i <= steps; ++i) at({from.x + dx * float(i) / float(steps), from.y + dy * float(i) / float(steps)});
    release();
  }
  void click(Point p) {
    at(p);
    press();
    release();
  }

  // The Chain card's right edge: the window's 3 px margin and the card's 330.
  static constexpr float kChainRight = 3 + 330;

  TolvanelPlugin plugin;
  std::shared_ptr<RecordingContext> context = std::make_shared<RecordingContext>();
  std::optional<toolkit::Runtime<TolvanelGui>> rt;
};

TEST_F(FxPage, DraggingARowMovesItsEffectAndSendsTheEightSlotsOneGestureEach) {
  struct Case {
    const char* what;
    EffectKind dragged;
    EffectKind onto;
    const char* order;
  } cases[] = {
      {"up: Reverb from the end onto the second row", EffectKind::Reverb, EffectKind::Distortion,
       "Filter Reverb Distortion EQ Chorus Flanger Delay Rotary"},
      {"down: Filter from the front onto the fourth row", EffectKind::Filter, EffectKind::Chorus,
       "Distortion EQ Chorus Filter Flanger Delay Rotary Reverb"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const auto& a : fx().order_slot_changes(std::vector<EffectKind>{
             EffectKind::Filter, EffectKind::Distortion, EffectKind::Eq, EffectKind::Chorus, EffectKind::Flanger,
             EffectKind::Delay, EffectKind::Rotary, EffectKind::Reverb})) {
      a.param.param->set_normalized_value(a.normalized);
    }
    rt->resize({1100, 701});
    rt->resize({1100, 700});
    context->calls.clear();
    drag(row(c.dragged), row(c.onto));
    EXPECT_EQ(names(fx().order()), c.order);
    EXPECT_EQ(context->letters(), "bsebsebsebsebsebsebsebse");
    for (std::size_t i = 0; i < 8; ++i) EXPECT_EQ(context->calls[3 * i + 1].param, &fx().slots[i].kind);
    EXPECT_EQ(gui().rack.selected, c.dragged);
  }
}

TEST_F(FxPage, DropsOnTheirOwnRowOrOutsideTheChainChangeNothing) {
  const std::string before = names(fx().order());
  drag(row(EffectKind::Chorus), row(EffectKind::Chorus));
  EXPECT_EQ(gui().rack.selected, EffectKind::Chorus) << "a press alone selects";
  drag(row(EffectKind::Delay), {700, 200});  // over the neighbours, then out of the strip
  EXPECT_EQ(names(fx().order()), before);
  EXPECT_TRUE(context->calls.empty());
}

TEST_F(FxPage, AMixDragThatEndsOverTheNextRowNeverReorders) {
  const std::string before = names(fx().order());
  const float mix_before = fx().reverb.mix.unmodulated_value();
  // Reverb is last and on: drag its Mix up onto the Rotary row above it.
  const Point knob = mix_knob(EffectKind::Reverb);
  drag(knob, {knob.x, row(EffectKind::Rotary).y});
  EXPECT_EQ(names(fx().order()), before);
  EXPECT_GT(fx().reverb.mix.unmodulated_value(), mix_before);
  ASSERT_FALSE(context->calls.empty());
  for (const RecordingContext::Call& c : context->calls) EXPECT_EQ(c.param, &fx().reverb.mix);
  EXPECT_EQ(context->calls.front().what, 'b');
  EXPECT_EQ(context->calls.back().what, 'e');
}

TEST_F(FxPage, ARowsSwitchTurnsItsEffectOnAndItsMixWakesUp) {
  ASSERT_FALSE(fx().filter.on.value());
  const Point filter = row(EffectKind::Filter);
  const Point knob = mix_knob(EffectKind::Filter);
  drag(knob, {knob.x, knob.y - 40});
  EXPECT_TRUE(context->calls.empty()) << "the Mix of an effect that is off does not react";

  const std::vector<Text> switches = texts("On", kChainRight);
  const auto here = std::find_if(switches.begin(), switches.end(),
                                 [&](const Text& t) { return std::abs(t.position.y + t.text.bounds.height / 2 - filter.y) < 8; });
  ASSERT_NE(here, switches.end());
  click({here->position.x + 2, filter.y});
  EXPECT_TRUE(fx().filter.on.value());
  EXPECT_EQ(context->letters(), "bse");
  context->calls.clear();
  drag(knob, {knob.x, knob.y - 40});
  EXPECT_FALSE(context->calls.empty());
  EXPECT_EQ(context->calls.front().param, &fx().filter.mix);
}

// The host moves the chain, or switches the effect off, while the user drags
// a row's Mix: the gesture ends on the refresh that shows it, once, and the
// rest of the drag edits nothing.
TEST_F(FxPage, AHostChangeUnderAMixDragEndsItsGestureOnThatRefresh) {
  using K = EffectKind;
  const auto set_order = [](fernhook::params::FxParams& fx, std::vector<K> order) {
    for (const auto& a : fx.order_slot_changes(order)) a.param.param->set_normalized_value(a.normalized);
  };
  const std::vector<K> kDefault{K::Filter, K::Distortion, K::Eq, K::Chorus, K::Flanger, K::Delay, K::Rotary, K::Reverb};
  struct Case {
    const char* what;
    std::function<void(fernhook::params::FxParams&)> host;
  } cases[] = {
      {"the chain reordered: another effect, on, takes the row",
       [&](fernhook::params::FxParams& fx) {
         fx.rotary.on.set_normalized_value(1.0f);
         set_order(fx, {K::Reverb, K::Filter, K::Distortion, K::Eq, K::Chorus, K::Flanger, K::Delay, K::Rotary});
       }},
      {"the effect switched off", [](fernhook::params::FxParams& fx) { fx.reverb.on.set_normalized_value(0.0f); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    set_order(fx(), kDefault);
    fx().reverb.on.set_normalized_value(1.0f);
    open();  // a fresh knob: two presses in a row would make a double click
    context->calls.clear();

    const Point knob = mix_knob(EffectKind::Reverb);
    at(knob);
    press();
    at({knob.x, knob.y - 20});
    ASSERT_EQ(context->letters().substr(0, 2), "bs");
    EXPECT_EQ(context->calls.front().param, &fx().reverb.mix);
    context->calls.clear();

    c.host(fx());
    rt->send(GuiMessage{UiMessage{ui::Refresh{}}});
    ASSERT_EQ(context->letters(), "e");
    EXPECT_EQ(context->calls.front().param, &fx().reverb.mix);
    at({knob.x, knob.y - 40});
    release();
    EXPECT_EQ(context->letters(), "e") << "nothing after the end";
  }
}

TEST_F(FxPage, TheSyncButtonSwitchesARateBetweenHertzAndTheQuarterNote) {
  click(row(EffectKind::Chorus));
  ASSERT_EQ(gui().rack.selected, EffectKind::Chorus);
  const Point sync = centre_of("Sync");
  click(sync);
  EXPECT_EQ(fx().chorus.sync.unmodulated_value(), 5) << "on: 1/4";
  EXPECT_EQ(palewick::panels::sync_division(fx().chorus.sync), 5);
  EXPECT_EQ(texts("1/4").size(), 1u) << "the Rate knob shows the division";
  click(sync);
  EXPECT_EQ(fx().chorus.sync.unmodulated_value(), 0) << "off: free rate";
  EXPECT_TRUE(texts("1/4").empty());
  EXPECT_EQ(context->letters(), "bsebse");
}

TEST_F(FxPage, ASourceDroppedOnARingKnobRoutesItThroughTheFreeSlotKeepingItsOtherSettings) {
  auto& slots = params().mod_matrix.slots;
  // The second slot is free (no destination); its via, flip and bypass are set.
  ASSERT_EQ(slots[1].dst.unmodulated_value(), 0);
  slots[1].via.set_plain_value(3);
  slots[1].flip.set_plain_value(1);
  slots[1].byp.set_plain_value(1);
  click(row(EffectKind::Filter));
  context->calls.clear();

  drag(centre_of("MW"), centre_of("Cutoff", 1e9f, true));  // the knob, not the pad's axis list
  EXPECT_EQ(context->letters(), "bsebsebse") << "source, destination and amount, nothing else";
  EXPECT_EQ(slots[1].src.unmodulated_value(), 6);
  EXPECT_EQ(slots[1].dst.unmodulated_value(), 3) << "Filter Cutoff";
  EXPECT_FLOAT_EQ(slots[1].amt.unmodulated_value(), 0.5f);
  EXPECT_EQ(slots[1].via.unmodulated_value(), 3);
  EXPECT_TRUE(slots[1].flip.value());
  EXPECT_TRUE(slots[1].byp.value());
  EXPECT_FALSE(gui().mod_edit.dragging());
}

TEST_F(FxPage, TheModulationColumnShowsItsSlotsTheSelectionAndTheNotice) {
  auto& slots = params().mod_matrix.slots;
  EXPECT_EQ(texts("Off").size(), 1u) << "a free slot's destination, which its list does not offer";
  slots[0].src.set_plain_value(2);  // LFO 1: not offered, still shown
  slots[0].dst.set_plain_value(18);
  slots[0].amt.set_plain_value(-0.5f);
  rt->resize({1100, 701});
  rt->resize({1100, 700});
  EXPECT_EQ(texts("LFO 1").size(), 1u);
  EXPECT_EQ(texts("Delay Mix").size(), 1u);
  EXPECT_EQ(texts("-0.50").size(), 1u);
  EXPECT_EQ(texts("\u00b1").size(), 1u) << "LFO 1 swings both ways; Mod wheel one way";
  EXPECT_EQ(texts("+").size(), 1u);

  click(centre_of("PD"));  // a click selects the source
  EXPECT_EQ(gui().mod_edit.selected_source, 11);
  EXPECT_EQ(texts(drag_hint(11)).size(), 1u);
  EXPECT_TRUE(texts("Delay Mix").empty()) << "the slot rows make way";
  click(centre_of("Done"));
  EXPECT_FALSE(gui().mod_edit.has_selection());
  EXPECT_EQ(texts("Delay Mix").size(), 1u);

  slots[1].dst.set_plain_value(5);  // both slots taken
  gui().mod_edit.assign(6, 3, slots);
  rt->resize({1100, 701});
  rt->resize({1100, 700});
  EXPECT_EQ(texts("All 2 slots are in use: clear one first").size(), 1u);
  EXPECT_TRUE(texts("Delay Mix").empty());
}

TEST_F(FxPage, EachEffectsCardShowsItsPanelInsideTheWindow) {
  struct Case {
    EffectKind kind;
    std::vector<const char*> shown;
  } cases[] = {
      {EffectKind::Filter, {"LP", "Notch", "Cutoff", "Resonance"}},
      {EffectKind::Distortion, {"Drive", "Tone", "Soft", "Fold", "Bias", "Low cut", "Presence", "Crossover", "Low keep"}},
      {EffectKind::Chorus, {"Rate", "Depth", "Time", "Spread", "Phase", "Drift", "Sync"}},
      {EffectKind::Flanger, {"Rate", "Depth", "Time", "Feedback", "Phase", "Damp", "Sync"}},
      {EffectKind::Delay, {"Digital", "Model", "Time", "Feedback", "Low Cut", "High Cut", "Sync"}},
      {EffectKind::Reverb, {"Room", "Model", "Size", "Damping", "Width", "Pre-delay"}},
      {EffectKind::Eq, {"Low cut", "Low", "Low gain", "Mid", "Mid gain", "Q", "High", "High gain", "High cut"}},
      {EffectKind::Rotary, {"Stop", "Fast", "Run", "Brake", "Distance", "Spread", "Balance"}},
  };
  for (const Case& c : cases) {
    const char* name = palewick::fx_rack::effect_name(c.kind);
    SCOPED_TRACE(name);
    click(row(c.kind));
    EXPECT_EQ(texts(name).size(), 2u) << "the row and the card's title";
    for (const char* label : c.shown) EXPECT_FALSE(texts(label, 1e9f).empty()) << label;
    EXPECT_FALSE(texts("Shift fine \u00b7 double-click reset \u00b7 wheel mix").empty());
    const toolkit::Rectangle drawn = test::drawn_extent(draw(), &toolkit::testing::fonts(), false);
    EXPECT_LE(drawn.right(), 1100.01f);
    EXPECT_LE(drawn.bottom(), 700.01f);
  }
  const bool has_sync = !texts("Sync").empty();
  EXPECT_FALSE(has_sync) << "the Rotary panel has no synced knob";
}

}  // namespace
}  // namespace tolvanel::editor
