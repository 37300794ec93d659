#include "fernhook/effects/filter.h"

#include "fernhook/effects/numeric.h"

namespace fernhook::effects {

FilterMode filter_mode_of(std::uint8_t byte) {
  return byte <= std::uint8_t(FilterMode::Notch) ? FilterMode(byte) : FilterMode::Lowpass;
}

FilterFx::FilterFx(float sample_rate) : sample_rate_(running_rate(sample_rate)) {}

void FilterFx::reset() {
  left_.clear_state();
  right_ = left_;
  linked_ = true;
}

Stereo FilterFx::process(Stereo in, const FxSettings& s) {
  if (linked_ && !same_bits(in.left, in.right)) {
    // The channels part: the right one takes up from where both stand.
    right_ = left_;
    linked_ = false;
  }
  const FilterMode mode = filter_mode_of(s.filter_mode);
  const float mix = finite_or(s.filter_mix, 0.0f);
  left_.mode = mode;
  const float yl = left_.update(in.left, s.filter_cutoff, s.filter_res, sample_rate_);
  // A silent input lets the integrators decay into the denormal range.
  left_.flush_tiny();
  const float out_left = in.left + mix * (yl - in.left);
  if (linked_) return {out_left, out_left};
  right_.mode = mode;
  const float yr = right_.update(in.right, s.filter_cutoff, s.filter_res, sample_rate_);
  right_.flush_tiny();
  return {out_left, in.right + mix * (yr - in.right)};
}

}  // namespace fernhook::effects
