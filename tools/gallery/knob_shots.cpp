// The knob in its states on the effects' own parameters: idle, hovered,
// pressed, dragged, disabled, at the ends and the middle of its range,
// bipolar, as a tempo-sync division and as a rack row's small Mix; then the
// modulation ring with one and two sources, hovered, dragged, while a source
// is picked, and highlighted.

#include "fernhook/params/fx.h"
#include "palewick/modulation/sources.h"
#include "palewick/widgets/knob.h"
#include "tools/gallery/gallery.h"

namespace tolvanel::gallery {
namespace {

using palewick::ParamEdit;
using palewick::widgets::Knob;
using palewick::widgets::ModArc;
using palewick::widgets::RingAssign;
using test::modifiers;
using test::move;
using test::press;

// 56 wide, so x 28 in the events below is the knob's horizontal centre.
constexpr toolkit::Size kPanelKnob{56, 77};
// Over the face of a panel knob, and on its ring.
const toolkit::Event kOverFace = move(28, 22);
const toolkit::Event kOnRing = move(28, 6);

// A fresh set of parameters at default settings; knob_shots changes it between shots, which works
// because each add draws its shot immediately.
fernhook::params::FxParams make_fx() { return {fernhook::effects::FxSettings{}, fernhook::effects::kDefaultFxOrder}; }

palewick::Color source_colour(std::uint8_t source) { return palewick::modulation::mod_source_look(source).colour; }

}  // namespace

std::vector<Shot> knob_shots() {
  fernhook::params::FxParams fx = make_fx();
  std::vector<Shot> shots;
  // Each shot is drawn inside add, so it shows the parameter values as they stand at that call.
  const auto add = [&](std::string caption, Knob knob, std::vector<toolkit::Event> events = {},
                       toolkit::Size area = kPanelKnob) {
    shots.push_back(shoot<ParamEdit>(std::move(caption), std::move(knob), area, events));
  };
  fx.chorus.depth.set_normalized_value(0.35f);
  add("idle", Knob(fx.chorus.depth).label("Depth"));
  add("hovered", Knob(fx.chorus.depth).label("Depth"), {kOverFace});
  add("pressed", Knob(fx.chorus.depth).label("Depth"), {kOverFace, press()});
  // Starts from y 22 and ends 32 px higher, above the top of the area.
  add("dragged up", Knob(fx.chorus.depth).label("Depth"), {kOverFace, press(), move(28, -10)});
  // Holds the modifier before pressing, and drags 62 px instead of 32, for comparison with the
  // plain drag.
  add("fine drag", Knob(fx.chorus.depth).label("Depth"), {kOverFace, modifiers(true), press(), move(28, -40)});
  add("disabled", Knob(fx.chorus.depth).label("Depth").disabled());
  // Three shots of the same size knob at the bottom, middle and top of its range.
  for (const float v : {0.0f, 0.5f, 1.0f}) {
    fx.reverb.size.set_normalized_value(v);
    // The caption follows the loop value: 0.5 gives "at 0.5", 0 gives "at 0" and 1 gives "at 1".
    add(v == 0.5f ? "at 0.5" : v == 0 ? "at 0" : "at 1", Knob(fx.reverb.size).label("Size"));
  }
  // 0.3 puts the bipolar knob below its centre; the next shot sets 0.5, exactly at the centre.
  fx.flanger.fb.set_normalized_value(0.3f);
  add("bipolar", Knob(fx.flanger.fb).label("Feedback").bipolar());
  fx.flanger.fb.set_normalized_value(0.5f);
  add("bipolar, centre", Knob(fx.flanger.fb).label("Feedback").bipolar());
  // Set by plain value rather than normalized, since this parameter is shown as a division.
  fx.chorus.sync.set_plain_value(6);
  add("division", Knob(fx.chorus.sync).label("Rate"), {kOverFace});
  fx.filter.res.set_normalized_value(1.0f);
  add("longest label", Knob(fx.filter.res).label("Resonance"));
  fx.dist.xover.set_normalized_value(1.0f);
  add("longest value", Knob(fx.dist.xover).label("Crossover"));
  fx.delay.mix.set_normalized_value(0.4f);
  // The small rack knob gets an area exactly its 24 px diameter.
  add("rack Mix", Knob(fx.delay.mix).diameter(24), {}, {24, 24});
  add("rack Mix, off", Knob(fx.delay.mix).diameter(24).disabled(), {}, {24, 24});
  return shots;
}

std::vector<Shot> knob_ring_shots() {
  fernhook::params::FxParams fx = make_fx();
  fernhook::params::ModSlotParams slot(1, fernhook::params::ModSource::ModWheel, 10, 0.4f);
  fx.chorus.depth.set_normalized_value(0.45f);
  // Colours of the looks for sources 6 and 2, the second colour being used only by the two-source
  // ring.
  const palewick::Color wheel = source_colour(6), lfo = source_colour(2);
  const auto ring = [&](std::vector<palewick::Color> colours) {
    // The arc starts at 0.45, the depth set above, and runs to 0.85, with the marker at 0.7
    // between them.
    return Knob(fx.chorus.depth).label("Depth").mod_arc(ModArc{std::move(colours), 0.45f, 0.85f}).mod_marker(0.7f);
  };
  // A ring whose amount is tied to slot.amt, so dragging the ring edits that slot's amount.
  const auto routed = [&] { return ring({wheel}).route_amount(&slot.amt); };
  const auto picked = [&] {
    // The assignment holds a reference to the slot's destination at 0.0 and a pointer to its
    // amount.
    RingAssign assign{{}, {{palewick::ParamRef::of(slot.dst), 0.0f}}, &slot.amt};
    return ring({wheel}).assign(std::move(assign)).outline(wheel);
  };

  std::vector<Shot> shots;
  const auto add = [&](std::string caption, Knob knob, std::vector<toolkit::Event> events = {}) {
    shots.push_back(shoot<ParamEdit>(std::move(caption), std::move(knob), kPanelKnob, events));
  };
  add("one source", routed());
  add("two sources", ring({wheel, lfo}).route_amount(&slot.amt));
  add("ring hovered", routed(), {kOnRing});
  // From the ring at y 6, 10 px up and past the top of the area.
  add("ring dragged", routed(), {kOnRing, press(), move(28, -4)});
  add("source picked", picked());
  add("picked, hovered", picked(), {kOverFace});
  add("highlighted", routed().emphasized());
  // The arc starts and ends at 0.45, so it has no length, as a route with amount 0.
  add("new route, amount 0", Knob(fx.chorus.depth).label("Depth").mod_arc(ModArc{{wheel}, 0.45f, 0.45f}));
  add("disabled", routed().disabled());
  return shots;
}

}  // namespace tolvanel::gallery
