// Modulation editing: the source and destination tables, reading and making
// routes, the drag-and-drop and selection state, and the modulated values the
// ring knobs and displays read.

#include "palewick/modulation/state.h"

#include <gtest/gtest.h>

#include "palewick/modulation/level_bar.h"
#include "support.h"

namespace palewick::modulation {
namespace {

using fernhook::params::ModMatrixParams;
using fernhook::params::ModSlotParams;
using tolvanel::test::RecordingContext;

// Source codes as the tables number them: mod_source_look(6) is tagged "MW" and kLfo1 is the
// bipolar source the via cases use.
constexpr std::uint8_t kModWheel = 6, kPedal = 11, kLfo1 = 2;
// Destination codes; kFilterCutoff is code 3, the first one the effect table maps, while codes 1
// and 2 map to no effect parameter.
constexpr std::uint8_t kRotarySpeed = 1, kFilterCutoff = 3, kDelayMix = 18;

// Writes plain values straight into one slot, leaving via, flip and bypass as they are.
void set_route(ModSlotParams& slot, std::uint8_t source, std::uint8_t destination, float amount) {
  slot.src.set_plain_value(source);
  slot.dst.set_plain_value(destination);
  slot.amt.set_plain_value(amount);
}

// state.assign only returns assignments and never touches the parameters, so tests that read a
// route back must apply the outcome first; a monostate or edit outcome changes nothing here.
void apply(ModulationOutcome outcome) {
  RecordingContext context;
  if (auto* list = std::get_if<std::vector<ParamAssignment>>(&outcome)) apply_param_changes(context, *list);
}

// A two-slot matrix, as the full-slots notice text shows, plus the effect parameters the ring
// lookup reads; t0 fixes the clock so flash and notice deadlines can be checked exactly.
struct ModulationEditing : ::testing::Test {
  ModMatrixParams matrix;
  fernhook::params::FxParams fx{fernhook::effects::FxSettings{}, fernhook::effects::kDefaultFxOrder};
  ModulationState state;
  const toolkit::Instant t0 = Clock::now();
  // Destination 0 reads as "Off", so both slots count as free whatever their source.
  void free_both() {
    matrix.slots[0].dst.set_plain_value(0);
    matrix.slots[1].dst.set_plain_value(0);
  }
};

TEST(ModulationTables, DestinationsReachTheirEffectParametersByIndexAndShowTheirLabels) {
  const fernhook::params::FxParams fx{fernhook::effects::FxSettings{}, fernhook::effects::kDefaultFxOrder};
  const ModMatrixParams matrix;
  // The destinations whose ids differ from the ids of the parameters they act on.
  struct Case {
    std::uint8_t code;
    const framework::FloatParam* param;
    std::string_view label;
  } cases[] = {
      {3, &fx.filter.cutoff, "Filter Cutoff"},   {4, &fx.filter.res, "Filter Resonance"},
      {14, &fx.flanger.fb, "Flanger Feedback"},  {17, &fx.delay.fb, "Delay Feedback"},
      {22, &fx.eq.lgain, "EQ Low Gain"},         {23, &fx.eq.mfreq, "EQ Mid Freq"},
      {24, &fx.eq.mgain, "EQ Mid Gain"},         {25, &fx.eq.hgain, "EQ High Gain"},
  };
  // Each case round-trips code to target and back, checks the target reaches the expected effect
  // field, and checks the label is the readable one rather than the choice's name.
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.code));
    const FxTarget target = mod_destination_index(c.code);
    EXPECT_EQ(&fx.target_param(target), c.param);
    EXPECT_EQ(mod_destination_code(target), c.code);
    EXPECT_EQ(mod_destination_label(c.code), c.label);
    EXPECT_NE(matrix.slots[0].dst.text_of(c.code, false), c.label);  // the choice's own name is "FxFilterCutoff"
  }
  // Codes 1 and 2 have labels and amount kinds but no effect parameter, so they map to kNoTarget
  // just as 0 and out-of-range codes do.
  for (std::uint8_t code : {0, 1, 2, 26, 255}) EXPECT_EQ(mod_destination_index(code), kNoTarget) << int(code);
  for (FxTarget t : {23, 254, 255}) EXPECT_EQ(mod_destination_code(t), 0) << int(t);
  EXPECT_EQ(mod_destination_label(0), "Off");
  EXPECT_EQ(mod_destination_label(1), "Rotary Speed");
  EXPECT_EQ(mod_destination_label(200), "Off");
  EXPECT_EQ(mod_source_look(6).tag, "MW");
  EXPECT_EQ(mod_source_look(12).name, "Pedal latch");
  EXPECT_EQ(mod_source_look(99).tag, "E1");
  EXPECT_TRUE(is_bipolar_source(kLfo1));
  EXPECT_FALSE(is_bipolar_source(kModWheel));
  EXPECT_FALSE(is_bipolar_source(kNone));
}

// read_route clamps rather than trusting stored values: source 40 falls back to 0 and destination
// -3 leaves the slot free. A stored via of 3 reads back as kLfo1, which is 2.
TEST(ModulationRoutes, ReadingClampsDamagedValuesAndRangesFollowPolarityViaAndAmount) {
  ModMatrixParams matrix;
  ModSlotParams& slot = matrix.slots[0];
  slot.src.set_plain_value(40);
  slot.dst.set_plain_value(-3);
  slot.via.set_plain_value(3);  // LFO 1
  const ModRoute damaged = read_route(slot);
  EXPECT_EQ(damaged.source, 0);
  EXPECT_TRUE(damaged.is_free());
  EXPECT_EQ(damaged.via, kLfo1);

  struct Case {
    const char* name;
    ModRoute route;
    float low, high;
  } cases[] = {
      {"LFO 1 at 0.5", {kLfo1, 3, 0.5f}, -0.5f, 0.5f},
      {"LFO 1 flipped", {kLfo1, 3, 0.5f, kNone, true}, 0.0f, 0.5f},
      {"Mod wheel at -1", {kModWheel, 3, -1.0f}, -1.0f, 0.0f},
      {"Mod wheel flipped", {kModWheel, 3, 1.0f, kNone, true}, -1.0f, 1.0f},
      {"Mod wheel via LFO 1", {kModWheel, 3, 1.0f, kLfo1}, -1.0f, 1.0f},
      {"Mod wheel via Pedal at 0.5", {kModWheel, 3, 0.5f, kPedal}, 0.0f, 0.5f},
      {"bypassed", {kLfo1, 3, 1.0f, kNone, false, true}, 0.0f, 0.0f},
  };
  // The range is the source's span times the amount. A bipolar LFO at 0.5 gives -0.5 to 0.5, and
  // flipping it gives 0 to 0.5. The unipolar wheel at -1 gives -1 to 0, and flipped at 1 it gives
  // -1 to 1. A via inherits the via source's polarity: via LFO gives -1 to 1, via Pedal at 0.5
  // gives 0 to 0.5. Bypass collapses the range to zero.
  for (const Case& c : cases) {
    const auto [low, high] = mod_source_range(c.route);
    EXPECT_FLOAT_EQ(low, c.low) << c.name;
    EXPECT_FLOAT_EQ(high, c.high) << c.name;
  }
}

TEST(ModulationRoutes, AmountTexts) {
  struct Case {
    AmountKind kind;
    float amount;
    const char* text;
  } cases[] = {
      {AmountKind::Plain, 0.5f, "+0.50"},   {AmountKind::Plain, -0.25f, "-0.25"},
      {AmountKind::Plain, -0.001f, "+0.00"}, {AmountKind::Switch, 0.25f, "never"},
      {AmountKind::Switch, 1.0f, "at 50%"}, {AmountKind::Switch, 0.7f, "at 71%"},
      {AmountKind::Switch, -1.0f, "never"}, {AmountKind::Switch, 0.0f, "never"},
  };
  // Plain amounts print signed with two decimals, so -0.001 rounds to "+0.00"; Switch amounts
  // print as a percentage threshold or "never".
  for (const Case& c : cases) EXPECT_EQ(mod_amount_text(c.kind, c.amount), c.text) << c.amount;
  EXPECT_EQ(amount_kind(kRotarySpeed), AmountKind::Switch);
  EXPECT_EQ(amount_kind(2), AmountKind::Switch);
  EXPECT_EQ(amount_kind(kDelayMix), AmountKind::Plain);
}

TEST_F(ModulationEditing, DroppingASourceFillsTheFirstFreeSlotAndKeepsItsViaFlipAndBypass) {
  free_both();
  matrix.slots[0].via.set_plain_value(3);
  matrix.slots[0].flip.set_plain_value(true);
  matrix.slots[0].byp.set_plain_value(true);
  state.notice = Notice{"old", t0 + kNoticeTime};

  // Writes only source, destination and amount. The normalized values come from each parameter's
  // range: source 6 over 0..12 is 0.5, destination 3 over 0..25 is 0.12, and amount 0.5 over -1..1
  // is 0.75. A successful assign also clears any pending notice.
  const ModulationOutcome out = state.assign(kModWheel, kFilterCutoff, matrix.slots, t0);
  const auto& list = std::get<std::vector<ParamAssignment>>(out);
  ASSERT_EQ(list.size(), 3u);  // source, destination and amount only
  EXPECT_EQ(list[0].param.param, &matrix.slots[0].src);
  EXPECT_FLOAT_EQ(list[0].normalized, 6.0f / 12.0f);
  EXPECT_EQ(list[1].param.param, &matrix.slots[0].dst);
  EXPECT_FLOAT_EQ(list[1].normalized, 3.0f / 25.0f);
  EXPECT_EQ(list[2].param.param, &matrix.slots[0].amt);
  EXPECT_FLOAT_EQ(list[2].normalized, 0.75f);
  EXPECT_FALSE(state.notice);

  apply(out);
  const ModRoute route = read_route(matrix.slots[0]);
  EXPECT_EQ(route.source, kModWheel);
  EXPECT_EQ(route.destination, kFilterCutoff);
  EXPECT_FLOAT_EQ(route.amount, 0.5f);
  EXPECT_EQ(route.via, kLfo1);
  EXPECT_TRUE(route.flip);
  EXPECT_TRUE(route.bypass);
}

TEST_F(ModulationEditing, AnExistingRouteFlashesItsKnobAndFullSlotsShowANoticeByTimeAlone) {
  free_both();
  set_route(matrix.slots[1], kModWheel, kFilterCutoff, 0.3f);
  // Assigning a pair that already has a route writes nothing and flashes that destination's knob
  // until t0 + kFlashTime, an exclusive end.
  EXPECT_TRUE(std::holds_alternative<std::monostate>(state.assign(kModWheel, kFilterCutoff, matrix.slots, t0)));
  EXPECT_TRUE(state.flashing(kFilterCutoff, t0 + std::chrono::milliseconds(2999)));
  EXPECT_FALSE(state.flashing(kFilterCutoff, t0 + kFlashTime));
  EXPECT_FALSE(state.flashing(kDelayMix, t0));
  EXPECT_EQ(state.next_deadline(t0), t0 + kFlashTime);

  set_route(matrix.slots[0], kPedal, kRotarySpeed, 1.0f);
  set_route(matrix.slots[1], kModWheel, kDelayMix, 0.5f);
  const toolkit::Instant t1 = t0 + std::chrono::seconds(1);
  // With both slots taken the assign writes nothing and sets a notice that lasts kNoticeTime from
  // t1; the earlier flash keeps running.
  EXPECT_TRUE(std::holds_alternative<std::monostate>(state.assign(kLfo1, kFilterCutoff, matrix.slots, t1)));
  EXPECT_EQ(state.notice_text(t1), "All 2 slots are in use: clear one first");
  EXPECT_FALSE(state.notice_text(t1 + kNoticeTime));
  // The flash ends first, then the notice; after both nothing is pending.
  EXPECT_EQ(state.next_deadline(t1), t0 + kFlashTime);
  EXPECT_EQ(state.next_deadline(t0 + kFlashTime), t1 + kNoticeTime);
  EXPECT_FALSE(state.next_deadline(t1 + kNoticeTime));

  state.hovered_slot = 1;
  state.drop_target = kFilterCutoff;
  // Leaving the page clears hover, flash and drop target, so nothing stale shows on return.
  state.leave_page();
  EXPECT_FALSE(state.hovered_slot);
  EXPECT_FALSE(state.flash);
  EXPECT_EQ(state.drop_target, kNone);
}

TEST_F(ModulationEditing, ChipClicksSelectAndDeselectDropsAssignAndEscapeRespectsADrag) {
  free_both();
  const auto send = [&](ModulationMessage m) { return state.update(m, matrix.slots, t0); };
  send(PointerMoved{{100, 40}});
  send(DragStart{kModWheel});
  // A 3 by 2 px move is about 3.6 px, still under the click threshold, so the release toggles the
  // selection instead of dropping.
  send(PointerMoved{{103, 42}});  // 3.6 px: still a click
  send(PointerReleased{});
  EXPECT_EQ(state.selected_source, kModWheel);
  EXPECT_FALSE(state.dragging());
  send(DragStart{kModWheel});
  send(PointerReleased{});
  EXPECT_EQ(state.selected_source, kNone);

  send(DragStart{kPedal});
  send(PointerMoved{{300, 200}});
  // A drag released with no drop target assigns nothing and leaves no source selected.
  EXPECT_TRUE(std::holds_alternative<std::monostate>(send(PointerReleased{})));  // away from any ring
  EXPECT_EQ(state.selected_source, kNone);
  EXPECT_TRUE(std::holds_alternative<std::monostate>(send(PointerReleased{})));  // no drag: nothing

  send(DragStart{kPedal});
  send(TargetEnter{kDelayMix});
  // Only a leave for the current target clears it, so a neighbour's late leave after the enter
  // keeps kDelayMix.
  send(TargetLeave{kFilterCutoff});  // a neighbour's leave keeps the target
  const ModulationOutcome drop = send(PointerReleased{});
  ASSERT_TRUE(std::holds_alternative<std::vector<ParamAssignment>>(drop));
  EXPECT_EQ(std::get<std::vector<ParamAssignment>>(drop)[0].param.param, &matrix.slots[0].src);

  send(DragStart{kModWheel});
  send(PointerReleased{});
  // With the target left and the pointer back at the press point, the next press and release count
  // as a click, selecting the mod wheel.
  send(TargetLeave{kDelayMix});
  send(PointerMoved{{100, 40}});
  send(DragStart{kModWheel});
  send(PointerReleased{});
  ASSERT_EQ(state.selected_source, kModWheel);
  send(DragStart{kPedal});
  // Escape undoes one level at a time: first the drag, then the selection.
  send(Escape{});  // ends the drag, keeps the selection
  EXPECT_FALSE(state.dragging());
  EXPECT_EQ(state.selected_source, kModWheel);
  send(Escape{});
  EXPECT_EQ(state.selected_source, kNone);

  send(SourceHover{kPedal});
  // As with targets, an unhover for a different id keeps the current hover.
  send(SourceUnhover{kModWheel});
  EXPECT_EQ(state.hovered_source, kPedal);
  send(SlotHover{1});
  send(SlotUnhover{0});
  EXPECT_EQ(state.hovered_slot, 1u);
  send(DragStart{kPedal});
  send(PointerLeft{});
  EXPECT_FALSE(state.dragging());

  const ParamEdit edit = ParamEdit::set(ParamRef::of(matrix.slots[0].amt), 0.25f);
  // Parameter edits pass through update unchanged, for the caller to apply.
  EXPECT_EQ(std::get<ParamEdit>(send(edit)), edit);
}

TEST_F(ModulationEditing, RingLookupAppliesTheLiveSumOnlyWhereARouteReaches) {
  // The live sums are indexed by destination code, so kFilterCutoff + 1 is Filter Resonance's
  // slot.
  auto sums = std::make_shared<std::array<std::atomic<float>, 64>>();
  (*sums)[kFilterCutoff + 1].store(0.25f);  // Filter Resonance
  ModulationState live(LiveValues{}, LiveValues(sums));
  const RingContext context{live, fx, matrix.slots, t0};
  free_both();
  const FxTarget resonance = mod_destination_index(kFilterCutoff + 1);
  // A live sum alone is not enough: with no route to the destination the lookup gives nothing.
  EXPECT_FALSE(mod_ring_lookup(context, resonance));

  set_route(matrix.slots[1], kModWheel, kFilterCutoff + 1, 0.5f);
  matrix.slots[1].byp.set_plain_value(true);  // a bypassed route still counts
  fx.filter.res.set_normalized_value(0.5f);
  ASSERT_TRUE(mod_ring_lookup(context, resonance));
  // The shown value is the stored normalized value plus the live sum, 0.5 + 0.25 = 0.75. At 0.9
  // the sum would be 1.15, which clamps to 1.
  EXPECT_NEAR(*mod_ring_lookup(context, resonance), 0.75f, 1e-6f);
  fx.filter.res.set_normalized_value(0.9f);
  EXPECT_FLOAT_EQ(*mod_ring_lookup(context, resonance), 1.0f);  // clamped

  for (FxTarget t : {kNoTarget, FxTarget(23)}) EXPECT_FALSE(mod_ring_lookup(context, t)) << int(t);
  // Reads past the shared array, and reads from a LiveValues holding no array, give 0.
  EXPECT_EQ(live.dest_sums[64], 0.0f);
  EXPECT_EQ(LiveValues{}[3], 0.0f);
}

TEST(LevelBar, FillsFromTheBottomByTheLiveLevel) {
  for (const auto& [live, level, share] : {std::tuple{false, 0.0f, 1000}, {true, -0.25f, 250}, {true, 3.0f, 1000},
                                          {true, 0.0f, 0}, {true, NAN, 0}}) {
    // The share is in thousandths of the bar. A dead bar is full, a level of -0.25 fills 250 by
    // magnitude, 3 clamps to 1000, and NaN gives 0.
    EXPECT_EQ(level_share(live, level), share) << level;
  }
  toolkit::Container<int> box(level_bar<int>(TEXT, true, -0.25f, 4));
  box.height(toolkit::px(100));
  tolvanel::test::LeafHarness<int> h(std::move(box), {0, 0, 10, 100});
  const auto quads = tolvanel::test::commands_of<toolkit::render::cmd::Quad>(h.draw());
  ASSERT_EQ(quads.size(), 2u);  // the dark bar, then the lit block over its lower quarter
  EXPECT_EQ(quads[0].quad.bounds, (toolkit::Rectangle{0, 0, 4, 100}));
  // A quarter share of a 100 px bar lights its lowest 25 px, from y 75.
  EXPECT_EQ(quads[1].quad.bounds, (toolkit::Rectangle{0, 75, 4, 25}));
  // The unlit bar is the colour mixed halfway to black.
  EXPECT_EQ(std::get<Color>(quads[0].background), lerp_color(TEXT, Color::BLACK, 0.5f));
}

}  // namespace
}  // namespace palewick::modulation
