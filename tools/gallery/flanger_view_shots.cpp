// The flanger display at typical and extreme settings, each at two instants.

#include "palewick/widgets/flanger_view.h"
#include "tools/gallery/frozen_clock.h"
#include "tools/gallery/gallery.h"

namespace tolvanel::gallery {
namespace {

using palewick::widgets::FlangerView;

// Area for the two panel-sized pairs (typical at two instants, then jet and damped) before the
// smaller extreme cases.
const toolkit::Size kPanel{452, 360};  // the display's size on the effect panel
const toolkit::Size kSmall{260, 150};

// Sets only the four settings every shot varies; triangle, rate_hz and damp_hz stay at the view's
// defaults unless the caller sets them afterwards, as the jet case does.
FlangerView view(float depth_ms, float delay_ms, float feedback, float mix) {
  FlangerView v;
  v.depth_ms = depth_ms;
  v.delay_ms = delay_ms;
  v.feedback = feedback;
  v.mix = mix;
  return v;
}

}  // namespace

std::vector<Shot> flanger_view_shots() {
  std::vector<Shot> shots;
  // The same view shot at 0.4 s and then 1.6 s after its first frame, so the pair shows how far
  // the sweep moves in 1.2 s.
  const FlangerView typical = view(2, 3, 0.5f, 0.5f);
  shots.push_back(shoot_at("2 ms around 3 ms, feedback 0.5, mix 0.5", typical, kPanel, 0.4));
  shots.push_back(shoot_at("the same 1.2 s later", typical, kPanel, 1.6));

  FlangerView jet = view(7, 8, 0.95f, 1);
  jet.triangle = true;
  jet.rate_hz = 0.15f;
  shots.push_back(shoot_at("jet: 7 ms deep, feedback +0.95, mix 1, triangle", jet, kPanel, 1.0));
  // A copy of jet, so triangle and rate_hz carry over and only the feedback sign and the damping
  // differ between the two shots.
  FlangerView damped = jet;
  damped.feedback = -0.95f;
  damped.damp_hz = 2000;
  shots.push_back(shoot_at("feedback -0.95 damped at 2 kHz", damped, kPanel, 1.0));

  // A 7 ms depth around a 1 ms delay would sweep below zero; this shot shows how the view handles
  // that.
  shots.push_back(shoot_at("depth past the delay: held at 1 sample", view(7, 1, 0.7f, 0.7f), kSmall, 0.9));
  shots.push_back(shoot_at("mix 0", view(2, 3, 0.5f, 0), kSmall, 0.4));
  shots.push_back(shoot_at("tiny", typical, {40, 30}, 0.4));
  return shots;
}

}  // namespace tolvanel::gallery
