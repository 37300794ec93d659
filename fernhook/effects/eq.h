#pragma once
// The EQ effect: five second-order bands per channel (low cut, low shelf, mid
// peak, high shelf, high cut), each faded in and out over 10 ms as it is
// switched, and a dry/wet mix. Coefficients are redesigned only when a band's
// values change.

#include <array>
#include <cstddef>

#include "fernhook/effects/biquad.h"
#include "fernhook/effects/kinds.h"
#include "fernhook/effects/settings.h"

namespace fernhook::effects {

struct EqSlot {
  EqBand band;  // kind None: the slot is empty
  Biquad left;
  Biquad right;
  double weight = 0.0;  // fade weight of the band's wet signal
  bool fading_out = false;
};

class EqFx {
 public:
  explicit EqFx(float sample_rate);

  // Empties every slot; the next sample designs each switched-on band afresh
  // and fades it in from silence.
  void reset();

  Stereo process(Stereo in, const FxSettings& s);

  // n samples (1..kMaxRun) with one settings record, answering the bits of n
  // calls of process(): the settings are checked once, and the bands run one
  // after another over the whole run.
  void process_block(const float* in_left, const float* in_right, float* out_left, float* out_right, std::size_t n,
                     const FxSettings& s);

  const std::array<EqSlot, 5>& slots() const { return slots_; }

 private:
  // Brings the bands up to the settings when their values have changed.
  void follow(const FxSettings& s);
  void update_bands(const EqValues& v);
  // The channels part: each right-hand biquad takes up from where both stand.
  void part();
  // Moves a present slot's fade weight on by one sample; false when a fade-out
  // has reached 0 and emptied the slot.
  bool advance_weight(EqSlot& slot) const;
  // The present bands over n samples of the left-hand signal l, and of the
  // right-hand signal r unless it is null (the channels linked).
  void run_bands(double* l, double* r, std::size_t n);
  // One present slot's band over n samples, as run_bands.
  void run_band(EqSlot& slot, double* l, double* r, std::size_t n) const;

  bool cache_valid_ = false;
  EqValues cached_;
  std::array<EqSlot, 5> slots_{};
  // Both channels have been fed the same bits since the last reset: only the
  // left-hand biquads are stepped, and the right-hand ones take their states
  // when the inputs first differ.
  bool linked_ = true;
  double fade_step_;
  float sample_rate_;
};

}  // namespace fernhook::effects
