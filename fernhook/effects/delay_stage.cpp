#include "fernhook/effects/delay_stage.h"

#include <array>
#include <cmath>

#include "fernhook/effects/numeric.h"
#include "fernhook/effects/run_lanes.h"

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

// A settled line's cubic reads at `delay` for the sample `ahead` samples into
// a run, before any write of the run, as read_cubic answers then: for one
// sample, or for as many in a row as a Float4 holds (lane j the sample
// ahead + j).
[[gnu::always_inline]] inline float reads_ahead(const DelayLine& line, float delay, std::size_t ahead) {
  return line.read_tap_ahead(line.cubic_tap(delay), ahead);
}

[[gnu::always_inline]] inline Float4 reads_ahead(const DelayLine& line, Float4 delay, std::size_t ahead) {
  return read_cubic_over_time(line, delay, -std::int32_t(ahead));
}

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
  float w0;
  float w1;
  tank_allpass(x, a, line0_coef, w0, w1);
  line0.write(w0);

  const float r1 = line1.read(line1_delay);
  line1.write(w1);
  damping_state = tank_damping(r1, damping_state, g);

  const float r2 = line2.read(line2_delay);
  float w2;
  float w3;
  tank_diffusion(r1, r2, damping_state, line2_coef, g, w2, w3);
  line2.write(w2);

  const float r3 = line3.read(line3_delay);
  line3.write(w3);
  output = r3;
  return std::fabs(w0) + std::fabs(w1) + std::fabs(w2) + std::fabs(w3) + std::fabs(damping_state) + std::fabs(r3);
}

void DelayStage::tick_run(const float* x, const float* modulation, const LoopGains& g, std::size_t n,
                          std::uint32_t* marks) {
  // The reads of the whole run first, all from before its writes: the
  // modulated one four samples at a time (a slow sweep's four nearly always
  // lie in one window of the line), the plain ones in one piece.
  alignas(16) std::array<float, kMaxRun> a;
  over_run<Float4>(n, [&](auto lane, std::size_t i) __attribute__((always_inline)) {
    using T = decltype(lane);
    store(a.data() + i, reads_ahead(line0, float(line0_delay) - 1.0f + load<T>(modulation + i), i));
  });
  alignas(16) std::array<std::array<float, kMaxRun>, 3> scratch;
  const float* r1 = line1.run_reads(line1_delay, n, scratch[0].data());
  const float* r2 = line2.run_reads(line2_delay, n, scratch[1].data());
  const float* r3 = line3.run_reads(line3_delay, n, scratch[2].data());
  // The damping, the one recurrence, sample by sample.
  alignas(16) std::array<float, kMaxRun> states;
  float state = damping_state;
  for (std::size_t i = 0; i < n; ++i) states[i] = state = tank_damping(r1[i], state, g);
  damping_state = state;
  alignas(16) std::array<std::array<float, kMaxRun>, 4> w;
  over_run<Float4>(n, [&](auto lane, std::size_t i) __attribute__((always_inline)) {
    using T = decltype(lane);
    T w0;
    T w1;
    T w2;
    T w3;
    tank_allpass(load<T>(x + i), load<T>(a.data() + i), line0_coef, w0, w1);
    tank_diffusion(load<T>(r1 + i), load<T>(r2 + i), load<T>(states.data() + i), line2_coef, g, w2, w3);
    store(w[0].data() + i, w0);
    store(w[1].data() + i, w1);
    store(w[2].data() + i, w2);
    store(w[3].data() + i, w3);
    for (const T v : {w0, w1, w2, w3, load<T>(states.data() + i), load<T>(r3 + i)}) mark_run(marks + i, v);
  });
  output = r3[n - 1];
  line0.write_run(w[0].data(), n);
  line1.write_run(w[1].data(), n);
  line2.write_run(w[2].data(), n);
  line3.write_run(w[3].data(), n);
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
