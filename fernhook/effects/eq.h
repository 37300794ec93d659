#pragma once
// The EQ effect: five second-order bands per channel (low cut, low shelf, mid
// peak, high shelf, high cut), each faded in and out over 10 ms as it is
// switched, and a dry/wet mix. Coefficients are redesigned only when a band's
// values change.

#include <array>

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

  const std::array<EqSlot, 5>& slots() const { return slots_; }

 private:
  void update_bands(const EqValues& v);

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
