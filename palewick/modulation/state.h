#pragma once
// The editor's side of modulation editing: which source chip is hovered,
// selected or dragged, which ring knob a drag would drop on, the notice and
// the flash it shows, and the update that turns its messages into parameter
// edits. The routes themselves live only in the two slots' host parameters:
// they are read afresh on every call and change only through the edits
// returned here, which the editor applies through the host.
//
//   // in the editor's update, for a modulation message:
//   ModulationOutcome out = gui.mod_edit.update(message, params.mod_matrix.slots);
//   if (auto* edit = std::get_if<ParamEdit>(&out)) dispatch_param_edit(context, *edit);
//   if (auto* list = std::get_if<std::vector<ParamAssignment>>(&out)) apply_param_changes(context, *list);
//   if (auto when = gui.mod_edit.next_deadline(now)) task = toolkit::Task::redraw_at(*when);
//
// Everything here runs on the editor's window thread.

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "fernhook/params/fx.h"
#include "fernhook/params/matrix.h"
#include "palewick/modulation/sources.h"
#include "palewick/palette.h"
#include "palewick/param_edit.h"
#include "toolkit/core/geometry.h"
#include "toolkit/core/view_key.h"
#include "toolkit/core/widget.h"

namespace palewick::modulation {

using ModSlots = std::array<fernhook::params::ModSlotParams, 2>;

// ---- Live values -------------------------------------------------------------

// A read-only view of values the audio thread overwrites once per block (the
// 13 source levels, the 64 per-destination sums). Reads are relaxed atomic
// loads; an index past the end, or any index of an empty view, reads 0.
class LiveValues {
 public:
  LiveValues() = default;
  // Takes a share of an array of atomic floats (std::array<std::atomic<float>, N>).
  template <class Array>
  explicit LiveValues(std::shared_ptr<Array> values) : owner_(values) {
    if (values) values_ = std::span<const std::atomic<float>>(values->data(), values->size());
  }
  float operator[](std::size_t i) const {
    return i < values_.size() ? values_[i].load(std::memory_order_relaxed) : 0.0f;
  }
  std::size_t size() const { return values_.size(); }

 private:
  std::shared_ptr<const void> owner_;
  std::span<const std::atomic<float>> values_;
};

// ---- Routes --------------------------------------------------------------------

// The reading of one slot's parameters.
struct ModRoute {
  std::uint8_t source = 0;       // 0..12; a stored value outside reads as 0 (Env 1)
  std::uint8_t destination = 0;  // 0..25; outside reads as 0 (none): the slot is free
  float amount = 0.0f;           // plain, -1..1
  std::uint8_t via = kNone;      // the second source, or kNone
  bool flip = false;
  bool bypass = false;

  bool is_free() const { return destination == 0; }
};

ModRoute read_route(const fernhook::params::ModSlotParams& slot);

// The three assignments that make a route: the slot's source, its destination
// and its amount (plain -1..1, clamped), in that order, each as the normalized
// value of its parameter.
std::vector<ParamAssignment> route_assignments(const fernhook::params::ModSlotParams& slot, std::uint8_t source,
                                               std::uint8_t destination, float amount);

// The span of modulation offset (in the knob's normalized units) a route can
// produce, low end first: 0..0 when bypassed. A bipolar source (or a unipolar
// one with flip) spans -1..1, else 0..1; a via source multiplies that by its
// own span; both ends are scaled by the amount. LFO 1 at 0.5 gives -0.5..0.5.
std::pair<float, float> mod_source_range(const ModRoute& route);

// How an amount is worded: plain ("+0.50", "-0.25") or, for the rotary
// switch destinations, the source level at which the switch flips ("at 50%",
// "never").
enum class AmountKind : std::uint8_t { Plain, Switch };
AmountKind amount_kind(std::uint8_t destination);  // Switch for Rotary Speed and Brake
std::string mod_amount_text(AmountKind kind, float amount);

// ---- Messages --------------------------------------------------------------------

struct PointerMoved {  // the pointer moved in the window
  toolkit::Point position;
  friend bool operator==(const PointerMoved&, const PointerMoved&) = default;
};
struct PointerReleased {  // the left button went up anywhere in the window
  friend bool operator==(const PointerReleased&, const PointerReleased&) = default;
};
struct PointerLeft {  // the pointer left the window
  friend bool operator==(const PointerLeft&, const PointerLeft&) = default;
};
struct Escape {
  friend bool operator==(const Escape&, const Escape&) = default;
};
struct DragStart {  // a press on a source chip
  std::uint8_t source = 0;
  friend bool operator==(const DragStart&, const DragStart&) = default;
};
struct SourceHover {
  std::uint8_t source = 0;
  friend bool operator==(const SourceHover&, const SourceHover&) = default;
};
struct SourceUnhover {
  std::uint8_t source = 0;
  friend bool operator==(const SourceUnhover&, const SourceUnhover&) = default;
};
struct TargetEnter {  // the pointer entered a ring knob
  std::uint8_t destination = 0;
  friend bool operator==(const TargetEnter&, const TargetEnter&) = default;
};
struct TargetLeave {
  std::uint8_t destination = 0;
  friend bool operator==(const TargetLeave&, const TargetLeave&) = default;
};
struct SlotHover {  // a slot row of the modulation column, 0 or 1
  std::size_t slot = 0;
  friend bool operator==(const SlotHover&, const SlotHover&) = default;
};
struct SlotUnhover {
  std::size_t slot = 0;
  friend bool operator==(const SlotUnhover&, const SlotUnhover&) = default;
};

// What the modulation column, the ring knobs and the editor's event filter
// send. A parameter edit (a ring knob's own edits, a slot control's) comes
// first, so it passes through unchanged.
using ModulationMessage = std::variant<ParamEdit, PointerMoved, PointerReleased, PointerLeft, Escape, DragStart,
                                       SourceHover, SourceUnhover, TargetEnter, TargetLeave, SlotHover, SlotUnhover>;

// What the editor does after an update: nothing, dispatch one edit, or apply a list.
using ModulationOutcome = std::variant<std::monostate, ParamEdit, std::vector<ParamAssignment>>;

// ---- The state ------------------------------------------------------------------

using Clock = std::chrono::steady_clock;
inline constexpr std::chrono::seconds kFlashTime{3};
inline constexpr std::chrono::seconds kNoticeTime{4};
// A press and release of a source chip no farther apart than this is a click.
inline constexpr float kClickDistance = 4.0f;

struct Notice {
  std::string text;
  toolkit::Instant deadline;
};

struct Flash {
  std::uint8_t destination = 0;
  toolkit::Instant deadline;
};

struct ModulationState {
  std::optional<std::size_t> hovered_slot;  // the slot row under the pointer
  std::optional<Notice> notice;
  std::optional<Flash> flash;               // a destination whose knob lights up until the deadline
  toolkit::Point press_point;               // where the pointer was when a source drag started
  toolkit::Point cursor;                    // the last pointer position in the window
  Color accent = ACCENT;                    // the notice's colour
  LiveValues source_values;                 // 13 source levels, source order
  LiveValues dest_sums;                     // modulation offsets by destination code
  std::vector<std::uint8_t> offered_sources;  // the chips of the modulation column, in order
  std::uint8_t drag_source = kNone;
  std::uint8_t selected_source = kNone;
  std::uint8_t hovered_source = kNone;
  std::uint8_t drop_target = kNone;  // the destination code of the ring knob under the pointer

  // Offers Mod wheel, Pedal and Pedal latch unless told otherwise.
  explicit ModulationState(LiveValues source_values = {}, LiveValues dest_sums = {},
                           std::vector<std::uint8_t> offered_sources = {6, 11, 12});

  ModulationOutcome update(const ModulationMessage& message, const ModSlots& slots,
                           toolkit::Instant now = Clock::now());

  // Puts `source` -> `destination` into the first free slot at amount 0.5.
  // A route that exists already flashes its knob for 3 s instead; with both
  // slots taken a notice says so for 4 s. Neither changes a parameter.
  ModulationOutcome assign(std::uint8_t source, std::uint8_t destination, const ModSlots& slots,
                           toolkit::Instant now = Clock::now());

  bool dragging() const { return drag_source != kNone; }
  bool has_selection() const { return selected_source != kNone; }
  // The notice's text while its deadline is ahead.
  std::optional<std::string_view> notice_text(toolkit::Instant now) const;
  // Whether the flash names `destination` and has not ended.
  bool flashing(std::uint8_t destination, toolkit::Instant now) const;
  // The earliest notice or flash deadline after `now`: the view changes then
  // with nothing else happening, so the editor asks for a frame at it.
  std::optional<toolkit::Instant> next_deadline(toolkit::Instant now) const;
  // A page switch: no slot hover, flash or drop target survives it.
  void leave_page();
};

// ---- Keys of memoised views ------------------------------------------------------

// What the views of modulation (the column, the ring knobs, the pads) show of
// the state at `now`, for the key of a memoised view: the hovers, the
// selection, the drag and its drop target, the notice and the flash while
// they last, the accent and the offered sources. Not the live values.
void add_view_key(toolkit::ViewKey& key, const ModulationState& state, toolkit::Instant now);
// Every value of a live view (the source levels, the destination sums).
void add_view_key(toolkit::ViewKey& key, const LiveValues& values);

// ---- Reading modulation for the ring knobs and the displays -------------------

// What the ring knobs and the displays read of the modulation; the editor's
// view builds one per view from its state.
struct RingContext {
  const ModulationState& state;
  const fernhook::params::FxParams& fx;
  const ModSlots& slots;
  toolkit::Instant now = Clock::now();
};

// The normalized value of an effect knob's parameter with the live
// modulation applied, when some slot routes to it (bypassed routes count);
// nothing for kNoTarget, for targets past 22, and for knobs nothing reaches.
std::optional<float> mod_ring_lookup(const RingContext& context, FxTarget target);

}  // namespace palewick::modulation
