// Ring knobs as the effect panels show them, hovered so that the route list
// opens above them; and while a source chip is picked or dragged over them.

#include "fernhook/params/fx.h"
#include "palewick/modulation/ring_view.h"
#include "tools/gallery/gallery.h"
#include "toolkit/widgets/container.h"

namespace tolvanel::gallery {
namespace {

using palewick::modulation::ModulationMessage;
using palewick::modulation::ModulationState;
using palewick::modulation::RingContext;
using Mm = ModulationMessage;

constexpr toolkit::Size kArea{300, 150};
constexpr palewick::modulation::FxTarget kDepth = 7;  // Chorus Depth
constexpr std::uint8_t kDepthCode = 10;

// The knob at the bottom of the area, hovered, with its tooltip drawn over it.
Shot ring_shot(std::string caption, const RingContext& ring) {
  toolkit::Container<Mm> place{palewick::modulation::mod_ring_view(
      ring, kDepth, palewick::widgets::Knob(ring.fx.chorus.depth).label("Depth"))};
  place.width(toolkit::px(kArea.width)).height(toolkit::px(kArea.height)).align_x(toolkit::Alignment::Center)
      .align_y(toolkit::Alignment::End);
  test::LeafHarness<Mm> h(std::move(place), {0, 0, kArea.width, kArea.height});
  h.send(test::move(kArea.width / 2, kArea.height - 50));
  Shot shot{std::move(caption), h.bounds(), h.draw()};
  if (auto overlay = h.widget().overlay(h.tree, h.node, {0, 0})) {
    const toolkit::Node node = overlay->layout(toolkit::testing::fonts(), kArea);
    toolkit::render::Renderer r(shot.list, &toolkit::testing::fonts());
    overlay->draw(r, toolkit::DrawStyle{palewick::TEXT}, node, h.cursor);
  }
  return shot;
}

}  // namespace

std::vector<Shot> ring_knob_shots() {
  fernhook::params::FxParams fx{fernhook::effects::FxSettings{}, fernhook::effects::kDefaultFxOrder};
  fernhook::params::ModMatrixParams matrix;
  auto& [one, two] = matrix.slots;
  fx.chorus.depth.set_normalized_value(0.4f);
  one.src.set_plain_value(2);  // LFO 1
  one.dst.set_plain_value(kDepthCode);
  one.amt.set_plain_value(0.3f);
  two.dst.set_plain_value(0);
  ModulationState state;
  const toolkit::Instant now = palewick::modulation::Clock::now();
  const RingContext ring{state, fx, matrix.slots, now};

  std::vector<Shot> shots;
  shots.push_back(ring_shot("one route", ring));
  two.src.set_plain_value(6);  // Mod wheel
  two.dst.set_plain_value(kDepthCode);
  two.amt.set_plain_value(-0.25f);
  shots.push_back(ring_shot("two routes", ring));
  two.dst.set_plain_value(0);
  state.selected_source = 6;
  shots.push_back(ring_shot("source picked", ring));
  state.selected_source = palewick::modulation::kNone;
  state.drag_source = 11;  // Pedal
  state.drop_target = kDepthCode;
  shots.push_back(ring_shot("chip dragged over it", ring));
  return shots;
}

}  // namespace tolvanel::gallery
