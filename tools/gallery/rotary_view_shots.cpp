// The rotary display at typical and extreme microphone settings, the rotors
// at two instants, a microphone hovered and dragged, and without parameters.

#include "fernhook/params/fx.h"
#include "palewick/widgets/rotary_view.h"
#include "tools/gallery/gallery.h"

namespace tolvanel::gallery {
namespace {

using palewick::ParamEdit;
using palewick::widgets::RotaryView;
using tolvanel::test::move;
using tolvanel::test::press;

const toolkit::Size kPanel{452, 360};  // the display's size on the effect panel
// Area for the extreme cases after the three panel-sized shots.
const toolkit::Size kSmall{260, 150};

// One parameter set shared by every editable view; add sets its distance and spread to the view's
// values before each shot.
fernhook::params::RotaryParams& params() {
  static fernhook::params::RotaryParams p{fernhook::effects::kInitFxSettings};
  return p;
}

// Without phases the rotors are drawn stopped; with editable false the view gets no parameters and
// cannot be dragged.
RotaryView view(float distance, float spread_deg, std::optional<std::array<float, 2>> phases = {},
                bool editable = true) {
  RotaryView v(editable ? &params().dist : nullptr, editable ? &params().spread : nullptr);
  v.distance = distance;
  v.spread_deg = spread_deg;
  v.rotor_phases = phases;
  return v;
}

// The events that put the cursor on microphone `mic` (and press it).
std::vector<toolkit::Event> on_mic(toolkit::Size area, const RotaryView& v, std::size_t mic, bool pressed) {
  // Rebuilds the layout the view computes from the same area, distance and spread, so the chosen
  // microphone's point matches where the view draws it.
  const auto layout = palewick::widgets::rotary_layout({0, 0, area.width, area.height}, v.distance, v.spread_deg);
  const toolkit::Point p = palewick::widgets::rotary_microphones(layout, v.distance, v.spread_deg)[mic];
  std::vector<toolkit::Event> events{move(p.x, p.y)};
  if (pressed) events.push_back(press());
  return events;
}

}  // namespace

std::vector<Shot> rotary_view_shots() {
  std::vector<Shot> shots;
  const auto add = [&](std::string caption, RotaryView v, toolkit::Size area, std::vector<toolkit::Event> events = {}) {
    // Keeps the parameters in step with the view's fields, so a drag edits from the value that is
    // drawn.
    params().dist.set_plain_value(v.distance);
    params().spread.set_plain_value(v.spread_deg);
    shots.push_back(shoot<ParamEdit>(std::move(caption), std::move(v), area, events));
  };
  add("0.9 m, 120 degrees, rotors turning", view(0.9f, 120, {{0.1f, 0.8f}}), kPanel);
  // Same settings with other rotor phases, standing for a later instant.
  add("a moment later", view(0.9f, 120, {{0.35f, 0.72f}}), kPanel);
  const RotaryView hovered = view(1.4f, 60, {{0.6f, 0.3f}});
  add("1.4 m, 60 degrees, first microphone hovered", hovered, kPanel, on_mic(kPanel, hovered, 0, false));
  // A spread of 0 degrees puts both microphones on one point.
  const RotaryView dragged = view(0.4f, 0);
  add("0.4 m, 0 degrees: one point, dragged", dragged, kSmall, on_mic(kSmall, dragged, 0, true));
  add("2 m, 180 degrees, rotors stopped", view(2, 180), kSmall);
  add("without parameters", view(0.9f, 90, {{0.25f, 0.5f}}, false), kSmall);
  add("tiny", view(0.9f, 120, {{0.1f, 0.8f}}), {40, 30});
  return shots;
}

}  // namespace tolvanel::gallery
