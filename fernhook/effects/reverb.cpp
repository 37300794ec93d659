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
#include "fernhook/effects/run_lanes.h"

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

// Vectors of eight lanes; on SSE2 each is two halves. The helpers taking and
// answering them, here and the delay line's cubic weights, are always
// inlined, into each build of the networks' steps, so none is passed by value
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
using fernhook::effects::normal_or_zero;
[[gnu::always_inline]] inline Float8 normal_or_zero(Float8 v) {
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
    Float8 r = s * s + c * c;
    for (int i = 0; i < 8; ++i) r[i] = std::sqrt(r[i]);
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

// mark_run for eight samples.
using fernhook::effects::mark_run;
[[gnu::always_inline]] inline void mark_run(std::uint32_t* marks, Float8 v) {
  Int8 m;
  std::memcpy(&m, marks, sizeof m);
  m |= Int8(v);
  std::memcpy(marks, &m, sizeof m);
}

// The eight lanes' bits ORed together.
[[gnu::always_inline]] inline std::uint32_t or_lanes(Int8 v) {
  v |= __builtin_shufflevector(v, v, 4, 5, 6, 7, 0, 1, 2, 3);
  v |= __builtin_shufflevector(v, v, 2, 3, 0, 1, 6, 7, 4, 5);
  v |= __builtin_shufflevector(v, v, 1, 0, 3, 2, 5, 4, 7, 6);
  return std::uint32_t(v[0]);
}

// Runs of samples of L lines side by side and back: row i of `rows` holds
// sample i of every line, runs[j] the samples of line j in turn.
template <std::size_t L>
[[gnu::always_inline]] inline void runs_to_lanes(const std::array<const float*, L>& runs, float (*rows)[L],
                                                 std::size_t n) {
  for (std::size_t g = 0; g < L; g += 4) {
    std::size_t i = 0;
    for (; i + 4 <= n; i += 4) {
      const std::array<Quad, 4> cols = transpose({load_quad(runs[g] + i), load_quad(runs[g + 1] + i),
                                                  load_quad(runs[g + 2] + i), load_quad(runs[g + 3] + i)});
      for (std::size_t c = 0; c < 4; ++c) store_quad(&rows[i + c][g], cols[c]);
    }
    for (; i < n; ++i) {
      for (std::size_t j = 0; j < 4; ++j) rows[i][g + j] = runs[g + j][i];
    }
  }
}

template <std::size_t L>
[[gnu::always_inline]] inline void lanes_to_runs(const float (*rows)[L], const std::array<float*, L>& runs,
                                                 std::size_t n) {
  for (std::size_t g = 0; g < L; g += 4) {
    std::size_t i = 0;
    for (; i + 4 <= n; i += 4) {
      const std::array<Quad, 4> cols = transpose({load_quad(&rows[i][g]), load_quad(&rows[i + 1][g]),
                                                  load_quad(&rows[i + 2][g]), load_quad(&rows[i + 3][g])});
      for (std::size_t c = 0; c < 4; ++c) store_quad(runs[g + c] + i, cols[c]);
    }
    for (; i < n; ++i) {
      for (std::size_t j = 0; j < 4; ++j) runs[g + j][i] = rows[i][g + j];
    }
  }
}

// The allpass of the Hall's inputs and the Plate's diffusers on its input s
// and what its line reads, r: answers what it passes on and sets w, what goes
// into the line.
template <typename T>
[[gnu::always_inline]] inline T diffuse(T s, T r, float coefficient, T& w) {
  const T v = s + coefficient * r;
  w = normal_or_zero(v);
  return r - coefficient * v;
}

// The Room's series allpass, as diffuse().
template <typename T>
[[gnu::always_inline]] inline T room_allpass(T s, T r, T& w) {
  w = normal_or_zero(s + kRoomAllpassCoef * r);
  return r - s;
}

// A piece of samples s, no longer than the delay, through an allpass whose
// line reads at that delay, in place: step(s, r, w) answers what the allpass
// passes on for the input s and the read r and sets w, what goes into the
// line. What it stores is marked.
template <typename Step>
[[gnu::always_inline]] inline void allpass_run(DelayLine& line, std::size_t delay, float* s, std::size_t n,
                                               std::uint32_t* marks, Step step) {
  alignas(32) std::array<float, kMaxRun> scratch;
  alignas(32) std::array<float, kMaxRun> stored;
  const float* r = line.run_reads(delay, n, scratch.data());
  over_run<Float8>(n, [&](auto lane, std::size_t i) __attribute__((always_inline)) {
    using T = decltype(lane);
    T w;
    store_run(s + i, step(load_run<T>(s + i), load_run<T>(r + i), w));
    store_run(stored.data() + i, w);
    mark_run(marks + i, w);
  });
  line.write_run(stored.data(), n);
}

[[gnu::always_inline]] inline void diffuse_run(DiffuserAllpass& ap, float* s, std::size_t n, std::uint32_t* marks) {
  allpass_run(ap.line, ap.delay, s, n, marks, [&](auto x, auto r, auto& w) __attribute__((always_inline)) {
    return diffuse(x, r, ap.coefficient, w);
  });
}

[[gnu::always_inline]] inline void room_allpass_run(RoomAllpass& ap, float* s, std::size_t n, std::uint32_t* marks) {
  allpass_run(ap.line, ap.delay, s, n, marks,
              [](auto x, auto r, auto& w) __attribute__((always_inline)) { return room_allpass(x, r, w); });
}

// One sample of eight Room loops side by side, with their damping poles z,
// blends e and gains g: the damping states stepped with what the loops read,
// y, and the loops' common input x; answers what goes back into the loops.
[[gnu::always_inline]] inline Float8 room_loops_step(Float8 z, Float8 e, Float8 g, Float8& state, Float8 y, float x) {
  state = normal_or_zero(z * state + (1.0f - z) * y);
  return normal_or_zero(x + g * (e * y + (1.0f - e) * state));
}

// process_run of any network: pieces of at most its run_limit samples, each
// through run_piece unless the network could come to rest in it (its
// stillness count, rising by at most 1 a sample, could reach its ceiling).
template <class Bank>
void run_in_pieces(Bank& bank, const float* a, const float* b, float* left, float* right, std::size_t n) {
  for (std::size_t from = 0; from < n;) {
    const std::size_t m = std::min(bank.run_limit, n - from);
    if (bank.stillness.still + m > bank.stillness.needed) {
      for (std::size_t i = from; i < from + m; ++i) {
        const Stereo o = bank.process(a[i], b[i]);
        left[i] = o.left;
        right[i] = o.right;
      }
    } else {
      bank.run_piece(a + from, b + from, left + from, right + from, m);
    }
    from += m;
  }
}

// The shortest of a network's read distances, held to 1 .. kMaxRun.
std::size_t run_limit_of(std::size_t shortest) { return std::clamp<std::size_t>(shortest, 1, kMaxRun); }

}  // namespace

float DiffuserAllpass::process(float s, float& stored) {
  float w;
  const float out = diffuse(s, line.read(delay), coefficient, w);
  line.write(w);
  stored += std::fabs(w);
  return out;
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

// With g++, the Hall's step and the networks' steps over pieces of a run are
// built twice, for AVX2 and for the baseline, and chosen once when the library
// loads: the eight-lane steps are one AVX instruction each where the processor
// has them, two SSE2 ones elsewhere, with the same results to the bit. (clang
// refuses the helpers' wide vectors across the two builds; its builds, the
// fuzzing ones, take the baseline. So do ThreadSanitizer builds: the loader
// runs the chooser before the sanitizer's runtime is up.)
#if defined(__clang__) || defined(__SANITIZE_THREAD__)
#define NETWORK_STEP_CLONES
#else
#define NETWORK_STEP_CLONES [[gnu::target_clones("avx2", "default")]]
#endif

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
  std::size_t shortest = kMaxRun;
  for (const auto* loops : {&loops_left, &loops_right}) {
    for (const FeedbackDelay& fd : *loops) shortest = std::min(shortest, fd.delay);
  }
  for (const auto* aps : {&allpasses_left, &allpasses_right}) {
    for (const RoomAllpass& ap : *aps) shortest = std::min(shortest, ap.delay);
  }
  run_limit = run_limit_of(shortest);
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

NETWORK_STEP_CLONES Stereo RoomBank::process(float a, float b) {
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
  Float8 state_left = load_run<Float8>(state.data());
  Float8 state_right = load_run<Float8>(state.data() + 8);
  const Float8 w_left = room_loops_step(load_run<Float8>(lanes.damping.data()), load_run<Float8>(lanes.blend.data()),
                                        load_run<Float8>(lanes.gain.data()), state_left, load_run<Float8>(y.data()), x);
  const Float8 w_right =
      room_loops_step(load_run<Float8>(lanes.damping.data() + 8), load_run<Float8>(lanes.blend.data() + 8),
                      load_run<Float8>(lanes.gain.data() + 8), state_right, load_run<Float8>(y.data() + 8), x);
  // The bits of everything stored, ORed: 0 for zeros only (flushed values are
  // +0 or normal).
  const std::uint32_t touched = or_lanes(Int8(w_left) | Int8(w_right) | Int8(state_left) | Int8(state_right));
  for (std::size_t k = 0; k < 8; ++k) {
    loops_left[k].damping_state = state_left[k];
    loops_right[k].damping_state = state_right[k];
    loops_left[k].line.write(w_left[k]);
    loops_right[k].line.write(w_right[k]);
  }
  float stored = touched != 0 ? 1.0f : 0.0f;
  float left = 0.0f;
  float right = 0.0f;
  for (std::size_t k = 0; k < 8; ++k) {
    left += y[k];
    right += y[8 + k];
  }
  const auto allpass = [&stored](RoomAllpass& ap, float s) {
    float w;
    const float out = room_allpass(s, ap.line.read(ap.delay), w);
    ap.line.write(w);
    stored += std::fabs(w);
    return out;
  };
  for (RoomAllpass& ap : allpasses_left) left = allpass(ap, left);
  for (RoomAllpass& ap : allpasses_right) right = allpass(ap, right);
  stillness.note(stored);
  return {left * output_gain, right * output_gain};
}

void RoomBank::process_run(const float* a, const float* b, float* left, float* right, std::size_t n) {
  run_in_pieces(*this, a, b, left, right, n);
}

NETWORK_STEP_CLONES void RoomBank::run_piece(const float* a, const float* b, float* left, float* right,
                                             std::size_t n) {
  alignas(32) std::array<float, kMaxRun> x;
  over_run<Float8>(n, [&](auto lane, std::size_t i) __attribute__((always_inline)) {
    using T = decltype(lane);
    store_run(x.data() + i, (load_run<T>(a + i) + load_run<T>(b + i)) * 0.5f);
  });
  // Every loop's reads of the piece lie behind its writes: they are taken
  // first, and summed for the two sides.
  alignas(32) float runs[16][kMaxRun];
  std::array<const float*, 16> y;
  for (std::size_t k = 0; k < 8; ++k) {
    y[k] = loops_left[k].line.run_reads(loops_left[k].delay, n, runs[k]);
    y[8 + k] = loops_right[k].line.run_reads(loops_right[k].delay, n, runs[8 + k]);
  }
  over_run<Float8>(n, [&](auto lane, std::size_t i) __attribute__((always_inline)) {
    using T = decltype(lane);
    T l{};
    T r{};
    for (std::size_t k = 0; k < 8; ++k) {
      l += load_run<T>(y[k] + i);
      r += load_run<T>(y[8 + k] + i);
    }
    store_run(left + i, l);
    store_run(right + i, r);
  });

  // The loops step sample by sample, side by side; what they read turns
  // into what they store in place.
  alignas(32) float lanes16[kMaxRun][16];
  runs_to_lanes<16>(y, lanes16, n);
  Float8 state_left;
  Float8 state_right;
  for (std::size_t k = 0; k < 8; ++k) {
    state_left[k] = loops_left[k].damping_state;
    state_right[k] = loops_right[k].damping_state;
  }
  const Float8 z_left = load_run<Float8>(lanes.damping.data());
  const Float8 z_right = load_run<Float8>(lanes.damping.data() + 8);
  const Float8 e_left = load_run<Float8>(lanes.blend.data());
  const Float8 e_right = load_run<Float8>(lanes.blend.data() + 8);
  const Float8 g_left = load_run<Float8>(lanes.gain.data());
  const Float8 g_right = load_run<Float8>(lanes.gain.data() + 8);
  // What each sample stored, side by side (ORed across the lanes only where
  // the stillness count asks), and run by run.
  std::array<Int8, kMaxRun> lane_marks;
  std::array<std::uint32_t, kMaxRun> marks{};
  for (std::size_t i = 0; i < n; ++i) {
    const Float8 w_left =
        room_loops_step(z_left, e_left, g_left, state_left, load_run<Float8>(lanes16[i]), x[i]);
    const Float8 w_right =
        room_loops_step(z_right, e_right, g_right, state_right, load_run<Float8>(lanes16[i] + 8), x[i]);
    store_run(lanes16[i], w_left);
    store_run(lanes16[i] + 8, w_right);
    lane_marks[i] = Int8(w_left) | Int8(w_right) | Int8(state_left) | Int8(state_right);
  }
  for (std::size_t k = 0; k < 8; ++k) {
    loops_left[k].damping_state = state_left[k];
    loops_right[k].damping_state = state_right[k];
  }
  std::array<float*, 16> w;
  for (std::size_t k = 0; k < 16; ++k) w[k] = runs[k];
  lanes_to_runs<16>(lanes16, w, n);
  for (std::size_t k = 0; k < 8; ++k) {
    loops_left[k].line.write_run(w[k], n);
    loops_right[k].line.write_run(w[8 + k], n);
  }

  for (RoomAllpass& ap : allpasses_left) room_allpass_run(ap, left, n, marks.data());
  for (RoomAllpass& ap : allpasses_right) room_allpass_run(ap, right, n, marks.data());
  over_run<Float8>(n, [&](auto lane, std::size_t i) __attribute__((always_inline)) {
    using T = decltype(lane);
    store_run(left + i, load_run<T>(left + i) * output_gain);
    store_run(right + i, load_run<T>(right + i) * output_gain);
  });
  stillness.note_run(n, [&](std::size_t i) { return marks[i] != 0 || or_lanes(lane_marks[i]) != 0; });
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
  // A modulated read lies at least the delay less the depth's ceiling, less
  // 2 for the floor and the oscillators' small drift in amplitude, behind.
  std::size_t shortest = kMaxRun;
  const std::size_t swing = saturating_add(saturating_size(std::ceil(double(mod_depth))), 2);
  for (const std::size_t d : line_delays) shortest = std::min(shortest, d > swing ? d - swing : 1);
  for (const auto* aps : {&allpasses_left, &allpasses_right}) {
    for (const DiffuserAllpass& ap : *aps) shortest = std::min(shortest, ap.delay);
  }
  run_limit = run_limit_of(shortest);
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

// Where the eight lines' reads start: each line's store, and as lanes its
// write position less 3 and its mask (positions modulo 2^32, which the masks
// keep exact; the longest line at the highest rate is far shorter).
struct HallReadPlaces {
  std::array<const float*, 8> stores;
  Int8 from;
  Int8 mask;
};

[[gnu::always_inline]] inline HallReadPlaces hall_read_places(const HallBank& bank) {
  HallReadPlaces at;
  for (std::size_t i = 0; i < 8; ++i) {
    const DelayLine& line = bank.lines[i];
    at.stores[i] = line.store();
    at.from[i] = std::int32_t(line.write_pos() - 3);
    at.mask[i] = std::int32_t(line.mask());
  }
  return at;
}

// The eight lines' read delays for the modulations `sin`, held as
// DelayLine::read_cubic holds them.
[[gnu::always_inline]] inline Float8 hall_read_delays(const HallBank& bank, Float8 sin) {
  const Float8 longest = load8(bank.lanes.read_limit);
  Float8 d = load8(bank.lanes.read_base) + sin * bank.mod_depth;
  d = d >= 1.0f ? d : Float8{} + 1.0f;  // NaN -> 1
  return d > longest ? longest : d;
}

// The eight lines' reads at the held delays d for the sample `ahead` samples
// past the write positions of `at`, before any line is written there:
// DelayLine::read_cubic's, lane by lane. Each lane's four samples lie side by
// side, oldest first, unless its ring wraps inside them: one load a lane,
// then a transpose into one vector per sample.
[[gnu::always_inline]] inline Float8 hall_reads(const HallReadPlaces& at, Float8 d, std::size_t ahead) {
  const Int8 whole = __builtin_convertvector(d, Int8);
  const Float8 t = d - __builtin_convertvector(whole, Float8);
  const Int8 q = (at.from + std::int32_t(ahead) - whole) & at.mask;
  std::array<Quad, 4> low;
  std::array<Quad, 4> high;
  if (or_lanes(q > at.mask - 3) == 0) {
    for (std::size_t j = 0; j < 4; ++j) {
      low[j] = load_quad(at.stores[j] + q[j]);
      high[j] = load_quad(at.stores[4 + j] + q[4 + j]);
    }
  } else {
    const auto row = [&](std::size_t j) {
      const float* store = at.stores[j];
      const std::int32_t m = at.mask[j];
      return Quad{store[q[j]], store[(q[j] + 1) & m], store[(q[j] + 2) & m], store[(q[j] + 3) & m]};
    };
    for (std::size_t j = 0; j < 4; ++j) {
      low[j] = row(j);
      high[j] = row(4 + j);
    }
  }
  const std::array<Quad, 4> l = transpose(low);
  const std::array<Quad, 4> h = transpose(high);
  const auto lanes = [](Quad a, Quad b) -> Float8 { return __builtin_shufflevector(a, b, 0, 1, 2, 3, 4, 5, 6, 7); };
  return cubic_sum(cubic_weights(t), lanes(l[3], h[3]), lanes(l[2], h[2]), lanes(l[1], h[1]), lanes(l[0], h[0]));
}

// One line's reads at the held delays d of the samples from `ahead` on (a
// lane of the samples of a piece), before any of the piece's writes:
// read_cubic's. Eight samples in a row that keep the same whole samples of
// delay, as a slow modulation nearly always does, read one window of the
// store that does not wrap; any others read one at a time.
[[gnu::always_inline]] inline float hall_line_reads(const DelayLine& line, float d, std::size_t ahead) {
  return line.read_tap_ahead(line.cubic_tap(d), ahead);
}

[[gnu::always_inline]] inline Float8 hall_line_reads(const DelayLine& line, Float8 d, std::size_t ahead) {
  const Int8 whole = __builtin_convertvector(d, Int8);
  const std::size_t p = (line.write_pos() + ahead - std::size_t(whole[0])) & line.mask();
  if (or_lanes(whole != whole[0]) == 0 && p >= 3 && p + 7 <= line.mask()) {
    const Float8 t = d - __builtin_convertvector(whole, Float8);
    const float* y = line.store() + p;
    return cubic_sum(cubic_weights(t), load_run<Float8>(y), load_run<Float8>(y - 1), load_run<Float8>(y - 2),
                     load_run<Float8>(y - 3));
  }
  Float8 r;
  for (std::size_t j = 0; j < 8; ++j) r[j] = hall_line_reads(line, d[j], ahead + j);
  return r;
}

// The lines' damping, the matrix and the lines' next inputs `w` for reads r
// behind the halved input allpasses' outputs hl, hr; answers the matrix's
// output, of which lanes 1 and 2 are heard.
[[gnu::always_inline]] inline Float8 hall_mix(const HallBank::Lanes& l, Float8& state, Float8 r, float hl, float hr,
                                              Float8& w) {
  const Float8 damping = load8(l.damping);
  const Float8 blend = load8(l.blend);
  const Float8 gain = load8(l.gain);
  state = normal_or_zero(damping * state + (1.0f - damping) * r);
  const Float8 h = hadamard8((r * blend + state * (1.0f - blend)) * gain);
  w = normal_or_zero(Float8{hl, hl, hl, hl, hr, hr, hr, hr} + h * kInvSqrt8);
  return h;
}

// What the two sides hear of the matrix's output.
[[gnu::always_inline]] inline Stereo hall_heard(Float8 h, float output_gain) {
  return {h[1] * kInvSqrt8 * output_gain, h[2] * kInvSqrt8 * output_gain};
}

}  // namespace

NETWORK_STEP_CLONES Stereo HallBank::process(float a, float b) {
  rotate8(lfos);
  if (stillness.at_rest(a, b)) return {};
  float stored = 0.0f;
  float sl = a;
  float sr = b;
  for (DiffuserAllpass& ap : allpasses_left) sl = ap.process(sl, stored);
  for (DiffuserAllpass& ap : allpasses_right) sr = ap.process(sr, stored);

  // Every line is read before any is written: the matrix mixes this sample's
  // outputs of all eight into each line's next input.
  const Float8 r = hall_reads(hall_read_places(*this), hall_read_delays(*this, load8(lfos.sin)), 0);
  Float8 damped = load8(damping_states);
  Float8 w;
  const Float8 h = hall_mix(lanes, damped, r, 0.5f * sl, 0.5f * sr, w);
  store8(damping_states, damped);
  const Float8 magnitudes = Float8(Int8(damped) & 0x7fffffff) + Float8(Int8(w) & 0x7fffffff);
  for (int i = 0; i < 8; ++i) {
    DelayLine& line = lines[std::size_t(i)];
    line.store()[line.write_pos()] = w[i];
    line.advance();
    stored += magnitudes[i];
  }
  stillness.note(stored);
  return hall_heard(h, output_gain);
}

void HallBank::process_run(const float* a, const float* b, float* left, float* right, std::size_t n) {
  run_in_pieces(*this, a, b, left, right, n);
}

NETWORK_STEP_CLONES void HallBank::run_piece(const float* a, const float* b, float* left, float* right,
                                             std::size_t n) {
  // The modulations turn sample by sample; each line reads the piece at the
  // delays they set, all behind the piece's writes.
  alignas(32) float rows[kMaxRun][8];
  for (std::size_t i = 0; i < n; ++i) {
    rotate8(lfos);
    store_run(rows[i], hall_read_delays(*this, load8(lfos.sin)));
  }
  alignas(32) float runs[8][kMaxRun];
  std::array<float*, 8> run;
  for (std::size_t k = 0; k < 8; ++k) run[k] = runs[k];
  lanes_to_runs<8>(rows, run, n);
  for (std::size_t k = 0; k < 8; ++k) {
    over_run<Float8>(n, [&](auto lane, std::size_t i) __attribute__((always_inline)) {
      using T = decltype(lane);
      store_run(run[k] + i, hall_line_reads(lines[k], load_run<T>(run[k] + i), i));
    });
  }
  runs_to_lanes<8>({run[0], run[1], run[2], run[3], run[4], run[5], run[6], run[7]}, rows, n);
  // The input allpasses, each over the piece.
  std::array<std::uint32_t, kMaxRun> marks{};
  alignas(32) std::array<float, kMaxRun> sl;
  alignas(32) std::array<float, kMaxRun> sr;
  std::copy(a, a + n, sl.data());
  std::copy(b, b + n, sr.data());
  for (DiffuserAllpass& ap : allpasses_left) diffuse_run(ap, sl.data(), n, marks.data());
  for (DiffuserAllpass& ap : allpasses_right) diffuse_run(ap, sr.data(), n, marks.data());

  // The damping steps sample by sample, the lines side by side; what they
  // store takes the place of what they read, and is marked side by side.
  std::array<Int8, kMaxRun> lane_marks;
  Float8 damped = load8(damping_states);
  for (std::size_t i = 0; i < n; ++i) {
    Float8 w;
    const Float8 h = hall_mix(lanes, damped, load_run<Float8>(rows[i]), 0.5f * sl[i], 0.5f * sr[i], w);
    store_run(rows[i], w);
    lane_marks[i] = Int8(damped) | Int8(w);
    const Stereo heard = hall_heard(h, output_gain);
    left[i] = heard.left;
    right[i] = heard.right;
  }
  store8(damping_states, damped);
  lanes_to_runs<8>(rows, run, n);
  for (std::size_t k = 0; k < 8; ++k) lines[k].write_run(run[k], n);
  stillness.note_run(n, [&](std::size_t i) { return marks[i] != 0 || or_lanes(lane_marks[i]) != 0; });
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

Stereo PlateBank::process(float a, float b) {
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
NETWORK_STEP_CLONES void PlateBank::run_piece(const float* a, const float* b, float* left, float* right,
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
    store_run(left + i, plate_heard(load_run<T>(left + i), output_gain));
    store_run(right + i, plate_heard(load_run<T>(right + i), output_gain));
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

std::size_t ReverbFx::predelay_back(std::size_t k) const {
  // After the write, k = 0 is the current input.
  const std::size_t longest = predelay_left_.size() - 1;
  return (k < longest ? k : longest) + 1;
}

float ReverbFx::predelay_tap(const DelayLine& line, std::size_t k) const {
  const std::size_t back = predelay_back(k);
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

namespace {

float setting_target(float setting, float current) {
  return std::isfinite(setting) ? clamp_or(setting, 0.0f, 1.0f, current) : current;
}

}  // namespace

[[gnu::always_inline]] inline void ReverbFx::smooth(float size, float damp) {
  // Once a step leaves both smoothed values as they are, every further step
  // toward the same settings would too.
  if (smoothing_holds(size, damp)) return;
  const float next_size = size_ + (setting_target(size, size_) - size_) * smoothing_coef_;
  const float next_damp = damp_ + (setting_target(damp, damp_) - damp_) * smoothing_coef_;
  smoothing_settled_ = same_bits(next_size, size_) && same_bits(next_damp, damp_);
  settled_size_ = size;
  settled_damp_ = damp;
  size_ = next_size;
  damp_ = next_damp;
}

bool ReverbFx::gains_moved() const {
  return std::fabs(size_ - applied_size_) > kUpdateTolerance || std::fabs(damp_ - applied_damp_) > kUpdateTolerance;
}

[[gnu::always_inline]] inline bool ReverbFx::gains_due() {
  // Gains follow the smoothed size and damp in steps of at most every 32
  // samples, and only when one has moved.
  if (++update_count_ < kUpdatePeriod) return false;
  update_count_ = 0;
  if (!gains_moved()) return false;
  applied_size_ = size_;
  applied_damp_ = damp_;
  return true;
}

void ReverbFx::update_running() {
  for (std::size_t t = 0; t < kTypeCount; ++t) {
    if (type_active_[t]) update(t);
  }
}

[[gnu::always_inline]] inline Stereo ReverbFx::predelay_step(float xl, float xr) {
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
  return {pl, pr};
}

[[gnu::always_inline]] inline void ReverbFx::step_weights(std::size_t type) {
  // The inputs cross over in 20 ms. Weights at their targets stay there
  // until another type is selected.
  if (type == weights_settled_for_) return;
  bool settled = true;
  for (std::size_t t = 0; t < kTypeCount; ++t) {
    float& w = type_weights_[t];
    w = t == type ? min_to(w + type_fade_step_, 1.0f) : max_to(w - type_fade_step_, 0.0f);
    settled = settled && w == (t == type ? 1.0f : 0.0f);
  }
  if (settled) weights_settled_for_ = type;
}

[[gnu::always_inline]] inline bool ReverbFx::counts_toward_retirement(float w, Stereo o) {
  return w == 0.0f && std::fabs(o.left) + std::fabs(o.right) < kSilenceThreshold;
}

[[gnu::always_inline]] inline void ReverbFx::count_silence(std::size_t t, std::size_t type, float w, Stereo o) {
  // A faded-out type rings on until its tail has stayed under the threshold
  // for 0.1 s; its last sample still counts.
  if (t != type && counts_toward_retirement(w, o)) {
    if (++silence_counts_[t] >= silence_limit_) retire(t);
  } else {
    silence_counts_[t] = 0;
  }
}

Stereo ReverbFx::process_awake(Stereo in, float size, float damp, std::uint8_t type_byte) {
  resting_ = false;
  const float xl = std::isfinite(in.left) ? in.left : 0.0f;
  const float xr = std::isfinite(in.right) ? in.right : 0.0f;
  const std::size_t type = selected_type(type_byte);
  if (first_run_) {
    // A fresh start: no crossfade of type or pre-delay, gains straight from
    // the settings.
    first_run_ = false;
    size_ = setting_target(size, size_);
    damp_ = setting_target(damp, damp_);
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
  } else {
    smooth(size, damp);
  }

  step_weights(type);

  // A type that had stopped starts again from silence.
  if (!type_active_[type]) {
    clear_bank(type);
    type_active_[type] = true;
    silence_counts_[type] = 0;
    update(type);
  }

  if (gains_due()) update_running();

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
      count_silence(t, type, type_weights_[t], {});
    }
    bool alone = true;
    for (std::size_t t = 0; t < kTypeCount; ++t) alone = alone && type_active_[t] == (t == type);
    resting_ = alone && weights_settled_for_ == type && smoothing_holds(size, damp) && !gains_moved();
    resting_turns_ = type != 0;
    resting_type_ = type_byte;
    return {};
  }

  const Stereo p = predelay_step(xl, xr);
  Stereo sum;
  for (std::size_t t = 0; t < kTypeCount; ++t) {
    if (!type_active_[t]) continue;
    const float w = type_weights_[t];
    Stereo o;
    switch (t) {
      case 0: o = room_.process(p.left * w, p.right * w); break;
      case 1: o = hall_.process(p.left * w, p.right * w); break;
      default: o = plate_.process(p.left * w, p.right * w); break;
    }
    count_silence(t, type, w, o);
    sum.left += o.left;
    sum.right += o.right;
  }
  return sum;
}

bool ReverbFx::may_rest_within(std::size_t n) const {
  // Coming to rest takes silence into pre-delay lines and networks that have
  // each taken in nothing but zeros for their length; the counts grow by one
  // a sample, so one that is more than n short of its length stays short
  // for the whole run. A network that may retire within the run stops
  // holding the Reverb back from the sample after.
  const auto reaches = [n](const Stillness& s) { return s.still + n > s.needed; };
  const auto held = [&](std::size_t t, const Stillness& s) {
    return type_active_[t] && !reaches(s) && silence_counts_[t] + n < silence_limit_;
  };
  return reaches(predelay_stillness_) && !held(0, room_.stillness) && !held(1, hall_.stillness) &&
         !held(2, plate_.stillness);
}

bool ReverbFx::runs_whole(const float* in_left, const float* in_right, std::size_t n) const {
  // Where silence could bring the Reverb to rest, a run with silence in it
  // goes sample by sample.
  if (may_rest_within(n)) {
    for (std::size_t i = 0; i < n; ++i) {
      if (in_left[i] == 0.0f && in_right[i] == 0.0f) return false;
    }
  }
  return true;
}

void ReverbFx::predelay_run(const float* xl, const float* xr, float* pl, float* pr, std::size_t n) {
  // Without a crossfade, a new length or settling reads, the step writes
  // the input and reads one tap: the stretch writes all its inputs, then
  // reads the taps, as long as no write of the stretch lands where an
  // earlier sample's tap reads.
  const std::size_t back = predelay_back(predelay_to_);
  if (predelay_settling_ || predelay_fade_ < 1.0f || predelay_to_ != predelay_target_ ||
      back + n > predelay_left_.mask() + 2) {
    for (std::size_t i = 0; i < n; ++i) {
      const Stereo p = predelay_step(xl[i], xr[i]);
      pl[i] = p.left;
      pr[i] = p.right;
    }
    return;
  }
  predelay_left_.write_run(xl, n);
  predelay_right_.write_run(xr, n);
  predelay_stillness_.note_run(n, [&](std::size_t i) { return std::fabs(xl[i]) + std::fabs(xr[i]) != 0.0f; });
  alignas(32) std::array<float, kMaxRun> scratch;
  const float* l = predelay_left_.run_reads(back + n - 1, n, scratch.data());
  std::copy(l, l + n, pl);
  const float* r = predelay_right_.run_reads(back + n - 1, n, scratch.data());
  std::copy(r, r + n, pr);
}

std::size_t ReverbFx::until_retirement(std::size_t t, std::size_t type, std::size_t n) const {
  // A count grows by at most one a sample, and a running type's is below
  // the limit.
  if (t == type) return n;
  return std::min<std::size_t>(n, silence_limit_ - silence_counts_[t]);
}

void ReverbFx::count_silence_run(std::size_t t, std::size_t type, const float* weights, const float* left,
                                 const float* right, std::size_t n) {
  // The selected type's count stays at 0 whatever it answers. Another's
  // starts again after the last sample that does not count, if any.
  std::size_t last = n;  // one past the last sample that does not count
  if (t != type) {
    while (last > 0 && counts_toward_retirement(weights[last - 1], {left[last - 1], right[last - 1]})) --last;
  }
  silence_counts_[t] = last > 0 ? std::uint32_t(n - last) : silence_counts_[t] + std::uint32_t(n);
  if (silence_counts_[t] >= silence_limit_) retire(t);
}

void ReverbFx::run_bank(std::size_t t, const float* a, const float* b, float* left, float* right, std::size_t n) {
  switch (t) {
    case 0: room_.process_run(a, b, left, right, n); break;
    case 1: hall_.process_run(a, b, left, right, n); break;
    default: plate_.process_run(a, b, left, right, n); break;
  }
}

void ReverbFx::run_networks(const float* pl, const float* pr, const std::array<const float*, kTypeCount>& weights,
                            float* wet_left, float* wet_right, std::size_t n, std::size_t type) {
  std::fill(wet_left, wet_left + n, 0.0f);
  std::fill(wet_right, wet_right + n, 0.0f);
  alignas(32) std::array<float, kMaxRun> a;
  alignas(32) std::array<float, kMaxRun> b;
  alignas(32) std::array<float, kMaxRun> left;
  alignas(32) std::array<float, kMaxRun> right;
  for (std::size_t t = 0; t < kTypeCount; ++t) {
    if (!type_active_[t]) continue;
    const float* w = weights[t];
    for (std::size_t i = 0; i < n; ++i) {
      a[i] = pl[i] * w[i];
      b[i] = pr[i] * w[i];
    }
    // A faded-out type takes the samples up to the first that may retire it
    // in one piece, then the next: one that retires takes no sample after
    // it, and its last one still sounds.
    std::size_t ran = 0;
    while (ran < n && type_active_[t]) {
      const std::size_t m = until_retirement(t, type, n - ran);
      run_bank(t, a.data() + ran, b.data() + ran, left.data() + ran, right.data() + ran, m);
      count_silence_run(t, type, w + ran, left.data() + ran, right.data() + ran, m);
      ran += m;
    }
    for (std::size_t i = 0; i < ran; ++i) {
      wet_left[i] += left[i];
      wet_right[i] += right[i];
    }
  }
}

void ReverbFx::process_block(const float* in_left, const float* in_right, float* out_left, float* out_right,
                             std::size_t n, const FxSettings& s) {
  run_block(in_left, in_right, out_left, out_right, n, &s, 0);
}

void ReverbFx::process_moving(const float* in_left, const float* in_right, float* out_left, float* out_right,
                              std::size_t n, const FxSettings* settings) {
  bool one_type = true;
  for (std::size_t i = 1; i < n; ++i) one_type = one_type && settings[i].reverb_type == settings[0].reverb_type;
  if (one_type) {
    run_block(in_left, in_right, out_left, out_right, n, settings, 1);
    return;
  }
  for (std::size_t i = 0; i < n; ++i) {
    const Stereo y = process({in_left[i], in_right[i]}, settings[i]);
    out_left[i] = y.left;
    out_right[i] = y.right;
  }
}

NETWORK_STEP_CLONES void ReverbFx::run_block(const float* in_left, const float* in_right, float* out_left,
                                             float* out_right, std::size_t n, const FxSettings* settings,
                                             std::size_t stride) {
  const FxSettings& s = settings[0];
  const std::size_t type = selected_type(s.reverb_type);
  if (n > 0 && n <= kMaxRun && (first_run_ || !type_active_[type])) {
    // A start clears and tunes a network between the first sample's
    // smoothing and its step: that sample goes alone.
    const Stereo y = process({in_left[0], in_right[0]}, s);
    out_left[0] = y.left;
    out_right[0] = y.right;
    run_block(in_left + 1, in_right + 1, out_left + 1, out_right + 1, n - 1, settings + stride, stride);
    return;
  }
  if (n == 0 || n > kMaxRun || !runs_whole(in_left, in_right, n)) {
    for (std::size_t i = 0; i < n; ++i) {
      const Stereo y = process({in_left[i], in_right[i]}, settings[i * stride]);
      out_left[i] = y.left;
      out_right[i] = y.right;
    }
    return;
  }
  // The steps of process_awake that remain with the selected type running
  // and the Reverb not coming to rest. The type weights of every sample
  // come first; the smoothing goes ahead sample by sample up to the next
  // gain update; the pre-delay and the networks take the stretch before it,
  // the networks' sum collected in the out arrays.
  resting_ = false;
  alignas(32) std::array<float, kMaxRun> xl;
  alignas(32) std::array<float, kMaxRun> xr;
  for (std::size_t i = 0; i < n; ++i) {
    xl[i] = finite_or(in_left[i], 0.0f);
    xr[i] = finite_or(in_right[i], 0.0f);
  }
  alignas(32) std::array<std::array<float, kMaxRun>, kTypeCount> weights;
  if (weights_settled_for_ == type) {
    for (std::size_t t = 0; t < kTypeCount; ++t) {
      if (type_active_[t]) std::fill(weights[t].begin(), weights[t].begin() + n, type_weights_[t]);
    }
  } else {
    for (std::size_t i = 0; i < n; ++i) {
      step_weights(type);
      for (std::size_t t = 0; t < kTypeCount; ++t) weights[t][i] = type_weights_[t];
    }
  }
  alignas(32) std::array<float, kMaxRun> pl;
  alignas(32) std::array<float, kMaxRun> pr;
  std::size_t smoothed = 0;
  for (std::size_t from = 0; from < n;) {
    bool due = false;
    // Settled smoothing changes nothing, and with the gains at the smoothed
    // values no check finds them due: only the count moves. (Targets that
    // move from sample to sample are stepped toward one by one.)
    if (stride == 0 && smoothing_holds(s.reverb_size, s.reverb_damp) && !gains_moved()) {
      update_count_ = std::uint32_t((update_count_ + (n - smoothed)) % kUpdatePeriod);
      smoothed = n;
    }
    while (smoothed < n && !due) {
      const FxSettings& at = settings[smoothed * stride];
      smooth(at.reverb_size, at.reverb_damp);
      due = gains_due();
      ++smoothed;
    }
    // A sample whose gains are due takes them before its networks' step.
    const std::size_t to = due ? smoothed - 1 : smoothed;
    predelay_run(xl.data() + from, xr.data() + from, pl.data() + from, pr.data() + from, to - from);
    run_networks(pl.data() + from, pr.data() + from,
                 {weights[0].data() + from, weights[1].data() + from, weights[2].data() + from}, out_left + from,
                 out_right + from, to - from, type);
    if (due) update_running();
    from = to;
  }
  // Width and Mix: the one record's for every sample, or each sample's own.
  const float width = width_of(s);
  const float mix = finite_or(s.reverb_mix, 0.0f);
  alignas(32) std::array<float, kMaxRun> widths;
  alignas(32) std::array<float, kMaxRun> mixes;
  for (std::size_t i = 0; stride != 0 && i < n; ++i) {
    widths[i] = width_of(settings[i]);
    mixes[i] = finite_or(settings[i].reverb_mix, 0.0f);
  }
  over_run<Float8>(n, [&](auto lane, std::size_t i) __attribute__((always_inline)) {
    using T = decltype(lane);
    const T in_l = load_run<T>(in_left + i);
    const T in_r = load_run<T>(in_right + i);
    const T wet_l = load_run<T>(out_left + i);
    const T wet_r = load_run<T>(out_right + i);
    T left;
    T right;
    if (stride == 0) {
      reverb_width_and_mix(in_l, in_r, wet_l, wet_r, width, mix, left, right);
    } else {
      reverb_width_and_mix(in_l, in_r, wet_l, wet_r, load_run<T>(widths.data() + i), load_run<T>(mixes.data() + i),
                           left, right);
    }
    store_run(out_left + i, left);
    store_run(out_right + i, right);
  });
}

}  // namespace fernhook::effects
