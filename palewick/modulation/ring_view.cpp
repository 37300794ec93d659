/*
 * Builds ring knobs from the two modulation slots and the editing state. ring_settings collects
 * every slot whose destination is the knob's code. It sums the ranges of the routes that count
 * into an arc, and chooses which slot a press on the ring edits. It also sets the outline colour,
 * the highlight and the tooltip text. mod_ring_view hands these settings to the knob and wraps the
 * knob in a tooltip built by route_tooltip. It then wraps that in a mouse area whose enter and
 * leave messages let ModulationState track the drop target.
 */
#include "palewick/modulation/ring_view.h"

#include <algorithm>

#include <fmt/format.h>

#include "palewick/labels.h"
#include "palewick/metrics.h"
#include "palewick/modulation/level_bar.h"
#include "palewick/styles.h"
#include "toolkit/widgets/container.h"
#include "toolkit/widgets/flex_box.h"
#include "toolkit/widgets/mouse_area.h"
#include "toolkit/widgets/space.h"
#include "toolkit/widgets/text.h"
#include "toolkit/widgets/tooltip.h"

namespace palewick::modulation {
namespace {

using MM = ModulationMessage;

constexpr float kTipTextSize = 11;

// Compares through read_route, so stored codes out of range compare as source 0 or destination 0.
bool routes(const ModSlots& slots, std::size_t i, std::uint8_t source, std::uint8_t destination) {
  const ModRoute r = read_route(slots[i]);
  return r.source == source && r.destination == destination;
}

// The slot a picked source's edits on this knob go to: the one routing it
// here already, else the first free one.
std::optional<std::size_t> edit_slot(const ModSlots& slots, std::uint8_t source, std::uint8_t destination) {
  // An existing route to this knob wins, so editing it again never takes the other slot.
  for (std::size_t i = 0; i < slots.size(); ++i)
    if (routes(slots, i, source, destination)) return i;
  // Free means the slot's destination reads as 0.
  for (std::size_t i = 0; i < slots.size(); ++i)
    if (read_route(slots[i]).is_free()) return i;
  return std::nullopt;
}

toolkit::Element<MM> tip_text(std::string text, Color colour, toolkit::Font font = GEIST) {
  toolkit::Text<MM> t(std::move(text));
  t.size(kTipTextSize).line_height(LINE_HEIGHT).font(font).color(colour);
  return t;
}

}  // namespace

RingSettings ring_settings(const RingContext& context, FxTarget target) {
  RingSettings s;
  const std::uint8_t code = mod_destination_code(target);
  // Code 0 means the target reaches no destination, so the settings stay empty: no routes, no arc
  // and no tooltip.
  if (code == 0) return s;
  const ModulationState& st = context.state;
  const ModSlots& slots = context.slots;
  for (std::size_t i = 0; i < slots.size(); ++i) {
    const ModRoute route = read_route(slots[i]);
    // Bypassed routes are listed too; their range is 0..0, but they still add their colour to the
    // arc.
    if (route.destination == code) s.routes.push_back({i, route});
  }
  const bool picked = st.has_selection();

  // The range the visible routes sweep, around the value the user set.
  float low = 0, high = 0;
  widgets::ModArc arc;
  for (const RouteHere& r : s.routes) {
    // With a source picked, only that source's routes shape the arc; the tooltip list still holds
    // every route.
    if (picked && r.route.source != st.selected_source) continue;
    const auto [l, h] = mod_source_range(r.route);
    // Ranges add up: a route spanning -0.5..0.5 plus one spanning 0..0.3 sweep -0.5..0.8.
    low += l;
    high += h;
    const Color colour = mod_source_look(r.route.source).colour.with_alpha(1);
    // The colours are opaque and deduplicated, in order of first appearance, so two routes from
    // one source show one colour.
    if (std::find(arc.colours.begin(), arc.colours.end(), colour) == arc.colours.end()) arc.colours.push_back(colour);
  }
  if (!arc.colours.empty()) {
    const framework::FloatParam& param = context.fx.target_param(target);
    const float base = param.unmodulated_value();
    // The summed offsets are applied to the stored, unmodulated value and then normalized for
    // display.
    arc.from = param.preview_normalized(fernhook::params::apply_modulation(context.fx, target, base, low));
    arc.to = param.preview_normalized(fernhook::params::apply_modulation(context.fx, target, base, high));
    s.arc = std::move(arc);
  }

  if (picked) {
    // With both slots routing elsewhere there is no slot, so the knob cannot take the picked
    // source.
    if (const std::optional<std::size_t> i = edit_slot(slots, st.selected_source, code)) {
      const fernhook::params::ModSlotParams& slot = slots[*i];
      widgets::RingAssign assign;
      // assign and route_amount point into context.slots, so the settings are only valid while
      // those slots live.
      assign.amount = &slot.amt;
      if (routes(slots, *i, st.selected_source, code)) {
        // Writing destination 0 makes the slot read as free, which removes the route.
        assign.toggle = {{ParamRef::of(slot.dst), normalized_of(slot.dst, 0)}};  // a click frees the slot
      } else {
        // A click on the ring creates the route at amount 0.5; a drag creates it from 0 and sets
        // the amount as it goes.
        assign.toggle = route_assignments(slot, st.selected_source, code, 0.5f);
        assign.add = route_assignments(slot, st.selected_source, code, 0.0f);  // a drag starts from nothing
      }
      s.assign = std::move(assign);
    }
  } else if (!s.routes.empty()) {
    // With no source picked, dragging the ring scales the route in the lowest-numbered slot.
    s.route_amount = &slots[s.routes.front().slot].amt;
  }

  // A drag's colour outranks the picked source's colour; with neither, the ring has no dashed
  // outline.
  if (st.dragging()) s.ring_colour = mod_source_look(st.drag_source).colour;
  else if (s.assign) s.ring_colour = mod_source_look(st.selected_source).colour;

  if (!s.routes.empty()) s.live_value = mod_ring_lookup(context, target);

  // The hovered index is bounds-checked before it is used to read a slot.
  const bool slot_hovered =
      st.hovered_slot && *st.hovered_slot < slots.size() && read_route(slots[*st.hovered_slot]).destination == code;
  const bool source_hovered = st.hovered_source != kNone && std::any_of(s.routes.begin(), s.routes.end(), [&](auto& r) {
                                return r.route.source == st.hovered_source;
                              });
  s.highlight = slot_hovered || st.flashing(code, context.now) || (st.dragging() && st.drop_target == code) ||
                source_hovered;

  if (!s.routes.empty()) {
    // The hint names only the first route's source, although the list may show two.
    s.tooltip_text = fmt::format("Drag the ring: {} amount", mod_source_look(s.routes.front().route.source).name);
  }
  // The tooltip would compete with a pick or a drag, so it shows only when neither is active.
  s.show_tooltip = !picked && !st.dragging() && !s.routes.empty();
  return s;
}

toolkit::Element<MM> route_tooltip(const RingSettings& settings) {
  toolkit::Column<MM> column;
  column.spacing(px4());
  for (const RouteHere& r : settings.routes) {
    const ModSourceLook& look = mod_source_look(r.route.source);
    toolkit::Row<MM> tag;
    tag.spacing(px4()).align_items(toolkit::Alignment::Center).height(toolkit::Length::fill());
    // Passing false for live makes the bar draw full, since the tooltip shows no live level.
    tag.push(level_bar<MM>(look.colour, false, 0.0f, 3));
    tag.push(source_tag_label<MM>(std::string(look.tag), TEXT_DIM));
    toolkit::Container<MM> chip{toolkit::Element<MM>(std::move(tag))};
    chip.height(toolkit::px(16)).padding(toolkit::Padding(0, 4, 0, 0)).look(shade_style());

    toolkit::Row<MM> row;
    row.spacing(px8()).align_items(toolkit::Alignment::Center);
    row.push(std::move(chip));
    row.push(tip_text(fmt::format("{} \u2192 {}", look.name, mod_destination_label(r.route.destination)), TEXT));
    row.push(tip_text(mod_amount_text(AmountKind::Plain, r.route.amount), TEXT, GEIST_MONO));
    // Slots are shown 1-based.
    row.push(tip_text(fmt::format("slot {}", r.slot + 1), TEXT_MUTED));
    column.push(std::move(row));
  }
  column.push(tip_text(settings.tooltip_text, TEXT_MUTED));
  return column;
}

toolkit::Element<MM> mod_ring_view(const RingContext& context, FxTarget target, widgets::Knob knob) {
  // The knob's ParamEdit becomes the first alternative of ModulationMessage, which update returns
  // unchanged for dispatch.
  const auto lift = [](ParamEdit e) { return MM{e}; };
  const std::uint8_t code = mod_destination_code(target);
  // Knobs that modulation cannot reach get no tooltip and no mouse area, so they never become drop
  // targets.
  if (code == 0) return toolkit::Element<ParamEdit>(std::move(knob)).map(lift);

  RingSettings s = ring_settings(context, target);
  knob.mod_arc(s.arc)
      .mod_marker(s.live_value)
      .route_amount(s.route_amount)
      .assign(s.assign)
      .emphasized(s.highlight)
      .outline(s.ring_colour);
  // The tooltip wraps the knob whether it shows or not, so the knob's state
  // stays where it is when a source is picked or dragged.
  toolkit::Tooltip<MM> tip(toolkit::Element<ParamEdit>(std::move(knob)).map(lift),
                           s.show_tooltip ? route_tooltip(s) : toolkit::Element<MM>(toolkit::Space<MM>()));
  tip.gap(4).position(toolkit::Tooltip<MM>::Position::Top);
  // Padding and style are set only when the tooltip shows, so the empty Space shown otherwise
  // draws no box.
  if (s.show_tooltip) tip.padding(toolkit::Padding(6, 8)).look(tooltip_style());

  toolkit::MouseArea<MM> area{toolkit::Element<MM>(std::move(tip))};
  // TargetLeave clears drop_target only if it still names this code, so entering the next knob
  // before leaving this one keeps the new target.
  area.on_enter(TargetEnter{code}).on_exit(TargetLeave{code});
  return area;
}

}  // namespace palewick::modulation
