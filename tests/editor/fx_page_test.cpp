// The effects page driven through the toolkit's runtime as a window would
// drive it, with presses, drags and releases at the places the page draws
// its rows, knobs and chips: reordering the chain, the rows' own controls,
// the Sync buttons, a source dropped on a ring knob, what the modulation
// column shows, and each effect's panel with its row of controls.

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <optional>
#include <string>

#include "palewick/fx_rack/fx_rack_row.h"
#include "palewick/panels/effect_panel.h"
#include "palewick/widgets/segmented.h"
#include "src/editor/fx_page.h"
#include "src/editor/gui.h"
#include "src/plugin.h"
#include "support/display_list.h"
#include "support/leaf_harness.h"
#include "support/recording_context.h"
#include "support/toolkit.h"
#include "toolkit/widgets/icons.h"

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
    return centre(last ? found.back() : found.front());
  }
  // The middle of a text's box.
  static Point centre(const Text& t) {
    float x = t.position.x;
    if (t.text.align_x == toolkit::HAlign::Left) x += t.text.bounds.width / 2;
    if (t.text.align_x == toolkit::HAlign::Right) x -= t.text.bounds.width / 2;
    float y = t.position.y;
    if (t.text.align_y == toolkit::VAlign::Top) y += t.text.bounds.height / 2;
    if (t.text.align_y == toolkit::VAlign::Bottom) y -= t.text.bounds.height / 2;
    return {x, y};
  }
  // The middle of the lowest text with this content right of the Chain card:
  // in the effect's card, its row of controls.
  std::optional<Point> lowest_in_card(std::string_view content) {
    std::optional<Point> lowest;
    for (const Text& t : texts(content)) {
      const Point c = centre(t);
      if (c.x > kChainRight && (!lowest || c.y > lowest->y)) lowest = c;
    }
    return lowest;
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

// A new instrument's two slots, read left to right along the modulation
// strip: the offered sources' chips, then each slot's bypass chip, source,
// destination (the lists' arrows left out), amount and polarity. The first
// is the pedal latch on Rotary Speed at full amount, which switches at half
// way; the second the mod wheel on no destination at half.
TEST_F(FxPage, TheModulationSlotsShowTheirDefaults) {
  const std::vector<Text> anchor = texts("Rotary Speed");
  ASSERT_EQ(anchor.size(), 1u);
  const float line = centre(anchor.front()).y;
  std::vector<std::pair<float, std::string>> strip;
  for (const Text& t : test::commands_of<Text>(draw())) {
    const Point c = centre(t);
    if (std::abs(c.y - line) < 6 && t.text.content != toolkit::icons::CARET_DOWN) {
      strip.emplace_back(c.x, t.text.content);
    }
  }
  std::sort(strip.begin(), strip.end());
  std::vector<std::string> read;
  for (const auto& [x, text] : strip) read.push_back(text);
  const std::vector<std::string> expected{"Mod", "MW", "PD", "PL",
                                          "PL", "Pedal latch", "Rotary Speed", "at 50%", "+",
                                          "MW", "Mod wheel", "Off", "+0.50", "+",
                                          "Holds notes", "On"};
  EXPECT_EQ(read, expected);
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

// Each effect's row of controls, left to right, each bound to its own
// parameter: a knob dragged by its face (found from its label, the lowest
// text of that name in the card), a selector's segment and a Model list's
// entry chosen, a Sync button pressed. While a rate is synced its knob steps
// the Sync choice instead.
TEST_F(FxPage, EachControlInAPanelsRowEditsItsOwnParameter) {
  enum class Control { Knob, Segment, Wave, Model, Sync };
  struct Entry {
    Control control;
    const char* text;  // the knob's label, the segment or list entry to choose; none for a wave segment
    const framework::Param* param;
  };
  struct Case {
    EffectKind kind;
    std::int32_t sync;  // the Sync choices' index, set first
    std::vector<Entry> row;
  };
  using C = Control;
  auto& f = fx();
  const Case cases[] = {
      {EffectKind::Filter, 0,
       {{C::Segment, "HP", &f.filter.mode}, {C::Knob, "Cutoff", &f.filter.cutoff},
        {C::Knob, "Resonance", &f.filter.res}}},
      {EffectKind::Distortion, 0,
       {{C::Knob, "Drive", &f.dist.drive}, {C::Knob, "Tone", &f.dist.tone}, {C::Segment, "Fold", &f.dist.shape},
        {C::Knob, "Bias", &f.dist.bias}, {C::Knob, "Low cut", &f.dist.lcut}, {C::Knob, "Presence", &f.dist.pres},
        {C::Knob, "Crossover", &f.dist.xover}, {C::Knob, "Low keep", &f.dist.keep}}},
      {EffectKind::Chorus, 0,
       {{C::Knob, "Rate", &f.chorus.rate}, {C::Sync, "Sync", &f.chorus.sync}, {C::Knob, "Depth", &f.chorus.depth},
        {C::Knob, "Time", &f.chorus.delay}, {C::Segment, "3", &f.chorus.voices},
        {C::Knob, "Spread", &f.chorus.spread}, {C::Wave, nullptr, &f.chorus.shape},
        {C::Knob, "Phase", &f.chorus.phase}, {C::Knob, "Tone", &f.chorus.tone}, {C::Knob, "Drift", &f.chorus.drift}}},
      {EffectKind::Chorus, 5, {{C::Knob, "Rate", &f.chorus.sync}, {C::Sync, "Sync", &f.chorus.sync}}},
      {EffectKind::Flanger, 0,
       {{C::Knob, "Rate", &f.flanger.rate}, {C::Sync, "Sync", &f.flanger.sync}, {C::Knob, "Depth", &f.flanger.depth},
        {C::Knob, "Time", &f.flanger.delay}, {C::Knob, "Feedback", &f.flanger.fb},
        {C::Wave, nullptr, &f.flanger.shape}, {C::Knob, "Phase", &f.flanger.phase},
        {C::Knob, "Damp", &f.flanger.damp}}},
      {EffectKind::Flanger, 5, {{C::Knob, "Rate", &f.flanger.sync}}},
      {EffectKind::Delay, 0,
       {{C::Model, "Tape", &f.delay.type}, {C::Knob, "Time", &f.delay.time}, {C::Sync, "Sync", &f.delay.sync},
        {C::Knob, "Feedback", &f.delay.fb}, {C::Knob, "Low Cut", &f.delay.lcut},
        {C::Knob, "High Cut", &f.delay.hcut}}},
      {EffectKind::Delay, 5, {{C::Knob, "Time", &f.delay.sync}}},
      {EffectKind::Reverb, 0,
       {{C::Model, "Plate", &f.reverb.type}, {C::Knob, "Size", &f.reverb.size},
        {C::Knob, "Damping", &f.reverb.damp}, {C::Knob, "Width", &f.reverb.width},
        {C::Knob, "Pre-delay", &f.reverb.pre}}},
      {EffectKind::Eq, 0,
       {{C::Knob, "Low cut", &f.eq.lcut}, {C::Knob, "Low", &f.eq.lfreq}, {C::Knob, "Low gain", &f.eq.lgain},
        {C::Knob, "Mid", &f.eq.mfreq}, {C::Knob, "Mid gain", &f.eq.mgain}, {C::Knob, "Q", &f.eq.mq},
        {C::Knob, "High", &f.eq.hfreq}, {C::Knob, "High gain", &f.eq.hgain}, {C::Knob, "High cut", &f.eq.hcut}}},
      {EffectKind::Rotary, 0,
       {{C::Segment, "Stop", &f.rotary.speed}, {C::Segment, "Brake", &f.rotary.brake},
        {C::Knob, "Distance", &f.rotary.dist}, {C::Knob, "Spread", &f.rotary.spread},
        {C::Knob, "Balance", &f.rotary.bal}}},
  };
  // A knob's face centre above its label, and its top (palewick/widgets/knob.cpp).
  constexpr float kLabelBelowFace = 44.0f / 2 + 3 + 1.5f * 15;
  constexpr float kLabelBelowTop = 44.0f + 3 + 1.5f * 15;
  framework::Param* syncs[] = {&f.chorus.sync, &f.flanger.sync, &f.delay.sync};
  for (const Case& c : cases) {
    const char* name = palewick::fx_rack::effect_name(c.kind);
    SCOPED_TRACE(name);
    for (framework::Param* sync : syncs) sync->set_normalized_value(sync->preview_normalized(float(c.sync)));
    open();  // fresh knobs: two presses on one would make a double click
    click(row(c.kind));
    ASSERT_EQ(gui().rack.selected, c.kind);
    // The row's knob labels share one line; the row is found from the first knob.
    std::optional<float> label_y;
    for (const Entry& e : c.row) {
      if (e.control != C::Knob) continue;
      const std::optional<Point> p = lowest_in_card(e.text);
      ASSERT_TRUE(p) << e.text;
      if (!label_y) label_y = p->y;
      EXPECT_NEAR(p->y, *label_y, 0.5f) << e.text << ": in the row";
    }
    ASSERT_TRUE(label_y);
    const float row_top = *label_y - kLabelBelowTop;
    // Where each entry is pressed.
    std::vector<Point> places;
    for (std::size_t i = 0; i < c.row.size(); ++i) {
      const Entry& e = c.row[i];
      if (e.control == C::Wave) {
        // The two-segment selector sits midway between its neighbours (the
        // row spreads its controls evenly); its second segment is the triangle.
        const Point left = *lowest_in_card(c.row[i - 1].text), right = *lowest_in_card(c.row[i + 1].text);
        places.push_back({(left.x + right.x) / 2 + 84.0f / 4, row_top + 10 + palewick::widgets::kSegmentedHeight / 2});
        continue;
      }
      // A Model list is pressed where it shows its choice.
      const std::optional<Point> p =
          lowest_in_card(e.control == C::Model ? e.param->text_of(e.param->plain_value(), false).c_str() : e.text);
      ASSERT_TRUE(p) << e.text;
      EXPECT_GE(p->y, row_top) << e.text << ": in the row";
      EXPECT_LE(p->y, *label_y + 0.5f) << e.text << ": in the row";
      places.push_back(e.control == C::Knob ? Point{p->x, p->y - kLabelBelowFace} : *p);
    }
    for (std::size_t i = 1; i < places.size(); ++i) {
      EXPECT_GT(places[i].x, places[i - 1].x) << (c.row[i].text ? c.row[i].text : "wave") << ": left to right";
    }
    for (std::size_t i = 0; i < c.row.size(); ++i) {
      const Entry& e = c.row[i];
      SCOPED_TRACE(e.text ? e.text : "wave");
      context->calls.clear();
      const Point place = places[i];
      switch (e.control) {
        case C::Knob:  // up, then down past where it started: some value moves whichever end it is at
          at(place);
          press();
          for (int y = 4; y <= 40; y += 4) at({place.x, place.y - float(y)});
          for (int y = 36; y >= -40; y -= 4) at({place.x, place.y - float(y)});
          release();
          break;
        case C::Model:
          click(place);
          ASSERT_TRUE(lowest_in_card(e.text)) << "the list opens";
          click(centre_of(e.text));
          break;
        case C::Segment:
        case C::Wave:
        case C::Sync: click(place); break;
      }
      ASSERT_FALSE(context->calls.empty());
      EXPECT_EQ(context->calls.front().what, 'b');
      EXPECT_EQ(context->calls.back().what, 'e');
      EXPECT_NE(context->letters().find('s'), std::string::npos);
      for (const RecordingContext::Call& call : context->calls) EXPECT_EQ(call.param, e.param);
      if (e.control == C::Sync) {
        // Stepped back for the entries after it.
        context->calls.clear();
        click(centre_of("Sync"));
      }
    }
  }
  for (framework::Param* sync : syncs) sync->set_normalized_value(0);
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
