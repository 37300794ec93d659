// The chorus display at typical and extreme settings, each at two instants.

#include "palewick/widgets/chorus_view.h"
#include "tools/gallery/frozen_clock.h"
#include "tools/gallery/gallery.h"

namespace tolvanel::gallery {
namespace {

using palewick::widgets::ChorusView;

const toolkit::Size kPanel{452, 360};  // the display's size on the effect panel
const toolkit::Size kSmall{260, 150};

// Only these four fields are set here; triangle, drift, tone_hz, phase and spread keep
// ChorusView's defaults unless a shot sets them.
ChorusView view(std::uint8_t voices, float rate_hz, float depth_ms, float delay_ms) {
  ChorusView v;
  v.voices = voices;
  v.rate_hz = rate_hz;
  v.depth_ms = depth_ms;
  v.delay_ms = delay_ms;
  return v;
}

}  // namespace

std::vector<Shot> chorus_view_shots() {
  std::vector<Shot> shots;
  const ChorusView typical = view(2, 0.8f, 4, 12);
  // The last argument is the clock instant in seconds: 0.4 and 1.0 lie the 0.6 s apart that the
  // next caption names, as 0.3 and 0.5 do below.
  shots.push_back(shoot_at("2 voices, 0.8 Hz, 4 ms around 12 ms", typical, kPanel, 0.4));
  shots.push_back(shoot_at("the same 0.6 s later", typical, kPanel, 1.0));

  ChorusView lush = view(4, 2.5f, 15, 25);
  lush.triangle = true;
  lush.drift = 1;
  lush.tone_hz = 2500;
  lush.phase = 0.125f;
  shots.push_back(shoot_at("4 voices, triangle, 15 ms deep, drift, tone 2.5 kHz", lush, kPanel, 0.3));
  shots.push_back(shoot_at("the same 0.2 s later", lush, kPanel, 0.5));

  ChorusView narrow = view(3, 6, 10, 4);
  narrow.spread = 0.3f;
  narrow.drift = 0.5f;
  shots.push_back(shoot_at("3 voices, depth past the delay, spread 0.3", narrow, kSmall, 2.0));
  shots.push_back(shoot_at("1 voice at 1 ms: down to 1 sample", view(0, 1, 5, 1), kSmall, 2.0));
  // A 40 × 30 shot, as the other displays' tiny cases are.
  shots.push_back(shoot_at("tiny", view(4, 1, 5, 12), {40, 30}, 1.0));
  return shots;
}

}  // namespace tolvanel::gallery
