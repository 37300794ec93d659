/*
 * Tunes lanes of the three-lane band-pass bank, tests and clears its states, and evaluates the
 * analogue magnitude curves. tune copies each lane's gains from its cached SvfFilter into the
 * aligned arrays that step_band loads as one vector, and both magnitude functions share the ratio
 * and denominator helpers.
 */
#include "src/engine/tpt_svf.h"

#include <cmath>
#include <limits>

namespace tolvanel::engine {

// f must be below kFilters; tuning through the lane's own SvfFilter gives gains that match what
// that filter would step with.
void SvfBank3::tune(std::size_t f, float cutoff, float rate, float k) {
  fernhook::effects::SvfFilter& t = tunings_[f];
  t.tune(cutoff, rate, k);
  a1_[f] = t.a1;
  a2_[f] = t.a2;
  a3_[f] = t.a3;
}

bool SvfBank3::at_rest() const {
  using fernhook::Float4;
  const auto moving =
      (fernhook::load_aligned<Float4>(s1_.data()) != 0.0f) | (fernhook::load_aligned<Float4>(s2_.data()) != 0.0f);
  return fernhook::sign_bits(moving) == 0;
}

void SvfBank3::clear_state() {
  s1_ = {};
  s2_ = {};
}
namespace {

double svf_denominator(double t, double k) { return std::sqrt((1.0 - t * t) * (1.0 - t * t) + k * k * t * t); }
double corner_ratio(double hz, double fc) {
  return fc > 0.0 ? hz / fc : std::numeric_limits<double>::quiet_NaN();
}

}  // namespace

double svf_band_magnitude(double hz, double fc, double k) {
  const double t = corner_ratio(hz, fc);
  return t / svf_denominator(t, k);
}

double svf_high_magnitude(double hz, double fc, double k) {
  const double t = corner_ratio(hz, fc);
  return t * t / svf_denominator(t, k);
}

}  // namespace tolvanel::engine
