#pragma once
// The Flanger effect: one short modulated delay per channel (30 ms lines), the
// right channel's LFO offset by a phase, feedback through an optional one-pole
// damping filter, and a dry/wet mix.

#include <array>

#include "fernhook/effects/delay_line.h"
#include "fernhook/effects/kinds.h"
#include "fernhook/effects/one_pole.h"
#include "fernhook/effects/settings.h"

namespace fernhook::effects {

class FlangerFx {
 public:
  explicit FlangerFx(float sample_rate);

  // Silent lines, LFO at 0, damping back to off; the coefficient stays.
  void reset();

  Stereo process(Stereo in, const FxSettings& s);

  double lfo_phase() const { return lfo_phase_; }

 private:
  DelayLine left_line_;
  DelayLine right_line_;
  double lfo_phase_ = 0.0;
  StereoOnePole damp_;
  float sample_rate_;
};

}  // namespace fernhook::effects
