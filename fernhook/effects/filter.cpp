#include "fernhook/effects/filter.h"

#include "fernhook/effects/numeric.h"

namespace fernhook::effects {

namespace {

[[gnu::always_inline]] inline float mixed(float dry, float wet, float mix) { return dry + mix * (wet - dry); }

// One sample through a tuned filter, listening to mode M's tap.
template <FilterMode M>
[[gnu::always_inline]] inline float run_tuned(SvfFilter& f, float x, float mix) {
  const float y = svf_mode_tap(f.step_tuned(x), M);
  // A silent input lets the integrators decay into the denormal range.
  f.flush_tiny();
  return mixed(x, y, mix);
}

// Readies a filter for a run in mode M. The sample step tunes only a filter
// that moves, so one at rest that the run feeds nothing but silence is left
// as it stands; any other is tuned at the start, where its first moving
// sample would tune it (until then it rests, and the tuning is not heard).
template <FilterMode M>
void tune_for_run(SvfFilter& f, const float* in, std::size_t n, float cutoff, float k, float rate) {
  f.mode = M;
  if (f.s1 == 0.0f && f.s2 == 0.0f) {
    std::size_t i = 0;
    while (i < n && in[i] == 0.0f) ++i;
    if (i == n) return;
  }
  f.tune(cutoff, rate, k);
}

}  // namespace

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
  const float out_left = mixed(in.left, yl, mix);
  if (linked_) return {out_left, out_left};
  right_.mode = mode;
  const float yr = right_.update(in.right, s.filter_cutoff, s.filter_res, sample_rate_);
  right_.flush_tiny();
  return {out_left, mixed(in.right, yr, mix)};
}

void FilterFx::process_block(const float* in_left, const float* in_right, float* out_left, float* out_right,
                             std::size_t n, const FxSettings& s) {
  const float mix = finite_or(s.filter_mix, 0.0f);
  const float cutoff = svf_held_cutoff(s.filter_cutoff, sample_rate_);
  const float k = svf_damping(s.filter_res);
  switch (filter_mode_of(s.filter_mode)) {
    case FilterMode::Lowpass: return run<FilterMode::Lowpass>(in_left, in_right, out_left, out_right, n, mix, cutoff, k);
    case FilterMode::Highpass:
      return run<FilterMode::Highpass>(in_left, in_right, out_left, out_right, n, mix, cutoff, k);
    case FilterMode::Bandpass:
      return run<FilterMode::Bandpass>(in_left, in_right, out_left, out_right, n, mix, cutoff, k);
    case FilterMode::Notch: return run<FilterMode::Notch>(in_left, in_right, out_left, out_right, n, mix, cutoff, k);
  }
}

template <FilterMode M>
void FilterFx::run(const float* in_left, const float* in_right, float* out_left, float* out_right, std::size_t n,
                   float mix, float cutoff, float k) {
  // While the channels are linked, the samples up to the first pair that
  // differs step the left filter alone; the rest step both. The filters run
  // on copies, so that their states stay in registers.
  std::size_t linked_end = 0;
  if (linked_) {
    while (linked_end < n && same_bits(in_left[linked_end], in_right[linked_end])) ++linked_end;
  }
  SvfFilter left = left_;
  if (linked_end > 0) {
    tune_for_run<M>(left, in_left, linked_end, cutoff, k, sample_rate_);
    for (std::size_t i = 0; i < linked_end; ++i) out_left[i] = out_right[i] = run_tuned<M>(left, in_left[i], mix);
  }
  if (linked_end < n) {
    // The channels part: the right one takes up from where both stand.
    SvfFilter right = linked_ ? left : right_;
    linked_ = false;
    const std::size_t m = n - linked_end;
    tune_for_run<M>(left, in_left + linked_end, m, cutoff, k, sample_rate_);
    tune_for_run<M>(right, in_right + linked_end, m, cutoff, k, sample_rate_);
    for (std::size_t i = linked_end; i < n; ++i) {
      out_left[i] = run_tuned<M>(left, in_left[i], mix);
      out_right[i] = run_tuned<M>(right, in_right[i], mix);
    }
    right_ = right;
  }
  left_ = left;
}

}  // namespace fernhook::effects
