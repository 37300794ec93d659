#pragma once
// The effects page's two halves: the modulation column at the top (the
// offered source chips, the two slots' rows, the notice, the pedal-hold
// switch) and the effects chain strip under it (the Chain card of rack rows
// beside the selected effect's card with its panel).
//
// Both are views of the editor's state; TolvanelGui::mod_page and
// TolvanelGui::fx_chain call them with what they read:
//   mod_column(gui.mod_edit, slots, params.pedal_hold, now)
//   chain_strip(gui.rack, params.fx, panel_context)
// The derived values they show are the named functions below.

#include <cstdint>
#include <string>

#include "fernhook/params/fx.h"
#include "palewick/fx_rack/fx_rack_state.h"
#include "palewick/labels.h"
#include "palewick/metrics.h"
#include "palewick/modulation/state.h"
#include "palewick/panels/effect_panel.h"
#include "palewick/styles.h"
#include "src/editor/gui.h"
#include "toolkit/widgets/container.h"
#include "toolkit/widgets/flex_box.h"
#include "toolkit/widgets/space.h"

namespace tolvanel::editor {

// ---- Derived values of a slot row ------------------------------------------------

// What a slot row shows of its route.
struct SlotLook {
  palewick::modulation::ModRoute route;
  palewick::Color colour;  // the source's, MID while bypassed
  bool both_ways = false;  // a bipolar source without flip, or a unipolar one with it
};
SlotLook slot_look(const fernhook::params::ModSlotParams& slot);

std::string bypass_hint(bool bypassed);
std::string polarity_hint(bool both_ways);
std::string drag_hint(std::uint8_t source);

// The live rotor positions from the audio side's snapshot, when there is one.
palewick::panels::LiveRotorTurns live_rotor_turns(const RotorSnapshot* rotor);

// ---- Views ----------------------------------------------------------------------------

toolkit::Element<GuiMessage> mod_column(const palewick::modulation::ModulationState& state,
                                        const palewick::modulation::ModSlots& slots,
                                        const framework::BoolParam& pedal_hold, toolkit::Instant now);

toolkit::Element<GuiMessage> chain_strip(const palewick::fx_rack::FxRackState& rack,
                                         const fernhook::params::FxParams& fx,
                                         const palewick::panels::PanelContext& context);

// The text of a tooltip: Geist 11 in a box.
template <class M>
toolkit::Element<M> hint_tooltip(std::string text) {
  toolkit::Text<M> t(std::move(text));
  t.size(palewick::CAPTION_SIZE).line_height(palewick::LINE_HEIGHT).color(palewick::TEXT);
  toolkit::Container<M> box{toolkit::Element<M>(std::move(t))};
  box.padding(toolkit::Padding(4, 8)).look(palewick::tooltip_style());
  return box;
}

// A line 1 px wide and 18 high.
template <class M>
toolkit::Element<M> vertical_divider() {
  toolkit::Container<M> line{toolkit::Element<M>(toolkit::Space<M>(toolkit::px(1), toolkit::px(18)))};
  line.width(toolkit::px(1)).height(toolkit::px(18)).look(palewick::fill_style(palewick::LINE));
  return line;
}

// A card with a title bar (the title, then the header element at the right
// end) over its body; the caller sets its width.
template <class M>
toolkit::Container<M> header_card(std::string title, toolkit::Element<M> header, toolkit::Element<M> body) {
  toolkit::Row<M> bar;
  bar.spacing(palewick::px6()).align_items(toolkit::Alignment::Center).width(toolkit::Length::fill());
  bar.push(palewick::body_label<M>(std::move(title)));
  bar.push(toolkit::Space<M>(toolkit::Length::fill(), toolkit::Length::shrink()));
  bar.push(std::move(header));

  const toolkit::Sizing hint = body->size_hint();
  toolkit::Container<M> inner{std::move(body)};
  inner.padding(palewick::px8())
      .width(hint.width.is_fill() ? toolkit::Length::fill() : toolkit::Length::shrink())
      .height(hint.height.is_fill() ? toolkit::Length::fill() : toolkit::Length::shrink());

  toolkit::Column<M> column;
  column.spacing(0).width(toolkit::Length::fill()).height(toolkit::Length::fill());
  column.push(palewick::card_title<M>(std::move(bar)));
  column.push(std::move(inner));
  toolkit::Container<M> card{toolkit::Element<M>(std::move(column))};
  card.height(toolkit::Length::fill()).look(palewick::panel_style());
  return card;
}

}  // namespace tolvanel::editor
