// The header's oscilloscope: silent, a chord, clipping, and wider than its samples.

#include <cmath>

#include "palewick/widgets/scope.h"
#include "tools/gallery/gallery.h"

namespace tolvanel::gallery {
namespace {

// A new buffer filled with signal(0) through signal(4095), in that order.
std::shared_ptr<fernhook::OscBuffer> ring_of(float (*signal)(int)) {
  auto ring = std::make_shared<fernhook::OscBuffer>();
  for (int i = 0; i < 4096; ++i) ring->push(signal(i));
  return ring;
}

}  // namespace

std::vector<Shot> scope_shots() {
  using Scope = palewick::widgets::ScopeView<palewick::ParamEdit>;
  // 32 high to match the 32 px high area of every shot.
  const auto scope = [](std::shared_ptr<fernhook::OscBuffer> ring, float width) {
    return Scope(std::move(ring)).width(toolkit::px(width)).height(toolkit::px(32));
  };
  const auto chord = [](int i) {
    // Three sines at frequency ratios 1, 1.26 and 1.5; the amplitudes add up to 0.9, so the sum
    // never passes plus or minus 0.9.
    const float t = float(i) * 0.0288f;
    return 0.4f * std::sin(t) + 0.3f * std::sin(1.26f * t) + 0.2f * std::sin(1.5f * t);
  };
  // Amplitude 3, well past full scale, to show clipping.
  const auto clipping = [](int i) { return 3.0f * std::sin(float(i) * 0.05f); };
  std::vector<Shot> shots;
  // No buffer at all, which is the silent case.
  shots.push_back(shoot<palewick::ParamEdit>("silent", scope(nullptr, 112), {112, 32}));
  shots.push_back(shoot<palewick::ParamEdit>("a chord", scope(ring_of(chord), 112), {112, 32}));
  shots.push_back(shoot<palewick::ParamEdit>("clipping at +-3", scope(ring_of(clipping), 112), {112, 32}));
  // The same 4096 chord samples spread over 400 px instead of 112.
  shots.push_back(shoot<palewick::ParamEdit>("a chord, wide", scope(ring_of(chord), 400), {400, 32}));
  return shots;
}

}  // namespace tolvanel::gallery
