/*
 * Implements modulation editing. It reads slot parameters into routes, builds the assignments that
 * write a route, and computes a route's swept range and amount text. update folds each message
 * into the hover, drag, selection and drop-target fields. DragStart records the cursor last
 * reported by PointerMoved as the press point. PointerReleased then either assigns the source to
 * the drop target or, if the pointer moved no more than kClickDistance, toggles the selection.
 * Notices and flashes carry deadlines that are checked against the caller's now, and next_deadline
 * tells when the next one ends.
 */
#include "palewick/modulation/state.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

namespace palewick::modulation {
namespace {

// Lets std::visit take one lambda per message alternative.
template <class... F>
struct Overloaded : F... {
  using F::operator()...;
};
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

// The first slot routing `source` to `destination`, or nothing.
std::optional<std::size_t> slot_routing(const ModSlots& slots, std::uint8_t source, std::uint8_t destination) {
  for (std::size_t i = 0; i < slots.size(); ++i) {
    const ModRoute route = read_route(slots[i]);
    if (route.source == source && route.destination == destination) return i;
  }
  return std::nullopt;
}

std::optional<std::size_t> first_free_slot(const ModSlots& slots) {
  for (std::size_t i = 0; i < slots.size(); ++i)
    if (read_route(slots[i]).is_free()) return i;
  return std::nullopt;
}

}  // namespace

// ---- Routes ----------------------------------------------------------------------

ModRoute read_route(const fernhook::params::ModSlotParams& slot) {
  ModRoute route;
  const std::int32_t source = slot.src.value();
  // A stored value out of range reads as 0, so a bad destination makes the slot count as free.
  route.source = source >= 0 && source < kSourceCount ? std::uint8_t(source) : 0;
  const std::int32_t destination = slot.dst.value();
  route.destination = destination >= 0 && destination < kDestinationCount ? std::uint8_t(destination) : 0;
  route.amount = slot.amt.value();
  const std::int32_t via = slot.via.value();
  // via is stored 1-based with 0 meaning none: stored 3 reads as source 2 (LFO 1), while 0 or
  // anything above 13 reads as kNone.
  route.via = via >= 1 && via <= kSourceCount ? std::uint8_t(via - 1) : kNone;
  route.flip = slot.flip.value();
  route.bypass = slot.byp.value();
  return route;
}

std::vector<ParamAssignment> route_assignments(const fernhook::params::ModSlotParams& slot, std::uint8_t source,
                                               std::uint8_t destination, float amount) {
  return {{ParamRef::of(slot.src), normalized_of(slot.src, source)},
          {ParamRef::of(slot.dst), normalized_of(slot.dst, destination)},
          {ParamRef::of(slot.amt), slot.amt.preview_normalized(amount)}};
}

std::pair<float, float> mod_source_range(const ModRoute& route) {
  if (route.bypass) return {0.0f, 0.0f};
  // Flip turns a one-way source into a two-way one and back.
  const float s = is_bipolar_source(route.source) != route.flip ? -1.0f : 0.0f;
  float low = s, high = 1.0f;
  if (route.via != kNone) {
    const float v = is_bipolar_source(route.via) ? -1.0f : 0.0f;
    // The ends are taken over the products: s=0 with a bipolar via (v=-1) gives candidates 0, 0
    // and -1, so the span is -1..1.
    low = std::min({s * v, s, v});
    high = std::max({s * v, s, v, 1.0f});
  }
  // A negative amount swaps the ends: at -0.5, a 0..1 span becomes -0.5..0.
  const float a = route.amount * low, b = route.amount * high;
  return {std::min(a, b), std::max(a, b)};
}

AmountKind amount_kind(std::uint8_t destination) {
  return destination == fernhook::params::kDestRotarySpeed || destination == fernhook::params::kDestRotaryBrake
             ? AmountKind::Switch
             : AmountKind::Plain;
}

std::string mod_amount_text(AmountKind kind, float amount) {
  if (kind == AmountKind::Switch) {
    // The source level at which source x amount reaches one half.
    if (amount > 0.0f && 0.5f / amount <= 1.0f) return fmt::format("at {:.0f}%", 100.0f * 0.5f / amount);
    return "never";
  }
  // An amount that rounds to zero reads +0.00, never -0.00.
  const float shown = std::round(amount * 100.0f) == 0.0f ? 0.0f : amount;
  return fmt::format("{:+.2f}", shown);
}

// ---- The state ----------------------------------------------------------------

ModulationState::ModulationState(LiveValues source_values, LiveValues dest_sums,
                                 std::vector<std::uint8_t> offered_sources)
    : source_values(std::move(source_values)),
      dest_sums(std::move(dest_sums)),
      offered_sources(std::move(offered_sources)) {}

ModulationOutcome ModulationState::update(const ModulationMessage& message, const ModSlots& slots,
                                          toolkit::Instant now) {
  return std::visit(
      Overloaded{
          [](const ParamEdit& edit) -> ModulationOutcome { return edit; },
          [&](const PointerMoved& m) -> ModulationOutcome {
            cursor = m.position;
            return {};
          },
          [&](const DragStart& m) -> ModulationOutcome {
            drag_source = m.source;
            // press_point depends on PointerMoved having updated cursor before the press.
            press_point = cursor;
            return {};
          },
          [&](const PointerReleased&) -> ModulationOutcome {
            // The drag ends on any release, whether or not it lands anywhere.
            const std::uint8_t source = std::exchange(drag_source, kNone);
            if (source == kNone) return {};
            // A drop outranks a click, even if the pointer barely moved.
            if (drop_target != kNone) return assign(source, drop_target, slots, now);
            if (cursor.distance(press_point) <= kClickDistance) {
              // A click on the selected source deselects it; a click on any other source selects
              // that one.
              selected_source = selected_source == source ? kNone : source;
            }
            return {};
          },
          [&](const PointerLeft&) -> ModulationOutcome {
            // Leaving the window cancels the drag without assigning anything; drop_target is left
            // as it is.
            drag_source = kNone;
            return {};
          },
          [&](const Escape&) -> ModulationOutcome {
            // During a drag, Escape cancels only the drag; a second Escape clears the selection.
            if (!dragging()) selected_source = kNone;
            drag_source = kNone;
            return {};
          },
          [&](const SourceHover& m) -> ModulationOutcome {
            hovered_source = m.source;
            return {};
          },
          [&](const SourceUnhover& m) -> ModulationOutcome {
            // Cleared only if it still names this source, so a new hover that arrives before the
            // old unhover survives.
            if (hovered_source == m.source) hovered_source = kNone;
            return {};
          },
          [&](const TargetEnter& m) -> ModulationOutcome {
            drop_target = m.destination;
            return {};
          },
          [&](const TargetLeave& m) -> ModulationOutcome {
            if (drop_target == m.destination) drop_target = kNone;
            return {};
          },
          [&](const SlotHover& m) -> ModulationOutcome {
            hovered_slot = m.slot;
            return {};
          },
          [&](const SlotUnhover& m) -> ModulationOutcome {
            if (hovered_slot == m.slot) hovered_slot.reset();
            return {};
          },
      },
      message);
}

ModulationOutcome ModulationState::assign(std::uint8_t source, std::uint8_t destination, const ModSlots& slots,
                                          toolkit::Instant now) {
  // Destination 0 and codes out of range are ignored without a notice or a flash.
  if (source >= kSourceCount || destination == 0 || destination >= kDestinationCount) return {};
  if (slot_routing(slots, source, destination)) {
    flash = Flash{destination, now + kFlashTime};
    return {};
  }
  const std::optional<std::size_t> slot = first_free_slot(slots);
  if (!slot) {
    // The count in the text comes from the slots themselves.
    notice = Notice{fmt::format("All {} slots are in use: clear one first", slots.size()), now + kNoticeTime};
    return {};
  }
  // A successful assignment removes any earlier notice.
  notice.reset();
  return route_assignments(slots[*slot], source, destination, 0.5f);
}

std::optional<std::string_view> ModulationState::notice_text(toolkit::Instant now) const {
  // An expired notice stays stored but reads as nothing.
  if (notice && now < notice->deadline) return std::string_view(notice->text);
  return std::nullopt;
}

bool ModulationState::flashing(std::uint8_t destination, toolkit::Instant now) const {
  return flash && flash->destination == destination && now < flash->deadline;
}

void add_view_key(toolkit::ViewKey& key, const ModulationState& state, toolkit::Instant now) {
  // Because notice_text stops returning the notice at its deadline, the key changes then and the
  // memoised view is rebuilt.
  key.add(state.hovered_slot).add(state.notice_text(now));
  const bool flashing = state.flash && now < state.flash->deadline;
  // -1 stands for no flash in progress, so an expired flash keys the same as none.
  key.add(flashing ? int(state.flash->destination) : -1);
  key.add(state.drag_source).add(state.selected_source).add(state.hovered_source).add(state.drop_target);
  key.add(state.accent.r).add(state.accent.g).add(state.accent.b).add(state.accent.a);
  // The size goes in first, so lists of different lengths never produce the same key.
  key.add(state.offered_sources.size());
  for (const std::uint8_t s : state.offered_sources) key.add(s);
}

void add_view_key(toolkit::ViewKey& key, const LiveValues& values) {
  // Any change in any live value changes the key.
  for (std::size_t i = 0; i < values.size(); ++i) key.add(values[i]);
}

std::optional<toolkit::Instant> ModulationState::next_deadline(toolkit::Instant now) const {
  std::optional<toolkit::Instant> next;
  for (const std::optional<toolkit::Instant> d :
       {notice ? std::optional(notice->deadline) : std::nullopt, flash ? std::optional(flash->deadline) : std::nullopt}) {
    // Deadlines at or before now are skipped, so the result is strictly in the future or nothing.
    if (d && *d > now && (!next || *d < *next)) next = d;
  }
  return next;
}

void ModulationState::leave_page() {
  // The notice, the selection and any drag survive a page switch.
  hovered_slot.reset();
  flash.reset();
  drop_target = kNone;
}

// ---- Reading modulation -------------------------------------------------------

std::optional<float> mod_ring_lookup(const RingContext& context, FxTarget target) {
  const std::uint8_t code = mod_destination_code(target);
  if (code == 0) return std::nullopt;
  // Bypassed routes count here as well.
  const bool reached = std::any_of(context.slots.begin(), context.slots.end(),
                                   [&](const auto& slot) { return read_route(slot).destination == code; });
  if (!reached) return std::nullopt;
  const framework::FloatParam& param = context.fx.target_param(target);
  // dest_sums is indexed by destination code. The offset starts from param.value(), whereas the
  // arc in ring_settings starts from unmodulated_value().
  const float plain = fernhook::params::apply_modulation(context.fx, target, param.value(), context.state.dest_sums[code]);
  return param.preview_normalized(plain);
}

}  // namespace palewick::modulation
