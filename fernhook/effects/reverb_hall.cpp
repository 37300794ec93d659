// g++ warns that eight-float vectors passed by value change the ABI without
// AVX; none is passed by value here (the eight-lane helpers are always
// inlined).
#pragma GCC diagnostic ignored "-Wpsabi"

#include "fernhook/effects/reverb_hall.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "fernhook/effects/numeric.h"
#include "fernhook/effects/run_lanes.h"

namespace fernhook::effects {

namespace {

// Hall lines (prime at 44.1 kHz, so no two share a mode), its input allpasses
// and the angular rates 2 pi f of the line modulations, 0.31 .. 0.79 Hz.
constexpr std::array<float, 8> kHallLines = {1201, 1361, 1559, 1693, 1873, 2027, 2251, 2399};
constexpr std::array<float, 4> kHallAllpassesLeft = {210, 159, 562, 410};
constexpr std::array<float, 4> kHallAllpassesRight = {233, 173, 541, 389};
constexpr float kHallAllpassCoef = 0.6f;
constexpr std::array<float, 8> kHallModulation = {1.9477875f, 2.3247786f, 2.7017698f, 3.3300881f,
                                                  3.7070792f, 4.2097344f, 4.4610615f, 4.9637165f};
constexpr float kInvSqrt8 = 0.35355338f;

// The constant of the loudness normalisation.
constexpr float kHallLoudness = 1.95f;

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
std::array<float, N> filled(float v) {
  std::array<float, N> a{};
  a.fill(v);
  return a;
}

// Eight lines through the steps of the one-line rotation.
[[gnu::always_inline]] inline void rotate8(HallBank::LfoSet& l) {
  const Float8 sin = load<Float8>(l.sin.data());
  const Float8 cos = load<Float8>(l.cos.data());
  const Float8 step_sin = load<Float8>(l.step_sin.data());
  const Float8 step_cos = load<Float8>(l.step_cos.data());
  Float8 s = sin * step_cos + cos * step_sin;
  Float8 c = cos * step_cos - sin * step_sin;
  if (++l.count == kLfoRenormalisePeriod) {
    l.count = 0;
    Float8 r = s * s + c * c;
    for (int i = 0; i < 8; ++i) r[i] = std::sqrt(r[i]);
    s /= r;
    c /= r;
  }
  store(l.sin.data(), s);
  store(l.cos.data(), c);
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

HallBank::HallBank(float rate)
    : NetworkSteps(kNetworkKernels<HallBank>),
      lines(hall_lines(rate)),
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
  stillness.take_rings(*this);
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
  const Float8 longest = load<Float8>(bank.lanes.read_limit.data());
  Float8 d = load<Float8>(bank.lanes.read_base.data()) + sin * bank.mod_depth;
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
  std::array<Float4, 4> low;
  std::array<Float4, 4> high;
  if (or_lanes(q > at.mask - 3) == 0) {
    for (std::size_t j = 0; j < 4; ++j) {
      low[j] = load<Float4>(at.stores[j] + q[j]);
      high[j] = load<Float4>(at.stores[4 + j] + q[4 + j]);
    }
  } else {
    const auto row = [&](std::size_t j) {
      const float* store = at.stores[j];
      const std::int32_t m = at.mask[j];
      return Float4{store[q[j]], store[(q[j] + 1) & m], store[(q[j] + 2) & m], store[(q[j] + 3) & m]};
    };
    for (std::size_t j = 0; j < 4; ++j) {
      low[j] = row(j);
      high[j] = row(4 + j);
    }
  }
  const std::array<Float4, 4> l = transpose(low);
  const std::array<Float4, 4> h = transpose(high);
  const auto lanes = [](Float4 a, Float4 b) -> Float8 { return __builtin_shufflevector(a, b, 0, 1, 2, 3, 4, 5, 6, 7); };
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
    return cubic_sum(cubic_weights(t), load<Float8>(y), load<Float8>(y - 1), load<Float8>(y - 2), load<Float8>(y - 3));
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
  const Float8 damping = load<Float8>(l.damping.data());
  const Float8 blend = load<Float8>(l.blend.data());
  const Float8 gain = load<Float8>(l.gain.data());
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

[[gnu::always_inline]] inline Stereo HallBank::step(float a, float b) {
  rotate8(lfos);
  if (stillness.at_rest(a, b)) return {};
  float stored = 0.0f;
  float sl = a;
  float sr = b;
  for (DiffuserAllpass& ap : allpasses_left) sl = ap.process(sl, stored);
  for (DiffuserAllpass& ap : allpasses_right) sr = ap.process(sr, stored);

  // Every line is read before any is written: the matrix mixes this sample's
  // outputs of all eight into each line's next input.
  const Float8 r = hall_reads(hall_read_places(*this), hall_read_delays(*this, load<Float8>(lfos.sin.data())), 0);
  Float8 damped = load<Float8>(damping_states.data());
  Float8 w;
  const Float8 h = hall_mix(lanes, damped, r, 0.5f * sl, 0.5f * sr, w);
  store(damping_states.data(), damped);
  const Float8 magnitudes = magnitude(damped) + magnitude(w);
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

[[gnu::always_inline]] inline void HallBank::piece(const float* a, const float* b, float* left, float* right,
                                                   std::size_t n) {
  // The modulations turn sample by sample; each line reads the piece at the
  // delays they set, all behind the piece's writes.
  alignas(32) float rows[kMaxRun][8];
  for (std::size_t i = 0; i < n; ++i) {
    rotate8(lfos);
    store(rows[i], hall_read_delays(*this, load<Float8>(lfos.sin.data())));
  }
  alignas(32) float runs[8][kMaxRun];
  std::array<float*, 8> run;
  for (std::size_t k = 0; k < 8; ++k) run[k] = runs[k];
  lanes_to_runs<8>(rows, run, n);
  for (std::size_t k = 0; k < 8; ++k) {
    over_run<Float8>(n, [&](auto lane, std::size_t i) __attribute__((always_inline)) {
      using T = decltype(lane);
      store(run[k] + i, hall_line_reads(lines[k], load<T>(run[k] + i), i));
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
  Float8 damped = load<Float8>(damping_states.data());
  for (std::size_t i = 0; i < n; ++i) {
    Float8 w;
    const Float8 h = hall_mix(lanes, damped, load<Float8>(rows[i]), 0.5f * sl[i], 0.5f * sr[i], w);
    store(rows[i], w);
    lane_marks[i] = Int8(damped) | Int8(w);
    const Stereo heard = hall_heard(h, output_gain);
    left[i] = heard.left;
    right[i] = heard.right;
  }
  store(damping_states.data(), damped);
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

}  // namespace fernhook::effects
