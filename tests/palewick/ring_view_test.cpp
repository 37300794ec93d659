// Ring knobs: what the ring shows and offers for the routes in the slots and
// the editing state, the tooltip that lists the routes, and the knob inside
// the view reporting drops and keeping its gesture across rebuilds.

#include "palewick/modulation/ring_view.h"

#include <gtest/gtest.h>

#include "support.h"
#include "toolkit/widgets/container.h"

namespace palewick::modulation {
namespace {

using fernhook::params::ModMatrixParams;
using fernhook::params::ModSlotParams;
using tolvanel::test::move;
using tolvanel::test::press;
using tolvanel::test::release;
using tolvanel::test::texts;

// Source codes written into a slot's src; the tooltip test shows kLfo1 named "LFO 1" and kModWheel
// named "Mod wheel", each with its own colour from mod_source_look.
constexpr std::uint8_t kLfo1 = 2, kModWheel = 6, kPedal = 11;
constexpr FxTarget kCutoff = 0;   // destination 3
// kCutoffCode is the destination code that reaches kCutoff, and it is what the view reports in
// TargetEnter and TargetLeave; a route to kDelayMix reaches some other destination, so it leaves
// this ring untouched.
constexpr std::uint8_t kCutoffCode = 3, kDelayMix = 18;

// Every value is set as a plain value, so codes and amounts are written in their own units rather
// than normalized.
void set_route(ModSlotParams& slot, std::uint8_t source, std::uint8_t destination, float amount) {
  slot.src.set_plain_value(source);
  slot.dst.set_plain_value(destination);
  slot.amt.set_plain_value(amount);
}

// Every test reads the matrix, fx and sums members through RingContext. sums is held by a shared
// pointer, so a store into it after the state is built still shows in the state's live values.
struct RingKnobs : ::testing::Test {
  ModMatrixParams matrix;
  fernhook::params::FxParams fx{fernhook::effects::FxSettings{}, fernhook::effects::kDefaultFxOrder};
  std::shared_ptr<std::array<std::atomic<float>, 64>> sums = std::make_shared<std::array<std::atomic<float>, 64>>();
  ModulationState state{LiveValues{}, LiveValues(sums)};
  toolkit::Instant now = Clock::now();

  // Both slots start with destination 0, so neither reaches the cutoff until a test routes it. The
  // cutoff's stored value of 0.5 is where every arc starts.
  RingKnobs() {
    matrix.slots[0].dst.set_plain_value(0);
    matrix.slots[1].dst.set_plain_value(0);
    fx.filter.cutoff.set_normalized_value(0.5f);
  }
  // A new RingContext is made on each call, so changes to the state or matrix since the last call
  // are always picked up.
  RingSettings settings() { return ring_settings(RingContext{state, fx, matrix.slots, now}, kCutoff); }
  widgets::Knob knob() { return widgets::Knob(fx.filter.cutoff).label("Cutoff"); }
  // The view in a container, as a panel places it.
  toolkit::Container<ModulationMessage> view() {
    return toolkit::Container<ModulationMessage>(mod_ring_view(RingContext{state, fx, matrix.slots, now}, kCutoff, knob()));
  }
};

// The only route goes to the delay mix and kNoTarget has no arc either. The view still reports
// entering and leaving by the cutoff's code: (28, 30) lies over the knob and (150, 150) does not.
TEST_F(RingKnobs, AKnobNothingReachesGetsNoRingButStillReportsItselfAsADropTarget) {
  set_route(matrix.slots[0], kModWheel, kDelayMix, 0.5f);
  const RingSettings s = settings();
  EXPECT_TRUE(s.routes.empty());
  EXPECT_FALSE(s.arc || s.live_value || s.assign || s.ring_colour || s.route_amount || s.highlight || s.show_tooltip);
  EXPECT_FALSE(ring_settings(RingContext{state, fx, matrix.slots, now}, kNoTarget).arc);

  tolvanel::test::LeafHarness<ModulationMessage> h(view(), {0, 0, 200, 200});
  h.send(move(28, 30));
  h.send(move(150, 150));
  EXPECT_EQ(h.take(), (std::vector<ModulationMessage>{TargetEnter{kCutoffCode}, TargetLeave{kCutoffCode}}));
}

TEST_F(RingKnobs, TheRingSpansTheSumOfTheRoutesFromTheStoredValueInTheirColours) {
  set_route(matrix.slots[0], kLfo1, kCutoffCode, 0.2f);      // -0.2 .. 0.2
  set_route(matrix.slots[1], kModWheel, kCutoffCode, 0.1f);  //  0   .. 0.1
  fx.filter.cutoff.set_modulation_offset(0.3f);  // the host moves what plays, not where the span starts
  (*sums)[kCutoffCode].store(0.05f);
  const RingSettings s = settings();
  ASSERT_TRUE(s.arc);
  // The stored 0.5 plus the lowest sum of -0.2 gives 0.3, and plus the highest sum of 0.2 + 0.1
  // gives 0.8. The 0.3 modulation offset shifts neither end.
  EXPECT_NEAR(s.arc->from, 0.3f, 1e-5f);
  EXPECT_NEAR(s.arc->to, 0.8f, 1e-5f);
  EXPECT_EQ(s.arc->colours, (std::vector<Color>{mod_source_look(kLfo1).colour, mod_source_look(kModWheel).colour}));
  ASSERT_TRUE(s.live_value);
  EXPECT_NEAR(*s.live_value, 0.85f, 1e-5f);  // what plays, plus the live sum
  // The ring's drag edits the first route's amount, and the tooltip line names that route.
  EXPECT_EQ(s.route_amount, &matrix.slots[0].amt);
  EXPECT_FALSE(s.assign);
  EXPECT_TRUE(s.show_tooltip);
  EXPECT_EQ(s.tooltip_text, "Drag the ring: LFO 1 amount");

  state.selected_source = kModWheel;  // a picked source shows only its own route
  const RingSettings picked = settings();
  // Only the mod wheel's 0 .. 0.1 counts: 0.5 .. 0.6. While a source is picked there is no ring
  // drag and no tooltip.
  EXPECT_NEAR(picked.arc->from, 0.5f, 1e-5f);
  EXPECT_NEAR(picked.arc->to, 0.6f, 1e-5f);
  EXPECT_EQ(picked.arc->colours, (std::vector<Color>{mod_source_look(kModWheel).colour}));
  EXPECT_FALSE(picked.route_amount);
  EXPECT_FALSE(picked.show_tooltip);
}

TEST_F(RingKnobs, APickedSourceAddsToTheFreeSlotOrRemovesItsRouteAndFullSlotsOfferNothing) {
  set_route(matrix.slots[0], kLfo1, kCutoffCode, 0.2f);
  state.selected_source = kModWheel;
  RingSettings s = settings();
  // Slot 1 is free because its destination is still 0, so the assignment writes into slot 1.
  ASSERT_TRUE(s.assign);
  EXPECT_EQ(s.assign->amount, &matrix.slots[1].amt);
  ASSERT_EQ(s.assign->toggle.size(), 3u);
  // The amount's normalized scale maps 0.75 to 0.5 and 0.5 to 0, the same as a linear -1 .. 1
  // range.
  EXPECT_FLOAT_EQ(s.assign->toggle[2].normalized, 0.75f);  // a click adds it at 0.5
  ASSERT_EQ(s.assign->add.size(), 3u);
  EXPECT_FLOAT_EQ(s.assign->add[2].normalized, 0.5f);  // a drag starts it at 0
  EXPECT_EQ(s.assign->add[0].param.param, &matrix.slots[1].src);
  EXPECT_EQ(s.ring_colour, mod_source_look(kModWheel).colour);
  EXPECT_FALSE(s.arc);  // Mod wheel reaches nothing here yet

  // LFO 1 already reaches the cutoff through slot 0. A click therefore resets only slot 0's
  // destination, there is nothing to add, and a drag edits the amount of the route that exists.
  state.selected_source = kLfo1;
  s = settings();
  ASSERT_TRUE(s.assign);
  EXPECT_TRUE(s.assign->add.empty());
  ASSERT_EQ(s.assign->toggle.size(), 1u);  // a click frees slot 1
  EXPECT_EQ(s.assign->toggle[0].param.param, &matrix.slots[0].dst);
  EXPECT_EQ(s.assign->toggle[0].normalized, 0.0f);
  EXPECT_EQ(s.assign->amount, &matrix.slots[0].amt);

  // With slot 1 now routing the pedal elsewhere, no slot is free, so an unrouted source has
  // neither an offer nor an outline.
  set_route(matrix.slots[1], kPedal, kDelayMix, 1);
  state.selected_source = kModWheel;
  s = settings();
  EXPECT_FALSE(s.assign);
  EXPECT_FALSE(s.ring_colour);

  state.selected_source = kNone;
  state.drag_source = kPedal;  // a dragged chip outlines every knob in its colour
  s = settings();
  EXPECT_EQ(s.ring_colour, mod_source_look(kPedal).colour);
  EXPECT_FALSE(s.show_tooltip);
}

TEST_F(RingKnobs, HighlightFollowsTheHoveredSlotTheFlashTheDropAndTheHoveredSource) {
  // Only slot 1 reaches the cutoff. Slot 0's pedal route goes elsewhere, which is why hovering
  // slot 0 or the pedal does not light the ring.
  set_route(matrix.slots[1], kModWheel, kCutoffCode, 0.5f);
  set_route(matrix.slots[0], kPedal, kDelayMix, 0.5f);
  struct Case {
    const char* name;
    void (*prepare)(ModulationState&, toolkit::Instant);
    bool highlight;
  } cases[] = {
      {"nothing", [](ModulationState&, toolkit::Instant) {}, false},
      {"its slot hovered", [](ModulationState& s, toolkit::Instant) { s.hovered_slot = 1; }, true},
      {"another slot hovered", [](ModulationState& s, toolkit::Instant) { s.hovered_slot = 0; }, false},
      {"flashed", [](ModulationState& s, toolkit::Instant t) { s.flash = Flash{3, t + kFlashTime}; }, true},
      {"flash over", [](ModulationState& s, toolkit::Instant t) { s.flash = Flash{3, t}; }, false},
      {"a drag over it",
       [](ModulationState& s, toolkit::Instant) {
         s.drag_source = kPedal;
         s.drop_target = 3;
       },
       true},
      {"a drop target without a drag", [](ModulationState& s, toolkit::Instant) { s.drop_target = 3; }, false},
      {"its source hovered", [](ModulationState& s, toolkit::Instant) { s.hovered_source = kModWheel; }, true},
      {"another source hovered", [](ModulationState& s, toolkit::Instant) { s.hovered_source = kPedal; }, false},
  };
  for (const Case& c : cases) {
    // The state is rebuilt before each case, so a field set by an earlier case cannot carry over.
    state = ModulationState{LiveValues{}, LiveValues(sums)};
    c.prepare(state, now);
    EXPECT_EQ(settings().highlight, c.highlight) << c.name;
  }
}

TEST_F(RingKnobs, TheTooltipListsEachRouteWithItsTagLabelsAmountAndSlot) {
  set_route(matrix.slots[0], kLfo1, kCutoffCode, 0.2f);
  set_route(matrix.slots[1], kModWheel, kCutoffCode, -0.25f);
  // Routes are listed in slot order with signed two-decimal amounts and slot numbers counted from
  // 1. The ring-drag hint comes last.
  tolvanel::test::LeafHarness<ModulationMessage> tip(toolkit::Container<ModulationMessage>(route_tooltip(settings())),
                                                      {0, 0, 400, 100});
  EXPECT_EQ(texts(tip.draw()), (std::vector<std::string>{"L1", "LFO 1 \u2192 Filter Cutoff", "+0.20", "slot 1", "MW",
                                                         "Mod wheel \u2192 Filter Cutoff", "-0.25", "slot 2",
                                                         "Drag the ring: LFO 1 amount"}));

  // Over the knob the tooltip opens above it.
  tolvanel::test::LeafHarness<ModulationMessage> h(view(), {100, 200, 200, 200});
  // The view is placed at (100, 200), so this point lies over the knob and opens the tooltip. The
  // overlay is then laid out in an 1100 x 700 window.
  h.send(move(128, 222));
  auto overlay = h.widget().overlay(h.tree, h.node, {0, 0});
  ASSERT_TRUE(overlay);
  const toolkit::Node placed = overlay->layout(toolkit::testing::fonts(), {1100, 700});
  // The view's top is 200, so the tooltip's bottom lands 4 px higher, at 196.
  EXPECT_NEAR(placed.bounds().bottom(), 196, 0.01f);  // 4 above the knob's top
  EXPECT_NEAR(placed.bounds().center().x, 128, 0.51f);
}

TEST_F(RingKnobs, AKnobGestureSurvivesTheTooltipGoingAwayAndADropAssignsTheSource) {
  set_route(matrix.slots[0], kLfo1, kCutoffCode, 0.2f);
  tolvanel::test::LeafHarness<ModulationMessage> h(view(), {0, 0, 200, 200});
  h.send(move(28, 30));  // the body, clear of the ring
  h.send(press());
  // Once drag_source is set the rebuilt view has no tooltip. The knob's drag still ends as one
  // begin, set and end.
  state.drag_source = kModWheel;  // a chip dragged meanwhile: no tooltip now
  h.rebuild(view());
  h.send(move(28, 0));
  h.send(release());
  std::string edits;
  for (const ModulationMessage& m : h.take())
    if (auto* e = std::get_if<ParamEdit>(&m)) edits += tags({*e});
  EXPECT_EQ(edits, "BSE");

  // The chip dropped on the knob: the view told the state where it is.
  state = ModulationState{};
  // Entering the knob after leaving it makes the view send TargetEnter. The state records it, so
  // the release assigns the mod wheel to the free slot 1; entry 1 of the assignment is that slot's
  // dst.
  state.update(DragStart{kModWheel}, matrix.slots, now);
  h.send(move(150, 150));
  h.send(move(28, 30));
  for (const ModulationMessage& m : h.take()) state.update(m, matrix.slots, now);
  const ModulationOutcome out = state.update(PointerReleased{}, matrix.slots, now);
  ASSERT_TRUE(std::holds_alternative<std::vector<ParamAssignment>>(out));
  EXPECT_EQ(std::get<std::vector<ParamAssignment>>(out)[1].param.param, &matrix.slots[1].dst);
}

}  // namespace
}  // namespace palewick::modulation
