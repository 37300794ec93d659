#pragma once
// What the effects rack keeps between views: the effect whose panel shows,
// the row under the pointer and the effect being dragged to a new place in
// the chain, and how the rows' messages change them.
//
// A press on a row selects its effect and starts a drag; the next left release
// anywhere in the window (the editor's subscription sends Release) drops it on
// the hovered row. The chain order lives only in the eight hidden slot
// parameters, so a drop answers the slot assignments for the editor to apply:
//
//   FxRackAction action = gui.rack.update(message, params.fx);
//   if (auto* list = std::get_if<FxRackApply>(&action)) apply_param_changes(context, list->changes);

#include <cstdint>
#include <optional>
#include <variant>
#include <vector>

#include "fernhook/effects/kinds.h"
#include "fernhook/params/fx.h"
#include "palewick/palette.h"
#include "palewick/param_edit.h"

namespace palewick::fx_rack {

using fernhook::effects::EffectKind;

inline constexpr std::uint8_t kNoEffect = 255;

struct Press { EffectKind kind; };        // a row was pressed
struct Enter { std::uint8_t position; };  // the pointer entered the row at a chain position (0..7)
struct Exit { std::uint8_t position; };   // the pointer left that row
struct Release {};                        // the left button went up anywhere in the window

// A row's LED toggle and Mix knob pass their parameter edits through as the
// first alternative.
using FxRackMessage = std::variant<ParamEdit, Press, Enter, Exit, Release>;

struct FxRackForward { ParamEdit edit; };                      // hand the edit to the host
struct FxRackApply { std::vector<ParamAssignment> changes; };  // apply the list
using FxRackAction = std::variant<std::monostate, FxRackForward, FxRackApply>;

struct FxRackState {
  std::optional<std::uint8_t> hovered;        // the chain position under the pointer
  Color accent = ACCENT;                      // the rows' toggles, knobs and drop marker
  EffectKind selected = EffectKind::Reverb;   // whose panel shows
  std::uint8_t dragged = kNoEffect;           // the EffectKind being dragged

  FxRackAction update(const FxRackMessage& message, fernhook::params::FxParams& fx);

  bool is_dragging() const { return dragged != kNoEffect; }
  // The row at `position` shows the drop border: hovered while another effect is dragged.
  bool is_drop_target(std::uint8_t position, EffectKind kind) const {
    return hovered == position && is_dragging() && dragged != std::uint8_t(kind);
  }
};

// The order with `kind` taken from its place and put at `position` (the
// effects between move up or down by one); none when `kind` is not in the
// order or already there.
std::optional<std::vector<EffectKind>> moved_order(fernhook::effects::FxOrder order, EffectKind kind,
                                                   std::uint8_t position);

}  // namespace palewick::fx_rack
