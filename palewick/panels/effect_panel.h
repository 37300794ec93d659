#pragma once
// The panel of one effect: its live display and XY pad block side by side
// over a row of its controls (knobs, selectors, "Model" lists and tempo-synced
// rate knobs with their "Sync" buttons). The effects chain strip shows the
// selected effect's panel in its card:
//
//   PanelContext ctx{accent, knob_factory, lookup, rotor_turns};
//   Element<ModulationMessage> panel = effect_panel(rack.selected, params.fx, ctx);
//
// Everything the panel emits is a ModulationMessage: the modulatable knobs
// come from the knob factory (the ring view), whose messages already are;
// every other control's ParamEdit travels as its first alternative. The
// editor maps the panel once.
//
// A panel is a view: it reads the parameters and the modulation lookup at
// every build and keeps nothing. The derived values it shows (a modulated
// knob's value, a synced rate at the panels' fixed 120 beats per minute) are
// the named functions below.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "fernhook/effects/kinds.h"
#include "fernhook/params/fx.h"
#include "palewick/modulation/state.h"
#include "palewick/panels/xy_pad.h"
#include "palewick/param_edit.h"
#include "palewick/widgets/animation.h"
#include "palewick/widgets/knob.h"
#include "palewick/widgets/rotary_view.h"
#include "toolkit/core/view_key.h"
#include "toolkit/core/widget.h"

namespace palewick::panels {

using fernhook::effects::EffectKind;
using fernhook::effects::FxTarget;
using PanelMessage = modulation::ModulationMessage;

// The horn and drum rotor positions in turns, when the audio side published them.
struct LiveRotorTurns {
  bool known = false;
  float horn = 0, drum = 0;
};

// Turns a knob with a modulation target into a ring knob.
using KnobFactory = std::function<toolkit::Element<PanelMessage>(FxTarget, widgets::Knob)>;

struct PanelContext {
  Color accent = ACCENT;
  KnobFactory knob_factory;  // none: every knob is placed plainly
  ModLookup lookup;          // none: nothing is modulated
  LiveRotorTurns rotor;
  // The clock the animated displays (Chorus, Flanger) read: the monotonic
  // clock unless set (a test stops time with one).
  widgets::DisplayClock display_clock = nullptr;
  // The rotor positions the audio thread publishes, read by the Rotary
  // display at every draw (instead of `rotor`) when set.
  const widgets::PublishedRotorTurns* live_rotors = nullptr;
  // The key of everything the panel shows but its live display, when the
  // panel is memoised: the display, the pad and the controls are then each
  // memoised apart under it, so that a display that moves at every frame is
  // drawn again alone.
  std::optional<toolkit::ViewKey> key;
};

// The tempo the panels show synced values at, whatever the host's.
inline constexpr float kPanelTempo = 120.0f;

// ---- Derived values ----------------------------------------------------------------

// The plain value a modulatable knob shows: the lookup's normalized value as a
// plain one (snapped to the parameter's step), else the current plain value.
float shown_value(const framework::FloatParam& param, std::optional<float> modulated);
float shown_value(const PanelContext& context, const framework::FloatParam& param, FxTarget target);
// The division a Sync choice holds: 1..12, or 0 (free rate) for anything else.
std::uint8_t sync_division(const framework::Param& sync);
// The LFO rate the Chorus and Flanger displays animate at: the division's
// rate at 120 BPM while synced, else the shown rate.
float display_rate_hz(std::uint8_t division, float shown_rate_hz);
// A choice index that must be one of 0..count - 1; others read 0.
std::uint8_t choice_or_first(const framework::Param& choice, std::uint8_t count);

// ---- Building blocks -----------------------------------------------------------------

toolkit::Element<PanelMessage> lift(toolkit::Element<ParamEdit> element);

// A selector or list with 10 px above and below it, no sides.
toolkit::Element<PanelMessage> panel_card(toolkit::Element<ParamEdit> element);

// The "Sync" button of a rate: one step to free rate while on, to "1/4" while off.
toolkit::Element<ParamEdit> sync_toggle(const framework::Param& sync);
// The edit a press on the Sync button sends.
ParamEdit sync_toggle_edit(const framework::Param& sync);

// A rate (or time) knob and its Sync button: while synced the knob steps
// through the divisions, without a modulation ring; else it is the value's
// ring knob.
toolkit::Element<PanelMessage> synced_rate_knob(const PanelContext& context, const framework::FloatParam& value,
                                                const framework::Param& sync, std::string label, FxTarget target);

// A pick list of choice indices of a parameter, shown by `label` (the
// parameter's own texts when none). A selected index among no option (a
// destination "Off" where it is not offered) still shows.
using ChoiceLabel = std::function<std::string(std::uint8_t)>;
toolkit::Element<ParamEdit> styled_pick_list(std::vector<std::uint8_t> options, std::uint8_t selected, Color accent,
                                             const framework::Param& choice, float width, ChoiceLabel label = {});

// ---- The panel -------------------------------------------------------------------------

// The display of an effect with the values it draws.
toolkit::Element<ParamEdit> effect_display(EffectKind kind, const fernhook::params::FxParams& fx,
                                           const PanelContext& context);
// The controls of an effect, left to right.
std::vector<toolkit::Element<PanelMessage>> effect_controls(EffectKind kind, const fernhook::params::FxParams& fx,
                                                            const PanelContext& context);
toolkit::Element<PanelMessage> effect_panel(EffectKind kind, const fernhook::params::FxParams& fx,
                                            const PanelContext& context);

inline constexpr float kPanelKnobDiameter = 44;

}  // namespace palewick::panels
