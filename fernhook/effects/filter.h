#pragma once
// The Filter effect: one resonant state-variable filter per channel in one of
// four modes (lowpass, highpass, bandpass, notch), mixed with the dry signal.

#include <cstddef>

#include "fernhook/effects/kinds.h"
#include "fernhook/effects/settings.h"
#include "fernhook/effects/svf_filter.h"

namespace fernhook::effects {

class FilterFx {
 public:
  explicit FilterFx(float sample_rate);

  // Both channels back to silence; the cached coefficient and mode stay.
  void reset();

  Stereo process(Stereo in, const FxSettings& s);

  // n samples (1..kMaxRun) with one settings record, answering the bits of n
  // calls of process(): the settings are read and the filters tuned once.
  void process_block(const float* in_left, const float* in_right, float* out_left, float* out_right, std::size_t n,
                     const FxSettings& s);

  const SvfFilter& left() const { return left_; }

 private:
  // The block step in mode M, with the run's Mix, held cutoff and damping.
  template <FilterMode M>
  void run(const float* in_left, const float* in_right, float* out_left, float* out_right, std::size_t n, float mix,
           float cutoff, float k);

  SvfFilter left_;
  SvfFilter right_;
  // Both channels have been fed the same bits since the last reset: right_
  // is not stepped, and takes left_'s state when the inputs first differ.
  bool linked_ = true;
  float sample_rate_;
};

// The record's mode byte; a byte past the list reads as the default, lowpass.
FilterMode filter_mode_of(std::uint8_t byte);

}  // namespace fernhook::effects
