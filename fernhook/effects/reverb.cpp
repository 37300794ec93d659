// g++ warns that eight-float vectors passed by value change the ABI without
// AVX; none is passed by value here (see the Hall's eight-lane helpers).
#pragma GCC diagnostic ignored "-Wpsabi"

#include "fernhook/effects/reverb.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <utility>

#include "fernhook/effects/numeric.h"

namespace fernhook::effects {

namespace {

constexpr float kRoomReferenceRate = 44100.0f;

// The parallel-comb room's tunings; the right channel runs 23 samples longer
// so the two channels decorrelate.
constexpr std::array<float, 8> kRoomLoopsLeft = {1116, 1188, 1277, 1356, 1422, 1491, 1557, 1617};
constexpr std::array<float, 8> kRoomLoopsRight = {1139, 1211, 1300, 1379, 1445, 1514, 1580, 1640};
constexpr std::array<float, 4> kRoomAllpassesLeft = {556, 441, 341, 225};
constexpr std::array<float, 4> kRoomAllpassesRight = {579, 464, 364, 248};
constexpr float kRoomAllpassCoef = 0.5f;

// Hall lines (prime at 44.1 kHz, so no two share a mode), its input allpasses
// and the angular rates 2 pi f of the line modulations, 0.31 .. 0.79 Hz.
constexpr std::array<float, 8> kHallLines = {1201, 1361, 1559, 1693, 1873, 2027, 2251, 2399};
constexpr std::array<float, 4> kHallAllpassesLeft = {210, 159, 562, 410};
constexpr std::array<float, 4> kHallAllpassesRight = {233, 173, 541, 389};
constexpr float kHallAllpassCoef = 0.6f;
constexpr std::array<float, 8> kHallModulation = {1.9477875f, 2.3247786f, 2.7017698f, 3.3300881f,
                                                  3.7070792f, 4.2097344f, 4.4610615f, 4.9637165f};
constexpr float kInvSqrt8 = 0.35355338f;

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

// Constants of the loudness normalisation.
constexpr float kRoomLoudness = 0.0637f;
constexpr float kHallLoudness = 1.95f;

// A type whose input is faded out stops being computed once the magnitudes of
// its two outputs have summed below this for 0.1 s.
constexpr float kSilenceThreshold = 0.00001f;
constexpr std::uint32_t kLfoRenormalisePeriod = 4096;
constexpr float kUpdateTolerance = 0.0001f;

template <std::size_t N, typename Make>
auto make_array(Make&& make) {
  return [&]<std::size_t... I>(std::index_sequence<I...>) {
    return std::array<decltype(make(std::size_t{0})), N>{make(I)...};
  }(std::make_index_sequence<N>{});
}

std::size_t room_delay(float reference, float rate) { return scaled_delay(reference, kRoomReferenceRate, rate); }

bool is_prime(std::size_t n) {
  if (n < 2) return false;
  for (std::size_t d = 2; d <= n / d; ++d) {
    if (n % d == 0) return false;
  }
  return true;
}

std::size_t next_prime(std::size_t n) {
  while (!is_prime(n) && n < std::numeric_limits<std::size_t>::max()) ++n;
  return n;
}

std::array<std::size_t, 8> hall_delays(float rate) {
  return make_array<8>([&](std::size_t i) { return next_prime(room_delay(kHallLines[i], rate)); });
}

// The hall's lines carry room for the modulation's ceiling and four samples
// beyond their delays.
std::array<DelayLine, 8> hall_lines(float rate) {
  const std::array<std::size_t, 8> delays = hall_delays(rate);
  const std::size_t extra = saturating_add(saturating_size(std::ceil(double(0.00025f * rate))), 4);
  return make_array<8>([&](std::size_t i) { return DelayLine(saturating_add(delays[i], extra)); });
}

template <std::size_t N>
std::array<DiffuserAllpass, N> diffuser_chain(const std::array<float, N>& lengths, const std::array<float, N>& coefs,
                                         float reference_rate, float rate) {
  return make_array<N>([&](std::size_t i) {
    const std::size_t d = scaled_delay(lengths[i], reference_rate, rate);
    return DiffuserAllpass{DelayLine(reverb_ring_length(d)), d, coefs[i]};
  });
}

template <std::size_t N>
std::array<float, N> filled(float v) {
  std::array<float, N> a{};
  a.fill(v);
  return a;
}

std::array<FeedbackDelay, 8> feedback_delays(const std::array<float, 8>& lengths, float rate) {
  return make_array<8>([&](std::size_t i) {
    const std::size_t d = room_delay(lengths[i], rate);
    return FeedbackDelay{DelayLine(reverb_ring_length(d)), d, 0.0f};
  });
}

std::array<RoomAllpass, 4> room_allpasses(const std::array<float, 4>& lengths, float rate) {
  return make_array<4>([&](std::size_t i) {
    const std::size_t d = room_delay(lengths[i], rate);
    return RoomAllpass{DelayLine(reverb_ring_length(d)), d};
  });
}

// The gain of a loop of `delay` samples that falls by 60 dB in `seconds`.
float decay_gain(std::size_t delay, float seconds, float rate) {
  return std::pow(10.0f, -3.0f * float(delay) / (seconds * rate));
}

LoopGains loop_gains_for(std::size_t delay, float seconds, float damping, float rate) {
  const float g = decay_gain(delay, seconds, rate);
  const float g2 = g * g;
  return {g, g2 * g2, damping};
}

// Output gain that keeps a network's loudness steady across sizes and damping.
// The mean loop, g (e + (1 - e)(1 - z) / (1 - z e^-jw)), is evaluated at
// octave steps from 31.25 Hz up to 8 kHz (and below 0.45 of the rate); its
// power gain m gives the recirculated energy, 1 / (1 - m) for the parallel
// room loops, m / (1 - m) for the hall's mixed lines.
float normalised_gain(const LoopGains* gains, std::size_t count, float constant, bool tail_only, float rate) {
  float g = 0.0f;
  float e = 0.0f;
  float z = 0.0f;
  for (std::size_t i = 0; i < count; ++i) {
    g += gains[i].gain;
    e += gains[i].blend;
    z += gains[i].damping;
  }
  g /= float(count);
  e /= float(count);
  z /= float(count);
  const float a = (1.0f - z) * (1.0f - e);

  const float top = 0.45f * rate;
  float sum = 0.0f;
  unsigned visited = 0;
  if (top > 31.25f) {
    for (float f = 31.25f; visited == 0 || (f <= 8000.0f && f < top); f *= 2.0f) {
      const float w = 2.0f * kPi * f / rate;
      const float zs = z * std::sin(w);
      const float zc = 1.0f - z * std::cos(w);
      const float q = zs * zs + zc * zc;
      const float re = a * zc / q + e;
      const float im = a * zs / q;
      const float m = g * g * (re * re + im * im);
      sum += (tail_only ? m : 1.0f) / (1.0f - m);
      ++visited;
    }
  }
  // Only rates far below any host's reach visit no frequency at all.
  if (visited == 0) return constant;
  return constant / std::sqrt(sum / float(visited));
}

// Unknown type bytes mean the default type, Room.
std::size_t selected_type(std::uint8_t type) {
  return type == std::uint8_t(ReverbType::Hall) || type == std::uint8_t(ReverbType::Plate) ? type : 0;
}

}  // namespace

float DiffuserAllpass::process(float s, float& stored) {
  const float r = line.read(delay);
  const float v = s + coefficient * r;
  const float w = normal_or_zero(v);
  line.write(w);
  stored += std::fabs(w);
  return r - coefficient * v;
}

RotatingLfo RotatingLfo::make(float step_angle, float phase) {
  RotatingLfo lfo;
  lfo.sin = std::sin(phase);
  lfo.cos = std::cos(phase);
  lfo.step_sin = std::sin(step_angle);
  lfo.step_cos = std::cos(step_angle);
  return lfo;
}

void RotatingLfo::rotate() {
  const float s = sin * step_cos + cos * step_sin;
  const float c = cos * step_cos - sin * step_sin;
  sin = s;
  cos = c;
  if (++count == kLfoRenormalisePeriod) {
    count = 0;
    const float r = std::sqrt(s * s + c * c);
    sin /= r;
    cos /= r;
  }
}

std::array<PlateTap, 7> plate_tap_table(const std::array<PlateTap, 7>& reference, float rate) {
  std::array<PlateTap, 7> taps = reference;
  for (PlateTap& t : taps) t.offset = scaled_delay(float(t.offset), kPlateReferenceRate, rate);
  return taps;
}

// ---- Room ------------------------------------------------------------------

RoomBank::RoomBank(float rate)
    : loops_left(feedback_delays(kRoomLoopsLeft, rate)),
      loops_right(feedback_delays(kRoomLoopsRight, rate)),
      allpasses_left(room_allpasses(kRoomAllpassesLeft, rate)),
      allpasses_right(room_allpasses(kRoomAllpassesRight, rate)) {
  for (const auto* loops : {&loops_left, &loops_right}) {
    for (const FeedbackDelay& fd : *loops) stillness.needed = std::max<std::uint32_t>(stillness.needed, std::uint32_t(fd.line.size()));
  }
  for (const auto* aps : {&allpasses_left, &allpasses_right}) {
    for (const RoomAllpass& ap : *aps) stillness.needed = std::max<std::uint32_t>(stillness.needed, std::uint32_t(ap.line.size()));
  }
  stillness.still = stillness.needed;
}

void RoomBank::set_gains(float seconds, float damping, float rate) {
  for (std::size_t k = 0; k < 8; ++k) {
    loop_gains[k] = loop_gains_for(loops_left[k].delay, seconds, damping, rate);
    loop_gains[8 + k] = loop_gains_for(loops_right[k].delay, seconds, damping, rate);
  }
  for (std::size_t k = 0; k < 16; ++k) {
    lanes.gain[k] = loop_gains[k].gain;
    lanes.blend[k] = loop_gains[k].blend;
    lanes.damping[k] = loop_gains[k].damping;
  }
  output_gain = normalised_gain(loop_gains.data(), 8, kRoomLoudness, false, rate);
}

Stereo RoomBank::process(float a, float b) {
  if (stillness.at_rest(a, b)) return {};
  // Both channels' loops hear the same mono input; the spread of their
  // lengths makes the two tails differ. The sixteen loops are read, then
  // stepped side by side in the operations of one loop's step (lanes 0..7
  // the left loops, 8..15 the right), then written.
  const float x = (a + b) * 0.5f;
  std::array<float, 16> y;
  std::array<float, 16> state;
  for (std::size_t k = 0; k < 8; ++k) {
    y[k] = loops_left[k].line.read(loops_left[k].delay);
    y[8 + k] = loops_right[k].line.read(loops_right[k].delay);
    state[k] = loops_left[k].damping_state;
    state[8 + k] = loops_right[k].damping_state;
  }
  std::array<float, 16> w;
  std::uint32_t touched = 0;  // the bits of everything stored, ORed: 0 for zeros only
  for (std::size_t k = 0; k < 16; ++k) {
    const float z = lanes.damping[k];
    const float e = lanes.blend[k];
    state[k] = normal_or_zero(z * state[k] + (1.0f - z) * y[k]);
    w[k] = normal_or_zero(x + lanes.gain[k] * (e * y[k] + (1.0f - e) * state[k]));
    touched |= std::bit_cast<std::uint32_t>(w[k]) | std::bit_cast<std::uint32_t>(state[k]);
  }
  for (std::size_t k = 0; k < 8; ++k) {
    loops_left[k].damping_state = state[k];
    loops_right[k].damping_state = state[8 + k];
    loops_left[k].line.write(w[k]);
    loops_right[k].line.write(w[8 + k]);
  }
  // Flushed values are +0 or normal: any bit set means something was stored.
  float stored = touched != 0 ? 1.0f : 0.0f;
  float left = 0.0f;
  float right = 0.0f;
  for (std::size_t k = 0; k < 8; ++k) {
    left += y[k];
    right += y[8 + k];
  }
  const auto allpass = [&stored](RoomAllpass& ap, float s) {
    const float r = ap.line.read(ap.delay);
    const float w = normal_or_zero(s + kRoomAllpassCoef * r);
    ap.line.write(w);
    stored += std::fabs(w);
    return r - s;
  };
  for (RoomAllpass& ap : allpasses_left) left = allpass(ap, left);
  for (RoomAllpass& ap : allpasses_right) right = allpass(ap, right);
  stillness.note(stored);
  return {left * output_gain, right * output_gain};
}

void RoomBank::clear() {
  each_ring([](DelayLine& l) { l.clear(); });
  clear_states();
}

void RoomBank::clear_states() {
  for (auto* loops : {&loops_left, &loops_right}) {
    for (FeedbackDelay& fd : *loops) fd.damping_state = 0.0f;
  }
  stillness.still = stillness.needed;
}

// ---- Hall ------------------------------------------------------------------

HallBank::HallBank(float rate)
    : lines(hall_lines(rate)),
      allpasses_left(diffuser_chain(kHallAllpassesLeft, filled<4>(kHallAllpassCoef), kRoomReferenceRate, rate)),
      allpasses_right(diffuser_chain(kHallAllpassesRight, filled<4>(kHallAllpassCoef), kRoomReferenceRate, rate)),
      line_delays(hall_delays(rate)),
      mod_depth(0.00025f * rate) {
  for (std::size_t i = 0; i < 8; ++i) {
    const RotatingLfo lfo = RotatingLfo::make(kHallModulation[i] / rate, float(i) * kPi / 4.0f);
    lfos.sin[i] = lfo.sin;
    lfos.cos[i] = lfo.cos;
    lfos.step_sin[i] = lfo.step_sin;
    lfos.step_cos[i] = lfo.step_cos;
  }
  for (std::size_t i = 0; i < 8; ++i) {
    lanes.read_base[i] = float(line_delays[i]) - 1.0f;
    lanes.read_limit[i] = float(lines[i].size() - 3);
  }
  for (const DelayLine& l : lines) stillness.needed = std::max<std::uint32_t>(stillness.needed, std::uint32_t(l.size()));
  for (const auto* aps : {&allpasses_left, &allpasses_right}) {
    for (const DiffuserAllpass& ap : *aps) stillness.needed = std::max<std::uint32_t>(stillness.needed, std::uint32_t(ap.line.size()));
  }
  stillness.still = stillness.needed;
}

void HallBank::set_gains(float seconds, float damping, float rate) {
  for (std::size_t i = 0; i < 8; ++i) {
    line_gains[i] = loop_gains_for(line_delays[i], seconds, damping, rate);
    lanes.gain[i] = line_gains[i].gain;
    lanes.blend[i] = line_gains[i].blend;
    lanes.damping[i] = line_gains[i].damping;
  }
  output_gain = normalised_gain(line_gains.data(), 8, kHallLoudness, true, rate);
}

namespace {

// Vectors of eight lanes; on SSE2 each is two halves. The helpers taking and
// answering them, here and the delay line's cubic weights, are always
// inlined, into each build of the Hall's step, so none is passed by value
// (the pragma that says so to g++ stands above the includes).
typedef float Float8 __attribute__((vector_size(32)));
typedef std::int32_t Int8 __attribute__((vector_size(32)));

[[gnu::always_inline]] inline Float8 load8(const std::array<float, 8>& a) {
  Float8 v;
  std::memcpy(&v, a.data(), sizeof v);
  return v;
}

[[gnu::always_inline]] inline void store8(std::array<float, 8>& a, Float8 v) { std::memcpy(a.data(), &v, sizeof v); }

// normal_or_zero, lane by lane.
[[gnu::always_inline]] inline Float8 normal_or_zero8(Float8 v) {
  const Float8 a = Float8(Int8(v) & 0x7fffffff);
  // Lane masks combined bit by bit: a failing lane keeps no bit of v, so it
  // reads +0 (NaN fails both tests).
  const Int8 normal = (a >= std::numeric_limits<float>::min()) & (a <= std::numeric_limits<float>::max());
  return Float8(Int8(v) & normal);
}

// Eight lines through the steps of the one-line rotation.
[[gnu::always_inline]] inline void rotate8(HallBank::LfoSet& l) {
  const Float8 sin = load8(l.sin);
  const Float8 cos = load8(l.cos);
  const Float8 step_sin = load8(l.step_sin);
  const Float8 step_cos = load8(l.step_cos);
  Float8 s = sin * step_cos + cos * step_sin;
  Float8 c = cos * step_cos - sin * step_sin;
  if (++l.count == kLfoRenormalisePeriod) {
    l.count = 0;
    Float8 r;
    for (int i = 0; i < 8; ++i) r[i] = std::sqrt(s[i] * s[i] + c[i] * c[i]);
    s /= r;
    c /= r;
  }
  store8(l.sin, s);
  store8(l.cos, c);
}

// Eight-point Hadamard transform in Sylvester order, unnormalised: three
// stages of pairwise sums and differences (a difference as the sum with the
// negated value, which is the same to the bit).
[[gnu::always_inline]] inline Float8 hadamard8(Float8 h) {
  const Float8 s1 = __builtin_shufflevector(h, h, 0, 0, 2, 2, 4, 4, 6, 6) +
                    __builtin_shufflevector(h, h, 1, 1, 3, 3, 5, 5, 7, 7) * Float8{1, -1, 1, -1, 1, -1, 1, -1};
  const Float8 s2 = __builtin_shufflevector(s1, s1, 0, 1, 0, 1, 4, 5, 4, 5) +
                    __builtin_shufflevector(s1, s1, 2, 3, 2, 3, 6, 7, 6, 7) * Float8{1, 1, -1, -1, 1, 1, -1, -1};
  return __builtin_shufflevector(s2, s2, 0, 1, 2, 3, 0, 1, 2, 3) +
         __builtin_shufflevector(s2, s2, 4, 5, 6, 7, 4, 5, 6, 7) * Float8{1, 1, 1, 1, -1, -1, -1, -1};
}

}  // namespace

// With g++, built twice, for AVX2 and for the baseline, and chosen once when
// the library loads: the eight-lane steps are one AVX instruction each where the
// processor has them, two SSE2 ones elsewhere, with the same results to the
// bit. (clang refuses the helpers' wide vectors across the two builds; its
// builds, the fuzzing ones, take the baseline. So do ThreadSanitizer builds:
// the loader runs the chooser before the sanitizer's runtime is up.)
#if defined(__clang__) || defined(__SANITIZE_THREAD__)
#define HALL_STEP_CLONES
#else
#define HALL_STEP_CLONES [[gnu::target_clones("avx2", "default")]]
#endif
HALL_STEP_CLONES Stereo HallBank::process(float a, float b) {
  rotate8(lfos);
  if (stillness.at_rest(a, b)) return {};
  float stored = 0.0f;
  float sl = a;
  float sr = b;
  for (DiffuserAllpass& ap : allpasses_left) sl = ap.process(sl, stored);
  for (DiffuserAllpass& ap : allpasses_right) sr = ap.process(sr, stored);
  const float hl = 0.5f * sl;
  const float hr = 0.5f * sr;

  // Every line is read before any is written: the matrix mixes this sample's
  // outputs of all eight into each line's next input. The reads are
  // DelayLine::read_cubic's, lane by lane.
  const Float8 longest = load8(lanes.read_limit);
  Float8 d = load8(lanes.read_base) + load8(lfos.sin) * mod_depth;
  d = d >= 1.0f ? d : Float8{} + 1.0f;  // NaN -> 1
  d = d > longest ? longest : d;
  const Int8 whole = __builtin_convertvector(d, Int8);
  const Float8 t = d - __builtin_convertvector(whole, Float8);
  Float8 ym1, y0, y1, y2;
  for (int i = 0; i < 8; ++i) {
    const DelayLine& line = lines[std::size_t(i)];
    const float* store = line.store();
    const std::size_t p = line.write_pos() - std::size_t(whole[i]);
    ym1[i] = store[p & line.mask()];
    y0[i] = store[(p - 1) & line.mask()];
    y1[i] = store[(p - 2) & line.mask()];
    y2[i] = store[(p - 3) & line.mask()];
  }
  const Float8 r = cubic_sum(cubic_weights(t), ym1, y0, y1, y2);

  const Float8 damping = load8(lanes.damping);
  const Float8 blend = load8(lanes.blend);
  const Float8 gain = load8(lanes.gain);
  const Float8 damped = normal_or_zero8(damping * load8(damping_states) + (1.0f - damping) * r);
  store8(damping_states, damped);
  const Float8 h = hadamard8((r * blend + damped * (1.0f - blend)) * gain);
  const Float8 w = normal_or_zero8(Float8{hl, hl, hl, hl, hr, hr, hr, hr} + h * kInvSqrt8);
  const Float8 magnitudes = Float8(Int8(damped) & 0x7fffffff) + Float8(Int8(w) & 0x7fffffff);
  for (int i = 0; i < 8; ++i) {
    DelayLine& line = lines[std::size_t(i)];
    line.store()[line.write_pos()] = w[i];
    line.advance();
    stored += magnitudes[i];
  }
  stillness.note(stored);
  return {h[1] * kInvSqrt8 * output_gain, h[2] * kInvSqrt8 * output_gain};
}

void HallBank::clear() {
  each_ring([](DelayLine& l) { l.clear(); });
  clear_states();
}

void HallBank::clear_states() {
  damping_states.fill(0.0f);
  stillness.still = stillness.needed;
}

// ---- Plate -----------------------------------------------------------------

namespace {

float plate_excursion(float rate) { return kPlateExcursion * rate / kPlateReferenceRate; }

// The modulated allpass needs the excursion's ceiling and two samples more
// beyond its delay.
std::size_t plate_extra(float rate) {
  return saturating_add(saturating_size(std::ceil(double(plate_excursion(rate)))), 2);
}

}  // namespace

PlateBank::PlateBank(float rate)
    : diffusers(diffuser_chain(kPlateDiffusers, kPlateDiffuserCoefs, kPlateReferenceRate, rate)),
      tank_left(kPlateTankLeft, plate_extra(rate), rate),
      tank_right(kPlateTankRight, plate_extra(rate), rate),
      taps_left(plate_tap_table(kPlateTapsLeft, rate)),
      taps_right(plate_tap_table(kPlateTapsRight, rate)),
      lfo(RotatingLfo::make(2.0f * kPi / rate, 0.0f)),
      excursion(plate_excursion(rate)) {
  reads_left = tap_reads(taps_left);
  reads_right = tap_reads(taps_right);
  for (const DiffuserAllpass& d : diffusers) stillness.needed = std::max<std::uint32_t>(stillness.needed, std::uint32_t(d.line.size()));
  for (const DelayStage* side : {&tank_left, &tank_right}) {
    for (const DelayLine* l : {&side->line0, &side->line1, &side->line2, &side->line3}) {
      stillness.needed = std::max<std::uint32_t>(stillness.needed, std::uint32_t(l->size()));
    }
  }
  stillness.still = stillness.needed;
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

Stereo PlateBank::process(float a, float b) {
  lfo.rotate();
  if (stillness.at_rest(a, b)) return {};
  float stored = 0.0f;
  float s = (a + b) * 0.5f;
  for (DiffuserAllpass& d : diffusers) s = d.process(s, stored);

  // The taps read the tank as it stands before either side steps.
  const Stereo out{0.6f * tap_sum(taps_left, reads_left) * output_gain,
                   0.6f * tap_sum(taps_right, reads_right) * output_gain};

  // Each side feeds the other: left first, from the right side's last output,
  // then right from the left side's output before its step. The two sides'
  // allpasses swing in quadrature.
  const float previous_left = tank_left.output;
  stored += tank_left.tick(s + cross_decay * tank_right.output, lfo.sin * excursion, tank_gains);
  stored += tank_right.tick(s + cross_decay * previous_left, lfo.cos * excursion, tank_gains);
  stillness.note(stored);
  return out;
}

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

// ---- Reverb ----------------------------------------------------------------

namespace {

std::size_t predelay_ring_length(float rate) { return saturating_add(saturating_size(double(0.25f * rate)), 8); }

}  // namespace

ReverbFx::ReverbFx(float sample_rate)
    : room_(running_rate(sample_rate)),
      hall_(running_rate(sample_rate)),
      plate_(running_rate(sample_rate)),
      predelay_left_(predelay_ring_length(running_rate(sample_rate))),
      predelay_right_(predelay_ring_length(running_rate(sample_rate))),
      sample_rate_(running_rate(sample_rate)),
      smoothing_coef_(one_minus_exp(-1.0f / (0.05f * sample_rate_))),
      type_fade_step_(1.0f / (0.02f * sample_rate_)),
      predelay_fade_step_(1.0f / (0.02f * sample_rate_)),
      silence_limit_(saturating_u32(double(0.1f * sample_rate_))) {
  predelay_stillness_.needed = std::uint32_t(predelay_left_.size());
  predelay_stillness_.still = predelay_stillness_.needed;
}

void ReverbFx::reset() {
  for (std::size_t t = 0; t < kTypeCount; ++t) forget_bank(t);
  if (rings_[kTypeCount] == Rings::Used) {
    predelay_left_.forget();
    predelay_right_.forget();
    rings_[kTypeCount] = Rings::Forgotten;
  }
  predelay_settling_ = false;
  predelay_stillness_.still = predelay_stillness_.needed;
  first_run_ = true;
  resting_ = false;
}

void ReverbFx::clear_bank_a() { clear_bank(0); }
void ReverbFx::clear_bank_b() { clear_bank(1); }
void ReverbFx::clear_bank_c() { clear_bank(2); }

template <typename F>
void ReverbFx::each_ring(std::size_t type, F&& f) {
  switch (type) {
    case 0: room_.each_ring(f); break;
    case 1: hall_.each_ring(f); break;
    case 2: plate_.each_ring(f); break;
    default: break;
  }
}

void ReverbFx::clear_bank(std::size_t type) {
  if (type >= kTypeCount) return;
  // Only what is not zero yet is zeroed: nothing of a clean network, the
  // part tidy() has not reached of a forgotten one.
  forget_bank(type);
  if (rings_[type] == Rings::Forgotten) each_ring(type, [](DelayLine& l) { l.settle(); });
  switch (type) {
    case 0: room_.clear_states(); break;
    case 1: hall_.clear_states(); break;
    default: plate_.clear_states(); break;
  }
  rings_[type] = Rings::Used;
}

void ReverbFx::retire(std::size_t type) {
  type_active_[type] = false;
  forget_bank(type);
}

void ReverbFx::forget_bank(std::size_t type) {
  if (rings_[type] != Rings::Used) return;
  each_ring(type, [](DelayLine& l) { l.forget(); });
  rings_[type] = Rings::Forgotten;
}

std::size_t ReverbFx::tidy(std::size_t budget) {
  std::size_t used = 0;
  const auto tidy_line = [&](DelayLine& l) {
    if (used < budget) used += l.tidy(budget - used);
    return l.settled();
  };
  for (std::size_t t = 0; t < kTypeCount && used < budget; ++t) {
    // A running network reads its rings; a forgotten one starts zeroed.
    if (rings_[t] != Rings::Forgotten || (type_active_[t] && !first_run_)) continue;
    bool settled = true;
    each_ring(t, [&](DelayLine& l) { settled = tidy_line(l) && settled; });
    if (settled) rings_[t] = Rings::Clean;
  }
  if (used < budget && !(predelay_left_.settled() && predelay_right_.settled())) {
    const bool left = tidy_line(predelay_left_);
    if (tidy_line(predelay_right_) && left) {
      predelay_settling_ = false;
      if (rings_[kTypeCount] == Rings::Forgotten) rings_[kTypeCount] = Rings::Clean;
    }
  }
  return used;
}

void ReverbFx::set_predelay(float seconds) {
  if (!std::isfinite(seconds)) return;
  const float clamped = seconds < 0.0f ? 0.0f : (seconds > 0.25f ? 0.25f : seconds);
  const std::size_t samples = saturating_size(double(std::round(clamped * sample_rate_)));
  const std::size_t longest = predelay_left_.size() - 4;
  const std::size_t target = samples < longest ? samples : longest;
  if (target != predelay_target_) resting_ = false;
  predelay_target_ = target;
}

void ReverbFx::update(std::size_t type) {
  // Damping corner from 20 kHz (damp 0) down to 1 kHz (damp 1).
  const float corner = 20000.0f * std::pow(20.0f, -damp_);
  const float z = one_pole_pole(corner, sample_rate_);
  switch (type) {
    case 0: {
      // The room's historical feedback range 0.7 .. 0.98 as a decay time.
      const float seconds = -4134.0f / (44100.0f * std::log10(0.28f * size_ + 0.7f));
      room_.set_gains(seconds, z, sample_rate_);
      break;
    }
    case 1: hall_.set_gains(std::pow(12.0f, size_), z, sample_rate_); break;
    case 2: plate_.set_gains(0.8f * std::pow(10.0f, size_), z); break;
    default: break;
  }
}

float ReverbFx::predelay_tap(const DelayLine& line, std::size_t k) const {
  // After the write, k = 0 is the current input.
  const std::size_t longest = line.size() - 1;
  const std::size_t back = (k < longest ? k : longest) + 1;
  return predelay_settling_ ? line.read_settling(back) : line.read(back);
}

bool ReverbFx::banks_at_rest() const {
  return (!type_active_[0] || room_.stillness.still >= room_.stillness.needed) &&
         (!type_active_[1] || hall_.stillness.still >= hall_.stillness.needed) &&
         (!type_active_[2] || plate_.stillness.still >= plate_.stillness.needed);
}

void ReverbFx::turn_resting_modulation() {
  if (type_active_[1]) {
    hall_.process(0.0f, 0.0f);
  } else if (type_active_[2]) {
    plate_.process(0.0f, 0.0f);
  }
}

Stereo ReverbFx::process_awake(Stereo in, float size, float damp, std::uint8_t type_byte) {
  resting_ = false;
  const float xl = std::isfinite(in.left) ? in.left : 0.0f;
  const float xr = std::isfinite(in.right) ? in.right : 0.0f;
  const std::size_t type = selected_type(type_byte);
  const auto target_of = [](float setting, float current) {
    return std::isfinite(setting) ? clamp_or(setting, 0.0f, 1.0f, current) : current;
  };

  if (first_run_) {
    // A fresh start: no crossfade of type or pre-delay, gains straight from
    // the settings.
    first_run_ = false;
    size_ = target_of(size, size_);
    damp_ = target_of(damp, damp_);
    smoothing_settled_ = false;
    type_weights_ = {};
    type_weights_[type] = 1.0f;
    weights_settled_for_ = type;
    type_active_ = {};
    type_active_[type] = true;
    clear_bank(type);
    // Forgotten pre-delay lines are read as zeroed until written over.
    predelay_settling_ = rings_[kTypeCount] == Rings::Forgotten;
    rings_[kTypeCount] = Rings::Used;
    silence_counts_ = {};
    predelay_fade_ = 1.0f;
    predelay_from_ = predelay_to_ = predelay_target_;
    for (std::size_t t = 0; t < kTypeCount; ++t) update(t);
    applied_size_ = size_;
    applied_damp_ = damp_;
    update_count_ = 0;
  } else if (!(smoothing_settled_ && same_bits(size, settled_size_) && same_bits(damp, settled_damp_))) {
    // Once a step leaves both smoothed values as they are, every further
    // step toward the same settings would too.
    const float next_size = size_ + (target_of(size, size_) - size_) * smoothing_coef_;
    const float next_damp = damp_ + (target_of(damp, damp_) - damp_) * smoothing_coef_;
    smoothing_settled_ = same_bits(next_size, size_) && same_bits(next_damp, damp_);
    settled_size_ = size;
    settled_damp_ = damp;
    size_ = next_size;
    damp_ = next_damp;
  }

  // The inputs cross over in 20 ms. Weights at their targets stay there
  // until another type is selected.
  if (type != weights_settled_for_) {
    bool settled = true;
    for (std::size_t t = 0; t < kTypeCount; ++t) {
      float& w = type_weights_[t];
      w = t == type ? min_to(w + type_fade_step_, 1.0f) : max_to(w - type_fade_step_, 0.0f);
      settled = settled && w == (t == type ? 1.0f : 0.0f);
    }
    if (settled) weights_settled_for_ = type;
  }

  // A type that had stopped starts again from silence.
  if (!type_active_[type]) {
    clear_bank(type);
    type_active_[type] = true;
    silence_counts_[type] = 0;
    update(type);
  }

  // Gains follow the smoothed size and damp in steps of at most every 32
  // samples, and only when one has moved.
  if (++update_count_ >= kUpdatePeriod) {
    update_count_ = 0;
    if (std::fabs(size_ - applied_size_) > kUpdateTolerance || std::fabs(damp_ - applied_damp_) > kUpdateTolerance) {
      applied_size_ = size_;
      applied_damp_ = damp_;
      for (std::size_t t = 0; t < kTypeCount; ++t) {
        if (type_active_[t]) update(t);
      }
    }
  }

  // Silence into silence: with zeros in every line, on the taps and in each
  // running network, the networks answer 0 and keep every state as it is. Of
  // a step only the modulations turning on and the faded-out types counting
  // toward their retirement remain. (Inputs that are not finite, silence to
  // the networks too, take the full step.)
  if (predelay_stillness_.at_rest(in.left, in.right) && predelay_fade_ >= 1.0f && predelay_to_ == predelay_target_ &&
      banks_at_rest()) {
    for (std::size_t t = 0; t < kTypeCount; ++t) {
      if (!type_active_[t]) continue;
      switch (t) {
        case 0: break;
        case 1: hall_.process(0.0f, 0.0f); break;
        default: plate_.process(0.0f, 0.0f); break;
      }
      if (t != type && type_weights_[t] == 0.0f) {
        if (++silence_counts_[t] >= silence_limit_) retire(t);
      } else {
        silence_counts_[t] = 0;
      }
    }
    bool alone = true;
    for (std::size_t t = 0; t < kTypeCount; ++t) alone = alone && type_active_[t] == (t == type);
    resting_ = alone && weights_settled_for_ == type && smoothing_settled_ && same_bits(size, settled_size_) &&
               same_bits(damp, settled_damp_) && !(std::fabs(size_ - applied_size_) > kUpdateTolerance) &&
               !(std::fabs(damp_ - applied_damp_) > kUpdateTolerance);
    resting_turns_ = type != 0;
    resting_type_ = type_byte;
    return {};
  }

  // Pre-delay. A new length is taken only once the running 20 ms crossfade
  // has finished; until then the latest request waits.
  if (predelay_settling_) {
    predelay_left_.write_settling(xl);
    predelay_right_.write_settling(xr);
  } else {
    predelay_left_.write(xl);
    predelay_right_.write(xr);
  }
  predelay_stillness_.note(std::fabs(xl) + std::fabs(xr));
  if (predelay_fade_ >= 1.0f && predelay_to_ != predelay_target_) {
    predelay_from_ = predelay_to_;
    predelay_to_ = predelay_target_;
    predelay_fade_ = 0.0f;
  }
  float pl;
  float pr;
  if (predelay_fade_ < 1.0f) {
    predelay_fade_ = min_to(predelay_fade_ + predelay_fade_step_, 1.0f);
    const float f = predelay_fade_;
    pl = (1.0f - f) * predelay_tap(predelay_left_, predelay_from_) + f * predelay_tap(predelay_left_, predelay_to_);
    pr = (1.0f - f) * predelay_tap(predelay_right_, predelay_from_) + f * predelay_tap(predelay_right_, predelay_to_);
  } else {
    pl = predelay_tap(predelay_left_, predelay_to_);
    pr = predelay_tap(predelay_right_, predelay_to_);
  }

  if (predelay_settling_ && predelay_left_.settled() && predelay_right_.settled()) predelay_settling_ = false;

  Stereo sum;
  for (std::size_t t = 0; t < kTypeCount; ++t) {
    if (!type_active_[t]) continue;
    const float w = type_weights_[t];
    Stereo o;
    switch (t) {
      case 0: o = room_.process(pl * w, pr * w); break;
      case 1: o = hall_.process(pl * w, pr * w); break;
      default: o = plate_.process(pl * w, pr * w); break;
    }
    // A faded-out type rings on until its tail has stayed under the
    // threshold for 0.1 s; its last sample still counts.
    if (t != type && w == 0.0f && std::fabs(o.left) + std::fabs(o.right) < kSilenceThreshold) {
      if (++silence_counts_[t] >= silence_limit_) retire(t);
    } else {
      silence_counts_[t] = 0;
    }
    sum.left += o.left;
    sum.right += o.right;
  }
  return sum;
}

}  // namespace fernhook::effects
