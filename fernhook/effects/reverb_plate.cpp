// g++ warns that eight-float vectors passed by value change the ABI without
// AVX; none is passed by value here (the eight-lane helpers are always
// inlined).
#pragma GCC diagnostic ignored "-Wpsabi"

#include "fernhook/effects/reverb_plate.h"

#include <algorithm>
#include <cmath>

#include "fernhook/effects/numeric.h"
#include "fernhook/effects/run_lanes.h"

namespace fernhook::effects {

namespace {

// The published plate: input diffusers with their coefficients, the two tank
// sides (line0 .. line3) and the output taps, all at 29761 Hz.
constexpr std::array<float, 4> kPlateDiffusers = {142, 107, 379, 277};
constexpr std::array<float, 4> kPlateDiffuserCoefs = {0.75f, 0.75f, 0.625f, 0.625f};
constexpr std::array<float, 4> kPlateTankLeft = {672, 4453, 1800, 3720};
constexpr std::array<float, 4> kPlateTankRight = {908, 4217, 2656, 3163};
constexpr std::array<PlateTap, 7> kPlateTapsLeft = {{
    {3, 266, 1.0f}, {3, 2974, 1.0f}, {4, 1913, -1.0f}, {5, 1996, 1.0f},
    {0, 1990, -1.0f}, {1, 187, -1.0f}, {2, 1066, -1.0f},
}};
constexpr std::array<PlateTap, 7> kPlateTapsRight = {{
    {0, 353, 1.0f}, {0, 3627, 1.0f}, {1, 1228, -1.0f}, {2, 2673, 1.0f},
    {3, 2111, -1.0f}, {4, 335, -1.0f}, {5, 121, -1.0f},
}};
constexpr float kPlateExcursion = 16.0f;  // samples at 29761 Hz

float plate_excursion(float rate) { return kPlateExcursion * rate / kPlateReferenceRate; }

// What a side hears of its taps' sum.
template <typename T>
[[gnu::always_inline]] inline T plate_heard(T sum, float output_gain) {
  return 0.6f * sum * output_gain;
}

// The modulated allpass needs the excursion's ceiling and two samples more
// beyond its delay.
std::size_t plate_extra(float rate) {
  return saturating_add(saturating_size(std::ceil(double(plate_excursion(rate)))), 2);
}


}  // namespace

std::array<PlateTap, 7> plate_tap_table(const std::array<PlateTap, 7>& reference, float rate) {
  std::array<PlateTap, 7> taps = reference;
  for (PlateTap& t : taps) t.offset = scaled_delay(float(t.offset), kPlateReferenceRate, rate);
  return taps;
}

PlateBank::PlateBank(float rate)
    : NetworkSteps(kNetworkKernels<PlateBank>),
      diffusers(diffuser_chain(kPlateDiffusers, kPlateDiffuserCoefs, kPlateReferenceRate, rate)),
      tank_left(kPlateTankLeft, plate_extra(rate), rate),
      tank_right(kPlateTankRight, plate_extra(rate), rate),
      taps_left(plate_tap_table(kPlateTapsLeft, rate)),
      taps_right(plate_tap_table(kPlateTapsRight, rate)),
      lfo(RotatingLfo::make(2.0f * kPi / rate, 0.0f)),
      excursion(plate_excursion(rate)) {
  reads_left = tap_reads(taps_left);
  reads_right = tap_reads(taps_right);
  stillness.take_rings(*this);
  std::size_t shortest = kMaxRun;
  for (const DiffuserAllpass& d : diffusers) shortest = std::min(shortest, d.delay);
  // The modulated read, as the Hall's.
  const std::size_t swing = saturating_add(saturating_size(std::ceil(double(excursion))), 2);
  for (const DelayStage* side : {&tank_left, &tank_right}) {
    shortest = std::min(shortest, side->line0_delay > swing ? side->line0_delay - swing : 1);
    shortest = std::min({shortest, side->line1_delay, side->line2_delay, side->line3_delay});
  }
  for (const auto* reads : {&reads_left, &reads_right}) {
    for (const TapRead& r : *reads) shortest = std::min(shortest, r.distance);
  }
  run_limit = run_limit_of(shortest);
}

void PlateBank::set_gains(float seconds, float damping) {
  const float decay = std::pow(10.0f, -0.60390586f / seconds);
  const float d2 = decay * decay;
  const float d4 = d2 * d2;
  tank_gains = {decay, d4 * d4, damping};
  cross_decay = decay;
  const float diffusion = std::fmin(std::fmax(decay + 0.15f, 0.25f), 0.5f);
  tank_left.line2_coef = diffusion;
  tank_right.line2_coef = diffusion;
  output_gain = 1.0f / std::sqrt(0.354f * seconds + 0.82f);
}

std::array<PlateBank::TapRead, 7> PlateBank::tap_reads(const std::array<PlateTap, 7>& taps) const {
  std::array<TapRead, 7> reads{};
  for (std::size_t i = 0; i < taps.size(); ++i) {
    const PlateTap& t = taps[i];
    const std::size_t which = t.line < 3 ? t.line : t.line - 3;
    const std::size_t line = (t.line < 3 ? 0 : 3) + (which < 2 ? which : 2);
    const std::size_t size = tank_line(line).size();
    // The value the line received `offset` samples before its latest write.
    reads[i] = {line, (t.offset < size - 1 ? t.offset : size - 1) + 1};
  }
  return reads;
}

const DelayLine& PlateBank::tank_line(std::size_t line) const {
  const DelayStage& side = line < 3 ? tank_left : tank_right;
  const std::size_t which = line % 3;
  return which == 0 ? side.line1 : (which == 1 ? side.line2 : side.line3);
}

float PlateBank::tap_sum(const std::array<PlateTap, 7>& taps, const std::array<TapRead, 7>& reads) const {
  const std::array<const DelayLine*, 6> lines = {&tank_left.line1,  &tank_left.line2,  &tank_left.line3,
                                                 &tank_right.line1, &tank_right.line2, &tank_right.line3};
  float sum = 0.0f;
  for (std::size_t i = 0; i < taps.size(); ++i) sum += taps[i].sign * lines[reads[i].line]->read(reads[i].distance);
  return sum;
}

void PlateBank::tap_sums(const std::array<PlateTap, 7>& taps, const std::array<TapRead, 7>& reads, float* sums,
                         std::size_t n) const {
  std::fill(sums, sums + n, 0.0f);
  alignas(32) std::array<float, kMaxRun> scratch;
  for (std::size_t j = 0; j < taps.size(); ++j) {
    const float* v = tank_line(reads[j].line).run_reads(reads[j].distance, n, scratch.data());
    for (std::size_t i = 0; i < n; ++i) sums[i] += taps[j].sign * v[i];
  }
}

[[gnu::always_inline]] inline Stereo PlateBank::step(float a, float b) {
  lfo.rotate();
  if (stillness.at_rest(a, b)) return {};
  float stored = 0.0f;
  float s = (a + b) * 0.5f;
  for (DiffuserAllpass& d : diffusers) s = d.process(s, stored);

  // The taps read the tank as it stands before either side steps.
  const Stereo out{plate_heard(tap_sum(taps_left, reads_left), output_gain),
                   plate_heard(tap_sum(taps_right, reads_right), output_gain)};

  // Each side feeds the other: left first, from the right side's last output,
  // then right from the left side's output before its step. The two sides'
  // allpasses swing in quadrature.
  const float previous_left = tank_left.output;
  stored += tank_left.tick(s + cross_decay * tank_right.output, lfo.sin * excursion, tank_gains);
  stored += tank_right.tick(s + cross_decay * previous_left, lfo.cos * excursion, tank_gains);
  stillness.note(stored);
  return out;
}

void PlateBank::process_run(const float* a, const float* b, float* left, float* right, std::size_t n) {
  run_in_pieces(*this, a, b, left, right, n);
}

// g++ 12 sees vector stores past the end of the piece's arrays here, on a
// path that over_run's hold of the length to kMaxRun rules out.
#pragma GCC diagnostic push
#if !defined(__clang__)
#pragma GCC diagnostic ignored "-Wstringop-overflow"
#endif
[[gnu::always_inline]] inline void PlateBank::piece(const float* a, const float* b, float* left, float* right,
                                                    std::size_t n) {
  // The modulation turns sample by sample; the two sides swing in quadrature.
  alignas(32) std::array<float, kMaxRun> swing_left;
  alignas(32) std::array<float, kMaxRun> swing_right;
  for (std::size_t i = 0; i < n; ++i) {
    lfo.rotate();
    swing_left[i] = lfo.sin * excursion;
    swing_right[i] = lfo.cos * excursion;
  }
  std::array<std::uint32_t, kMaxRun> marks{};
  alignas(32) std::array<float, kMaxRun> s;
  for (std::size_t i = 0; i < n; ++i) s[i] = (a[i] + b[i]) * 0.5f;
  for (DiffuserAllpass& d : diffusers) diffuse_run(d, s.data(), n, marks.data());

  // The taps read the tank as it stands before the piece.
  tap_sums(taps_left, reads_left, left, n);
  tap_sums(taps_right, reads_right, right, n);
  over_run<Float8>(n, [&](auto lane, std::size_t i) __attribute__((always_inline)) {
    using T = decltype(lane);
    store(left + i, plate_heard(load<T>(left + i), output_gain));
    store(right + i, plate_heard(load<T>(right + i), output_gain));
  });

  // Each side feeds the other with its last output, what its line3 read on
  // the sample before: both are read before either side steps.
  alignas(32) std::array<std::array<float, kMaxRun>, 2> scratch;
  const float* out_left = tank_left.line3.run_reads(tank_left.line3_delay, n, scratch[0].data());
  const float* out_right = tank_right.line3.run_reads(tank_right.line3_delay, n, scratch[1].data());
  alignas(32) std::array<float, kMaxRun> x_left;
  alignas(32) std::array<float, kMaxRun> x_right;
  for (std::size_t i = 0; i < n; ++i) {
    x_left[i] = s[i] + cross_decay * (i == 0 ? tank_right.output : out_right[i - 1]);
    x_right[i] = s[i] + cross_decay * (i == 0 ? tank_left.output : out_left[i - 1]);
  }
  tank_left.tick_run(x_left.data(), swing_left.data(), tank_gains, n, marks.data());
  tank_right.tick_run(x_right.data(), swing_right.data(), tank_gains, n, marks.data());
  stillness.note_run(n, [&](std::size_t i) { return marks[i] != 0; });
}
#pragma GCC diagnostic pop

void PlateBank::clear() {
  each_ring([](DelayLine& l) { l.clear(); });
  clear_states();
}

void PlateBank::clear_states() {
  for (DelayStage* side : {&tank_left, &tank_right}) {
    side->damping_state = 0.0f;
    side->output = 0.0f;
  }
  stillness.still = stillness.needed;
}

}  // namespace fernhook::effects
