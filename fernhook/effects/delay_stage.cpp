#include "fernhook/effects/delay_stage.h"

#include <cmath>

#include "fernhook/effects/numeric.h"

namespace fernhook::effects {

std::size_t scaled_delay(float reference, float reference_rate, float rate) {
  const float n = std::round(reference * rate / reference_rate);
  const std::size_t k = saturating_size(double(n));
  return k < 3 ? 2 : k;
}

std::size_t reverb_ring_length(std::size_t delay, std::size_t extra) {
  return saturating_add(saturating_add(delay, extra), 4);
}

namespace {

std::size_t plate_delay(float reference, float rate) { return scaled_delay(reference, kPlateReferenceRate, rate); }

}  // namespace

DelayStage::DelayStage(const std::array<float, 4>& lengths, std::size_t extra, float rate)
    : line0(reverb_ring_length(plate_delay(lengths[0], rate), extra)),
      line0_delay(plate_delay(lengths[0], rate)),
      line1(reverb_ring_length(plate_delay(lengths[1], rate))),
      line2(reverb_ring_length(plate_delay(lengths[2], rate))),
      line2_delay(plate_delay(lengths[2], rate)),
      line3(reverb_ring_length(plate_delay(lengths[3], rate))),
      line1_delay(plate_delay(lengths[1], rate)),
      line3_delay(plate_delay(lengths[3], rate)) {}

float DelayStage::tick(float x, float modulation, const LoopGains& g) {
  // The modulated allpass. Read before the write, a cubic read at d - 1 + u
  // lies d + u samples behind the value written in this step.
  const float a = line0.read_cubic(float(line0_delay) - 1.0f + modulation);
  const float p = x + line0_coef * a;
  const float w0 = normal_or_zero(p);
  line0.write(w0);

  const float r1 = line1.read(line1_delay);
  const float w1 = normal_or_zero(a - line0_coef * p);
  line1.write(w1);

  // High frequencies lose energy on every pass; `blend` keeps part of the
  // loop undamped.
  damping_state = normal_or_zero((1.0f - g.damping) * r1 + g.damping * damping_state);

  const float r2 = line2.read(line2_delay);
  const float p2 = r2 * line2_coef + g.gain * (g.blend * r1 + (1.0f - g.blend) * damping_state);
  const float w2 = normal_or_zero(p2);
  line2.write(w2);

  const float r3 = line3.read(line3_delay);
  const float w3 = normal_or_zero(r2 - line2_coef * p2);
  line3.write(w3);
  output = r3;
  return std::fabs(w0) + std::fabs(w1) + std::fabs(w2) + std::fabs(w3) + std::fabs(damping_state) + std::fabs(r3);
}

void DelayStage::clear() {
  line0.clear();
  line1.clear();
  line2.clear();
  line3.clear();
  damping_state = 0.0f;
  output = 0.0f;
}

}  // namespace fernhook::effects
