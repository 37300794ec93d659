#pragma once
// Ring knobs: an effect knob whose ring shows the modulation that reaches its
// parameter, takes a source chip dropped on it, adds, removes or scales a
// route through its ring, and lists its routes in a tooltip.
//
// The effect panels hand every modulatable knob to the editor's knob
// factory, which is this view lifted into the editor's messages:
//   RingContext ring{gui.mod_edit, params.fx, params.mod_matrix.slots, now};
//   auto factory = [&](FxTarget t, widgets::Knob k) { return mod_ring_view(ring, t, std::move(k)).map(to_gui); };
// The knob's own edits arrive as the ParamEdit of a ModulationMessage, so
// ModulationState::update hands them back for dispatch.
//
// What the ring shows is computed by ring_settings, a pure function of the
// slots and the editing state that the view only hands to the knob.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "palewick/modulation/state.h"
#include "palewick/widgets/knob.h"
#include "toolkit/core/widget.h"

namespace palewick::modulation {

// One route that reaches the knob, as its tooltip lists it.
struct RouteHere {
  std::size_t slot = 0;  // 0 or 1 (shown as "slot 1", "slot 2")
  ModRoute route;
};

// Everything a ring knob shows and offers, from the routes and the editing state.
struct RingSettings {
  std::vector<RouteHere> routes;                 // every route to this knob, in slot order
  std::optional<widgets::ModArc> arc;            // the swept range and the ring colours
  std::optional<float> live_value;               // normalized, with the live modulation
  const framework::Param* route_amount = nullptr;  // no source picked: the first route's amount
  std::optional<widgets::RingAssign> assign;     // a source picked: what a press makes of it
  std::optional<Color> ring_colour;              // the dashed outline of a knob that can take a source
  bool highlight = false;                        // the solid outline
  bool show_tooltip = false;
  std::string tooltip_text;                      // "Drag the ring: Mod wheel amount"
};

// The settings of the knob of `target`; all empty for kNoTarget. The swept
// range starts from the parameter's stored value, the live value from the one
// the audio thread sees.
RingSettings ring_settings(const RingContext& context, FxTarget target);

// The knob of `target` as a ring knob, or the knob alone when modulation
// cannot reach it. The knob keeps its place in the tree whatever the ring
// shows, so a gesture survives a rebuild.
toolkit::Element<ModulationMessage> mod_ring_view(const RingContext& context, FxTarget target, widgets::Knob knob);

// The tooltip's list: one row per route ("MW  Mod wheel → Filter Cutoff  +0.50  slot 1"), then the hint.
toolkit::Element<ModulationMessage> route_tooltip(const RingSettings& settings);

}  // namespace palewick::modulation
