/*
 * Builds the effects page from two parts. One is a modulation row: a draggable chip per offered
 * source, then either the selection strip, a notice or two slot editors, plus the pedal-hold
 * switch. The other is a chain strip: the rack's effect rows beside the selected effect's card.
 * Widgets are built in their own message type and mapped upward; ParamEdit becomes
 * ModulationMessage or GuiMessage, and rack rows become FxRackMessage and then GuiMessage.
 * `mod_page` and `fx_chain` wrap these in `memo` with a ViewKey fed from every input they show, so
 * a part is rebuilt only when one of those inputs changes.
 */
#include "src/editor/fx_page.h"

#include <fmt/format.h>

#include "palewick/fx_rack/fx_rack_row.h"
#include "palewick/modulation/level_bar.h"
#include "palewick/modulation/ring_view.h"
#include "palewick/modulation/sources.h"
#include "palewick/widgets/sliders.h"
#include "palewick/widgets/toggles.h"
#include "src/editor/looks.h"
#include "src/editor/memo.h"
#include "src/editor/source_chip.h"
#include "src/params/tolvanel_params.h"
#include "toolkit/widgets/button.h"
#include "toolkit/widgets/mouse_area.h"
#include "toolkit/widgets/text.h"
#include "toolkit/widgets/tooltip.h"

namespace tolvanel::editor {
namespace {

namespace mod = palewick::modulation;
using MM = mod::ModulationMessage;
using palewick::ParamEdit;
using palewick::ParamRef;
using toolkit::Element;
using toolkit::Length;

// A fixed pixel height; `strip_chip` clips its content to it.
constexpr float kChipHeight = 22;
constexpr float kSlotRowHeight = 24;
constexpr float kSourceListWidth = 84;
constexpr float kDestinationListWidth = 96;
constexpr float kAmountSliderWidth = 52;
constexpr float kAmountTextWidth = 56;
constexpr float kChainCardWidth = 330;
constexpr float kMixHeaderWidth = 68;
// The gap between the chain card and the effect card; `kRowGap` below spaces the rack's rows.
constexpr float kStripGap = 3;
constexpr float kRowGap = 3;

// This lets parameter widgets sit inside modulation-typed rows: each edit is wrapped as a
// ModulationMessage.
Element<MM> lift_edit(Element<ParamEdit> e) {
  return std::move(e).map([](ParamEdit edit) { return MM{edit}; });
}

// Returns the Text itself rather than an Element so callers can keep chaining, as `chain_card`
// does with `.width`.
template <class M>
toolkit::Text<M> small_text(std::string text, palewick::Color colour, toolkit::Font font = palewick::GEIST) {
  toolkit::Text<M> t(std::move(text));
  t.font(font).size(palewick::CAPTION_SIZE).line_height(palewick::LINE_HEIGHT).color(colour);
  return t;
}

// Places the hint above the content with a 4 px gap.
template <class M>
Element<M> with_tooltip(Element<M> content, std::string text) {
  toolkit::Tooltip<M> tip(std::move(content), hint_tooltip<M>(std::move(text)));
  tip.gap(4).position(toolkit::Tooltip<M>::Position::Top);
  return tip;
}

// ---- The modulation column ----

Element<MM> strip_chip(const mod::ModulationState& state, std::uint8_t source) {
  const mod::ModSourceLook& look = mod::mod_source_look(source);
  toolkit::Container<MM> tag{palewick::source_tag_label<MM>(std::string(look.tag), palewick::TEXT)};
  tag.padding(toolkit::Padding(0, 7)).height(Length::fill()).align_y(toolkit::Alignment::Center);
  toolkit::Row<MM> row;
  row.height(Length::fill()).align_items(toolkit::Alignment::Center);
  // Indexed by the source number, so every offered source must index into `source_values`; the bar
  // shows the source's live level.
  row.push(mod::level_bar<MM>(look.colour, true, state.source_values[source], 4));
  row.push(std::move(tag));
  toolkit::Container<MM> chip{Element<MM>(std::move(row))};
  // `clip` keeps the bar and tag inside the 22 px chip.
  chip.height(toolkit::px(kChipHeight)).clip().look(palewick::chip_style(std::nullopt));
  toolkit::MouseArea<MM> area{Element<MM>(std::move(chip))};
  // Pressing a chip starts a drag of that source; entering and leaving it report hover for
  // highlighting.
  area.interaction(toolkit::Interaction::Grab)
      .on_press(mod::DragStart{source})
      .on_enter(mod::SourceHover{source})
      .on_exit(mod::SourceUnhover{source});
  return with_tooltip<MM>(std::move(area), std::string(look.name));
}

Element<MM> slot_row(const mod::ModulationState& state, const fernhook::params::ModSlotParams& slot,
                     std::size_t k) {
  const SlotLook look = slot_look(slot);
  const mod::ModRoute& route = look.route;
  const bool bypassed = route.bypass;

  toolkit::Row<MM> row;
  row.spacing(palewick::px4()).height(toolkit::px(kSlotRowHeight)).align_items(toolkit::Alignment::Center);

  // The bypass chip.
  toolkit::Text<MM> tag{std::string(mod::mod_source_look(route.source).tag)};
  tag.font(palewick::GEIST_MONO_MEDIUM)
      .size(palewick::LABEL_SIZE)
      .line_height(palewick::LINE_HEIGHT)
      .color(bypassed ? palewick::MID : palewick::TEXT_DIM)
      .width(toolkit::px(16));
  toolkit::Row<MM> chip_row;
  chip_row.spacing(palewick::px6()).height(Length::fill()).align_items(toolkit::Alignment::Center);
  chip_row.push(mod::level_bar<MM>(look.colour, false, 0.0f, 4));
  chip_row.push(std::move(tag));
  toolkit::Button<MM> bypass{Element<MM>(std::move(chip_row))};
  // `set_once` writes the opposite of the current bypass, so each click flips it.
  bypass.padding(0)
      .height(Length::fill())
      .on_press(MM{ParamEdit::set_once(ParamRef::of(slot.byp), bypassed ? 0.0f : 1.0f)})
      .look(framed_button_style);
  row.push(with_tooltip<MM>(std::move(bypass), bypass_hint(bypassed)));

  row.push(lift_edit(palewick::panels::styled_pick_list(
      state.offered_sources, route.source, state.accent, slot.src, kSourceListWidth,
      [](std::uint8_t s) { return std::string(mod::mod_source_look(s).name); })));

  std::vector<std::uint8_t> destinations;
  // The list starts at 1, so destination 0 is never offered.
  for (std::uint8_t d = 1; d < mod::kDestinationCount; ++d) destinations.push_back(d);
  row.push(lift_edit(palewick::panels::styled_pick_list(
      std::move(destinations), route.destination, state.accent, slot.dst, kDestinationListWidth,
      [](std::uint8_t d) { return std::string(mod::mod_destination_label(d)); })));

  palewick::widgets::ModPageSlider amount(slot.amt);
  // A bypassed slot's amount cannot be dragged, and the slider takes the slot's colour, which is
  // MID when bypassed.
  amount.width(toolkit::px(kAmountSliderWidth)).accent(look.colour).disabled(bypassed);
  row.push(lift_edit(Element<ParamEdit>(std::move(amount))));

  // The text format depends on the kind of amount the destination takes.
  toolkit::Text<MM> amount_text(mod::mod_amount_text(mod::amount_kind(route.destination), route.amount));
  amount_text.font(palewick::GEIST_MONO)
      .size(palewick::CAPTION_SIZE)
      .line_height(palewick::LINE_HEIGHT)
      .color(bypassed ? palewick::MID : palewick::TEXT)
      .width(toolkit::px(kAmountTextWidth))
      .align_x(toolkit::HAlign::Right);
  row.push(std::move(amount_text));

  toolkit::Button<MM> polarity{small_text<MM>(look.both_ways ? "\u00b1" : "+", palewick::TEXT,
                                              palewick::GEIST_MONO_MEDIUM)};
  // Each click flips the stored `flip`; the shown sign then follows `slot_look`'s `both_ways`.
  polarity.padding(toolkit::Padding(0, 5))
      .on_press(MM{ParamEdit::set_once(ParamRef::of(slot.flip), route.flip ? 0.0f : 1.0f)})
      .look([](toolkit::ButtonStatus s) { return segment_style(s, true); });
  row.push(with_tooltip<MM>(std::move(polarity), polarity_hint(look.both_ways)));

  toolkit::Container<MM> box{Element<MM>(std::move(row))};
  // `k` is the slot's index (0 or 1 from `mod_strip`) and is compared against `hovered_slot` for
  // the tint.
  box.padding(toolkit::Padding(0, 4, 0, 0)).look(palewick::tint_style(state.hovered_slot == k));
  toolkit::MouseArea<MM> area{Element<MM>(std::move(box))};
  area.on_enter(mod::SlotHover{k}).on_exit(mod::SlotUnhover{k});
  return area;
}

// Pushes the source chip, the drag hint and a fill spacer into `strip`, then returns the Done
// button for the caller to push. This pins Done to the far right.
Element<MM> selection_strip_end(const mod::ModulationState& state, toolkit::Row<MM>& strip) {
  const std::uint8_t s = state.selected_source;
  toolkit::MouseArea<MM> chip{source_chip<MM>(s)};
  // Pressing the selected chip starts a drag just as a strip chip does.
  chip.interaction(toolkit::Interaction::Pointer).on_press(mod::DragStart{s});
  strip.push(std::move(chip));
  strip.push(small_text<MM>(drag_hint(s), mod::mod_source_look(s).colour));
  strip.push(toolkit::Space<MM>(Length::fill(), Length::shrink()));
  toolkit::Button<MM> done{small_text<MM>("Done", palewick::TEXT)};
  done.padding(toolkit::Padding(2, 10, 2, 10)).on_press(mod::Escape{}).look(framed_button_style);
  return done;
}

Element<MM> mod_strip(const mod::ModulationState& state, const mod::ModSlots& slots, toolkit::Instant now) {
  toolkit::Row<MM> strip;
  strip.spacing(palewick::px6()).align_items(toolkit::Alignment::Center).width(Length::fill());
  for (const std::uint8_t s : state.offered_sources) strip.push(strip_chip(state, s));
  strip.push(vertical_divider<MM>());
  // Exactly one of three endings is shown: the selection strip, a timed notice read at `now`, or
  // both slot editors.
  if (state.has_selection()) {
    strip.push(selection_strip_end(state, strip));
  } else if (const auto notice = state.notice_text(now)) {
    strip.push(small_text<MM>(std::string(*notice), state.accent));
  } else {
    // Reads `slots[0]` and `slots[1]`, so the matrix must hold at least two slots.
    strip.push(slot_row(state, slots[0], 0));
    strip.push(vertical_divider<MM>());
    strip.push(slot_row(state, slots[1], 1));
  }
  return strip;
}

// ---- The chain strip ----

Element<palewick::fx_rack::FxRackMessage> rack_rows(const palewick::fx_rack::FxRackState& rack,
                                                    const fernhook::params::FxParams& fx) {
  using RM = palewick::fx_rack::FxRackMessage;
  // The order is read once; row p shows the effect at position p.
  const fernhook::effects::FxOrder order = fx.order();
  toolkit::Column<RM> rows;
  rows.spacing(kRowGap).width(Length::fill()).height(Length::fill());
  for (std::uint8_t p = 0; p < fernhook::effects::kEffectCount; ++p) {
    rows.push(palewick::fx_rack::fx_rack_row(rack, p, order.at(p), fx));
  }
  // The fill spacer pushes the reorder hint to the bottom of the card.
  rows.push(toolkit::Space<RM>(Length::fill(), Length::fill()));
  rows.push(small_text<RM>("Drag to reorder", palewick::MID));
  return rows;
}

}  // namespace

// ---- Derived values --------------------------------------------------------------------

SlotLook slot_look(const fernhook::params::ModSlotParams& slot) {
  SlotLook look;
  look.route = mod::read_route(slot);
  // A bypassed slot is drawn grey whatever its source.
  look.colour = look.route.bypass ? palewick::MID : mod::mod_source_look(look.route.source).colour;
  // XOR of the two flags: a bipolar source unflipped swings both ways, a unipolar source flipped
  // also swings both ways, and a bipolar source flipped swings one way.
  look.both_ways = mod::is_bipolar_source(look.route.source) != look.route.flip;
  return look;
}

std::string bypass_hint(bool bypassed) { return bypassed ? "Bypassed: click to turn on" : "Click to bypass"; }

std::string polarity_hint(bool both_ways) {
  return both_ways ? "Swings both ways: click for one way" : "Swings one way: click for both";
}

std::string drag_hint(std::uint8_t source) {
  return fmt::format("Drag a control to set its {} amount; click to add or remove it",
                     mod::mod_source_look(source).name);
}

palewick::panels::LiveRotorTurns live_rotor_turns(const RotorSnapshot* rotor) {
  // With no snapshot, the default value is returned, whose flag is not set by this function.
  if (rotor == nullptr) return {};
  // Relaxed loads read each turn atomically but impose no ordering between the two.
  return {true, (*rotor)[0].load(std::memory_order_relaxed), (*rotor)[1].load(std::memory_order_relaxed)};
}

// ---- Views ---------------------------------------------------------------------------------

Element<GuiMessage> mod_column(const mod::ModulationState& state, const mod::ModSlots& slots,
                               const framework::BoolParam& pedal_hold, toolkit::Instant now) {
  toolkit::Row<GuiMessage> panel;
  panel.spacing(palewick::px12()).align_items(toolkit::Alignment::Center).width(Length::fill());
  panel.push(palewick::body_label<GuiMessage>("Mod"));
  panel.push(mod_strip(state, slots, now).map(modulation_message));

  toolkit::Row<ParamEdit> hold;
  hold.spacing(palewick::px6()).align_items(toolkit::Alignment::Center);
  hold.push(small_text<ParamEdit>("Holds notes", palewick::TEXT_DIM));
  // The regular-size pill, lit in the modulation accent.
  hold.push(palewick::widgets::LedToggle(pedal_hold, "On", state.accent));
  panel.push(Element<ParamEdit>(std::move(hold)).map(param_message));

  toolkit::Container<GuiMessage> box{Element<GuiMessage>(std::move(panel))};
  box.width(Length::fill())
      .padding(toolkit::Padding(palewick::px6(), palewick::px8()))
      .look(palewick::panel_style());
  return box;
}

namespace {

// The chain strip's two cards, and the strip of them.
Element<GuiMessage> chain_card(const palewick::fx_rack::FxRackState& rack, const fernhook::params::FxParams& fx) {
  // The "Mix" header has a fixed width.
  toolkit::Container<GuiMessage> chain = header_card<GuiMessage>(
      "Chain", small_text<GuiMessage>("Mix", palewick::TEXT_MUTED).width(toolkit::px(kMixHeaderWidth)),
      rack_rows(rack, fx).map(fx_rack_message));
  chain.width(toolkit::px(kChainCardWidth));
  return chain;
}

Element<GuiMessage> effect_card(const palewick::fx_rack::FxRackState& rack, const fernhook::params::FxParams& fx,
                                const palewick::panels::PanelContext& context) {
  // The card always shows the rack's selected effect.
  const fernhook::effects::EffectKind kind = rack.selected;
  // The compact pill toggles the selected effect's on switch.
  Element<GuiMessage> on = Element<ParamEdit>(palewick::widgets::LedToggle(fx.on_switch(kind), "On", rack.accent).compact())
                               .map(param_message);
  toolkit::Container<GuiMessage> card = header_card<GuiMessage>(
      palewick::fx_rack::effect_name(kind), std::move(on),
      palewick::panels::effect_panel(kind, fx, context).map(modulation_message));
  card.width(Length::fill());
  return card;
}

Element<GuiMessage> chain_strip(Element<GuiMessage> chain, Element<GuiMessage> card) {
  toolkit::Row<GuiMessage> strip;
  strip.spacing(kStripGap).width(Length::fill()).height(Length::fill());
  strip.push(std::move(chain));
  strip.push(std::move(card));
  return strip;
}

}  // namespace

// Builds both cards without memoising them.
Element<GuiMessage> chain_strip(const palewick::fx_rack::FxRackState& rack, const fernhook::params::FxParams& fx,
                                const palewick::panels::PanelContext& context) {
  return chain_strip(chain_card(rack, fx), effect_card(rack, fx, context));
}

// ---- The slots of TolvanelGui ------------------------------------------------------------

// The memoised parts of the effects page. What each shows, and so its key:
// the modulation column the state of the modulation editing, the matrix, the
// source levels and the pedal switch; the chain card the rack's state and the
// effects' parameters; the effect's card the same with the matrix, the
// modulation editing and the destination sums its ring knobs show. The
// effect's card holds its own memoised parts: its live display is drawn
// again alone (see PanelContext::key).

Element<GuiMessage> TolvanelGui::mod_page() const {
  // `now` is taken once and used for both the key and the build, so a timed notice and the key
  // that chose it agree.
  const toolkit::Instant now = mod::Clock::now();
  toolkit::ViewKey key;
  mod::add_view_key(key, mod_edit, now);
  mod::add_view_key(key, mod_edit.source_values);
  // Every shown matrix parameter feeds the key, so any slot edit rebuilds the column.
  for (const framework::Param* p : shown_params().matrix) palewick::add_view_key(key, *p);
  palewick::add_view_key(key, params().pedal_hold);
  return memo<GuiMessage>(key, [this, now] {
    return mod_column(mod_edit, params().mod_matrix.slots, params().pedal_hold, now);
  });
}

Element<GuiMessage> TolvanelGui::fx_chain() const {
  const toolkit::Instant now = mod::Clock::now();
  toolkit::ViewKey chain_key;
  // The accent goes in one channel at a time so any change to it alters the key.
  chain_key.add(rack.hovered).add(rack.accent.r).add(rack.accent.g).add(rack.accent.b).add(rack.accent.a);
  chain_key.add(rack.selected).add(rack.dragged);
  for (const framework::Param* p : shown_params().effects) palewick::add_view_key(chain_key, *p);
  Element<GuiMessage> chain = memo<GuiMessage>(chain_key, [this] { return chain_card(rack, params().fx); });

  // The card key starts as a copy of the chain key, so anything that rebuilds the chain card also
  // rebuilds the effect card.
  toolkit::ViewKey card_key = chain_key;
  for (const framework::Param* p : shown_params().matrix) palewick::add_view_key(card_key, *p);
  mod::add_view_key(card_key, mod_edit, now);
  mod::add_view_key(card_key, mod_edit.dest_sums);
  Element<GuiMessage> card = memo<GuiMessage>(card_key, [this, now, card_key] {
    const params::TolvanelParams& p = params();
    // Read during this build only: the ring knobs and the lookup take what they show now.
    const mod::RingContext ring{mod_edit, p.fx, p.mod_matrix.slots, now};
    palewick::panels::PanelContext context;
    context.accent = rack.accent;
    context.knob_factory = [&ring](fernhook::effects::FxTarget t, palewick::widgets::Knob k) {
      return mod::mod_ring_view(ring, t, std::move(k));
    };
    context.lookup = [&ring](fernhook::effects::FxTarget t) { return mod::mod_ring_lookup(ring, t); };
    // This may be null; `live_rotor_turns` then reports no live turns.
    context.live_rotors = handles().rotor_snapshot.get();
    context.display_clock = display_clock;
    // The effect panel receives the whole card key to build its own memoised parts.
    context.key = card_key;
    return effect_card(rack, p.fx, context);
  });
  return chain_strip(std::move(chain), std::move(card));
}

}  // namespace tolvanel::editor
