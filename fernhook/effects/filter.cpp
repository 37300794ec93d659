#include "fernhook/effects/filter.h"

#include "fernhook/effects/numeric.h"

namespace fernhook::effects {

FilterMode filter_mode_of(std::uint8_t byte) {
  return byte <= std::uint8_t(FilterMode::Notch) ? FilterMode(byte) : FilterMode::Lowpass;
}

FilterFx::FilterFx(float sample_rate) : sample_rate_(running_rate(sample_rate)) {}

void FilterFx::reset() {
  left_.clear_state();
  right_.clear_state();
}

Stereo FilterFx::process(Stereo in, const FxSettings& s) {
  const FilterMode mode = filter_mode_of(s.filter_mode);
  left_.mode = mode;
  right_.mode = mode;
  const float yl = left_.update(in.left, s.filter_cutoff, s.filter_res, sample_rate_);
  const float yr = right_.update(in.right, s.filter_cutoff, s.filter_res, sample_rate_);
  // A silent input lets the integrators decay into the denormal range.
  left_.flush_tiny();
  right_.flush_tiny();
  const float mix = finite_or(s.filter_mix, 0.0f);
  return {in.left + mix * (yl - in.left), in.right + mix * (yr - in.right)};
}

}  // namespace fernhook::effects
