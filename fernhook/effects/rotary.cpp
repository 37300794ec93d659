#include "fernhook/effects/rotary.h"

#include <cmath>
#include <cstdint>
#include <limits>

#include "fernhook/effects/numeric.h"
#include "fernhook/lanes.h"

namespace fernhook::effects {

namespace {

// Target rates by speed (Stop, Slow, Fast). The drum turns the other way.
constexpr std::array<double, 3> kHornRates{0.0, 0.7333333333333333, 6.7};
constexpr std::array<double, 3> kDrumRates{0.0, -0.7, -6.2};

// Ramp times in seconds: the light horn follows quickly, the heavy drum slowly.
constexpr float kHornAccel = 1.8f;
constexpr float kHornDecel = 2.4f;
constexpr float kHornBrake = 0.6f;
constexpr float kDrumAccel = 7.0f;
constexpr float kDrumDecel = 5.5f;
constexpr float kDrumBrake = 1.375f;

// Below this rate a rotor heading for standstill stops outright.
constexpr double kStopRate = 0.01;

// The horn's mirror source is its reflection in the back wall.
constexpr float kMirrorOffset = -2.0f * kRotaryBackWall;
constexpr float kClosest = 0.001f;  // m: no path is shorter, so 1/r stays finite
constexpr float kFarthestMic = 2.0f;  // m, the longest Distance
constexpr float kTiny = 1e-24f;

constexpr float kHornLowpass = 5500.0f;
constexpr float kHornLowpassResonance = 0.29289323f;  // damping sqrt 2: Butterworth
constexpr float kSplitDamping = 2.0f;                 // no resonance: Linkwitz-Riley halves

// Room in every line for 6 m of travel (6 / 343 s) plus the reads' margins,
// rounded up to a power of two.
std::size_t rotary_line_length(float rate) {
  const std::size_t travel = saturating_size(std::ceil(0.017492711 * double(rate)));
  const std::size_t needed = saturating_add(travel, 8);
  std::size_t length = 1;
  while (length < needed && length <= std::numeric_limits<std::size_t>::max() / 2) length *= 2;
  return length;
}

// A run writes all its samples into the lines before it reads them, each
// sample's reads taking the lines as they stood after its own write. Those
// reads must find their samples still there after the run's later writes:
// the longest path, from the farthest microphone to the far side of the
// horn's mirror, leaves enough of the line's 6 m for a whole run and a
// read's four samples even at the lowest rate.
static_assert((6.0 - (kFarthestMic + 2.0 * kRotaryBackWall + kHornSource.radius)) * kMinSampleRate /
                  RotaryFx::kSoundSpeed >=
              double(kMaxRun) + 4.0);

Rotor make_rotor(float accel, float decel, float brake, float rate) {
  Rotor r;
  r.accel_coef = rotor_ramp_coef(accel, rate);
  r.decel_coef = rotor_ramp_coef(decel, rate);
  r.brake_coef = rotor_ramp_coef(brake, rate);
  return r;
}

// A rotor's paths to the microphones are worked out side by side in four
// lanes, each lane doing the operations of its path alone, so each gives
// that path's bits. A sample's step takes the paths as the lanes: the direct
// paths to the left and the right microphone, then the mirror's (a rotor
// without a mirror computes and drops those two). A run's step takes one
// path at a time with four samples of the run as the lanes.

// Where a rotor at `phase` faces: the cosine and the sine of its angle.
struct Facing {
  float c = 1.0f;
  float s = 0.0f;
};

[[gnu::always_inline]] inline Facing facing(double phase) {
  const float theta = 2.0f * kPi * float(phase);
  return {std::cos(theta), std::sin(theta)};
}

// Paths from sources at (sx, sy) that face (fx, fy) to microphones at (mx,
// my): their lengths r, no shorter than kClosest, and mu, the cosine of the
// angle between where the source faces and where the microphone is.
struct Paths {
  Float4 r;
  Float4 mu;
};

[[gnu::always_inline]] inline Paths paths(Float4 mx, Float4 my, Float4 sx, Float4 sy, Float4 fx, Float4 fy) {
  const Float4 dx = mx - sx;
  const Float4 dy = my - sy;
  Float4 r = sqrt_lanes(dx * dx + dy * dy);
  r = r > kClosest ? r : splat<Float4>(kClosest);
  return {r, (fx * dx + fy * dy) / r};
}

// The direction-dependent gain and one-pole coefficient for mu, the cosine of
// the angle between where the source faces and where the microphone is:
// mu held to -1 .. 1 (NaN: 1), p = (1 - mu) / 2 x 64 between two entries.
struct DirectivityLookup {
  Float4 gain;
  Float4 coef;
};

[[gnu::always_inline]] inline DirectivityLookup look_up(const Directivity& dir, Float4 mu) {
  Float4 m = mu < -1.0f ? splat<Float4>(-1.0f) : mu;
  m = m > 1.0f ? splat<Float4>(1.0f) : m;
  m = mu != mu ? splat<Float4>(1.0f) : m;
  // With mu in -1 .. 1, (1 - mu) / 2 lies in 0 .. 1 as it stands.
  const Float4 p = (1.0f - m) * 0.5f * 64.0f;
  Int4 i = __builtin_convertvector(p, Int4);
  i = i > 63 ? Int4{63, 63, 63, 63} : i;
  const Float4 f = p - __builtin_convertvector(i, Float4);
  // Per lane the row gain(k), coef(k), gain(k + 1), coef(k + 1), turned
  // into those four lane sets.
  std::array<Float4, 4> rows;
  for (std::size_t l = 0; l < 4; ++l) rows[l] = load<Float4>(dir.pairs.data() + 2 * std::size_t(i[l]));
  const auto [g0, c0, g1, c1] = transpose(rows);
  return {g0 + (g1 - g0) * f, c0 + (c1 - c0) * f};
}

// One microphone path's low-passed pickup: the state follows the line's
// signal through the direction's one-pole; a state that is not finite
// restarts from 0 and one in the denormal range is flushed.
[[gnu::always_inline]] inline Float4 follow(Float4 state, Float4 v, Float4 coef) {
  return at_least_or_zero(state + (v - state) * coef, kTiny);
}

// A rotor's one-pole states in the paths' lanes, and back (the mirror's only
// for a rotor that has one).
[[gnu::always_inline]] inline Float4 state_lanes(const MicStates& states) {
  return Float4{states[0][0], states[1][0], states[0][1], states[1][1]};
}

[[gnu::always_inline]] inline void keep_states(MicStates& states, Float4 sigma, const RotorSource& source) {
  states[0][0] = sigma[0];
  states[1][0] = sigma[1];
  if (source.reflection > 0.0f) {
    states[0][1] = sigma[2];
    states[1][1] = sigma[3];
  }
}

// What a microphone hears of a path: the path's low-passed pickup sigma at
// the path's level (the microphones' distance over the path's length) and
// directivity gain.
template <typename T>
[[gnu::always_inline]] inline T heard(T level, T sigma, T gain) {
  return level * sigma * gain;
}

// read_linear, lane by lane, for the first `lanes` lanes, lane l reading the
// line as it stood age[l] writes ago (see read_cubic_lanes).
[[gnu::always_inline]] inline Float4 read_linear(const DelayLine& line, Float4 delay, int lanes, Int4 age) {
  const float longest = float(line.size() - 1);
  Float4 t = delay > 0.0f ? delay : splat<Float4>(0.0f);  // NaN -> 0
  t = t > longest ? splat<Float4>(longest) : t;
  const Int4 t0 = __builtin_convertvector(t, Int4);
  // Each lane's two samples, read(t0 + 2) then read(t0 + 1), lie side by
  // side in the store unless the ring wraps between them: one load per lane,
  // then the pairs turned into one quad per sample. (The Rotary's lines are
  // short: their places fit 32-bit lanes.)
  const float* store = line.store();
  const Int4 mask = Int4{} + std::int32_t(line.mask());
  const Int4 p = (Int4{} + std::int32_t(line.write_pos() - 2) - age - t0) & mask;
  const bool wraps = (sign_bits(p == mask) & ((1u << lanes) - 1u)) != 0;
  std::array<Float4, 4> pairs{};
  for (int l = 0; l < lanes; ++l) {
    const float* at = store + p[l];
    pairs[std::size_t(l)] = wraps ? Float4{at[0], store[(p[l] + 1) & mask[l]], 0.0f, 0.0f} : load_pair(at);
  }
  const Float4 low = __builtin_shufflevector(pairs[0], pairs[1], 0, 4, 1, 5);
  const Float4 high = __builtin_shufflevector(pairs[2], pairs[3], 0, 4, 1, 5);
  const Float4 b = __builtin_shufflevector(low, high, 0, 1, 4, 5);
  const Float4 a = __builtin_shufflevector(low, high, 2, 3, 6, 7);
  return linear_blend(a, b, t - __builtin_convertvector(t0, Float4));
}

// The places read(k) takes at four samples of a run whose samples are all
// written, ages later .. later - 3: four neighbouring places, oldest first.
[[gnu::always_inline]] inline Float4 read_run(const DelayLine& line, std::size_t k, std::int32_t later) {
  const std::size_t m = line.mask();
  const std::size_t p = (line.write_pos() - std::size_t(later) - k) & m;
  if (p + 3 <= m) return load<Float4>(line.store() + p);
  const float* store = line.store();
  return Float4{store[p], store[(p + 1) & m], store[(p + 2) & m], store[(p + 3) & m]};
}

// A rotor's read of its line at the paths' delays, for the first `lanes`
// lanes (the cubic read takes all four), lane l as the line stood age[l]
// writes ago.
[[gnu::always_inline]] inline Float4 read_rotor_line(const DelayLine& line, const RotorSource& source, Float4 delay,
                                                     int lanes, Int4 age) {
  return source.cubic_read ? read_cubic_lanes_in_step<4>({&line, &line, &line, &line}, delay, age)
                           : read_linear(line, delay, lanes, age);
}

// The samples i .. i + 3 of a run of n: those past its end read 0 and are
// not stored.
[[gnu::always_inline]] inline Float4 load_part(const float* run, std::size_t i, std::size_t n) {
  if (i + 4 <= n) return load<Float4>(run + i);
  Float4 q{};
  for (std::size_t k = 0; i + k < n; ++k) q[k] = run[i + k];
  return q;
}

[[gnu::always_inline]] inline void store_part(float* run, std::size_t i, std::size_t n, Float4 q) {
  if (i + 4 <= n) return store(run + i, q);
  for (std::size_t k = 0; i + k < n; ++k) run[i + k] = q[k];
}

// One rotor over a run, its paths worked out ahead of their one-poles: by
// sample, with the paths as lanes as a sample's step has them, the line's
// signal (which the one-poles then replace with their outputs) and the
// one-pole coefficient; by path, with the samples as lanes, each path's
// level and directivity gain. A rotor without a mirror has only the first
// two paths, and 0 in the one-poles' other two lanes.
struct RotorRun {
  std::array<Float4, kMaxRun> v;
  std::array<Float4, kMaxRun> coef;
  std::array<std::array<float, kMaxRun>, 4> level;
  std::array<std::array<float, kMaxRun>, 4> gain;
};

// The paths of a rotor that faces (c[i], s[i]) at sample i of a run of n,
// whose samples the line holds, the last written last; the facings run on to
// a whole number of quads.
[[gnu::always_inline]] inline void trace_run(const DelayLine& line, const RotorSource& source,
                                             const Directivity& directivity, const MicPair& mics, float q,
                                             float distance, const float* c, const float* s, std::size_t n,
                                             RotorRun& run) {
  const int path_count = source.reflection > 0.0f ? 4 : 2;
  for (std::size_t i = 0; i < n; i += 4) {
    const Float4 fc = load<Float4>(c + i);
    const Float4 fs = load<Float4>(s + i);
    const Float4 sx = source.radius * fc;
    const Float4 sy = source.radius * fs;
    const Float4 mirror_x = kMirrorOffset - sx;
    // Sample i reads the line as it stood after its own write.
    const auto later = std::int32_t(n - 1 - i);
    const Int4 age{later, later - 1, later - 2, later - 3};
    std::array<Float4, 4> v{}, coef{};
    for (int p = 0; p < path_count; ++p) {
      const MicPosition& mic = mics[std::size_t(p & 1)];
      const bool mirror = p >= 2;
      const Paths g =
          paths(splat<Float4>(mic.x), splat<Float4>(mic.y), mirror ? mirror_x : sx, sy, mirror ? -fc : fc, fs);
      const DirectivityLookup dir = look_up(directivity, g.mu);
      v[std::size_t(p)] = read_rotor_line(line, source, q * g.r, 4, age);
      coef[std::size_t(p)] = dir.coef;
      store(run.level[std::size_t(p)].data() + i, distance / g.r);
      store(run.gain[std::size_t(p)].data() + i, dir.gain);
    }
    const std::array<Float4, 4> by_sample = transpose(v);
    const std::array<Float4, 4> coef_by_sample = transpose(coef);
    for (std::size_t k = 0; k < 4; ++k) {
      run.v[i + k] = by_sample[k];
      run.coef[i + k] = coef_by_sample[k];
    }
  }
}

// What the microphones hear of a rotor at samples i .. i + 3 of a traced
// and followed run: left, then right.
[[gnu::always_inline]] inline std::array<Float4, 2> hear_run(const RotorRun& run, const RotorSource& source,
                                                             std::size_t i) {
  const std::array<Float4, 4> sigma = transpose({run.v[i], run.v[i + 1], run.v[i + 2], run.v[i + 3]});
  std::array<Float4, 2> out;
  for (std::size_t p = 0; p < 2; ++p) {
    out[p] = heard(load<Float4>(run.level[p].data() + i), sigma[p], load<Float4>(run.gain[p].data() + i));
    if (source.reflection > 0.0f) {
      const std::size_t m = p + 2;
      out[p] = out[p] + heard(load<Float4>(run.level[m].data() + i), sigma[m], load<Float4>(run.gain[m].data() + i)) *
                            source.reflection;
    }
  }
  return out;
}

}  // namespace

void Rotor::advance(double target, double coef, double sample_rate) {
  rate += (target - rate) * coef;
  if (target == 0.0 && std::fabs(rate) < kStopRate) rate = 0.0;
  phase += rate / sample_rate;
  // Within 0 .. 1 the floor is 0 and the phase stays as it is.
  if (!(phase >= 0.0 && phase < 1.0)) phase -= std::floor(phase);
  // A tiny negative phase wraps to 1.0 in double precision; that is 0 turns.
  if (phase >= 1.0) phase = 0.0;
}

void Rotor::turn(double target, bool brake, double sample_rate) {
  const double coef = brake ? brake_coef : (std::fabs(target) > std::fabs(rate) ? accel_coef : decel_coef);
  advance(target, coef, sample_rate);
}

double rotor_ramp_coef(float seconds, float sample_rate) {
  return -std::expm1(std::log(0.05) / (double(seconds) * double(sample_rate)));
}

Directivity::Directivity(float sample_rate) {
  for (std::size_t k = 0; k < kSize; ++k) {
    const float x = float(k) * 0.015625f;
    gain[k] = std::pow(10.0f, -8.0f * x / 20.0f);
    const float fc = std::fmin(16000.0f * std::exp2(-2.4f * x), 0.45f * sample_rate);
    coef[k] = one_minus_exp(-2.0f * kPi * fc / sample_rate);
    pairs[2 * k] = gain[k];
    pairs[2 * k + 1] = coef[k];
  }
}

LinearTap linear_tap(const DelayLine& line, float delay) {
  const float longest = float(line.size() - 1);
  float t = delay > 0.0f ? delay : 0.0f;  // NaN -> 0
  if (t > longest) t = longest;
  const std::size_t t0 = static_cast<std::size_t>(t);
  return {t0, t - float(t0)};
}

float read_linear(const DelayLine& line, float delay) { return read_linear_tap(line, linear_tap(line, delay)); }

RotaryFx::RotaryFx(float sample_rate)
    : sample_rate_(running_rate(sample_rate)),
      samples_per_metre_(sample_rate_ / kSoundSpeed),
      horn_line_(rotary_line_length(sample_rate_)),
      drum_line_(rotary_line_length(sample_rate_)),
      bass_line_(rotary_line_length(sample_rate_)),
      directivity_(sample_rate_),
      horn_(make_rotor(kHornAccel, kHornDecel, kHornBrake, sample_rate_)),
      drum_(make_rotor(kDrumAccel, kDrumDecel, kDrumBrake, sample_rate_)),
      horn_peak_(biquad_design_f32({EqBandKind::Peak, 2000.0f, 5.0f, 1.0f}, sample_rate_)) {
  const float fs = sample_rate_;
  crossover_high_.tune(min_to(0.45f * fs, 800.0f), fs, kSplitDamping);
  crossover_low_.tune(min_to(0.45f * fs, 200.0f), fs, kSplitDamping);
  phase_align_.tune(min_to(0.45f * fs, 200.0f), fs, kSplitDamping);
  // The resonant filter's own limits on corner and damping, as SvfFilter::update applies them.
  horn_lowpass_.tune(svf_held_cutoff(kHornLowpass, fs), fs, svf_damping(kHornLowpassResonance));
}

void RotaryFx::reset() {
  crossover_high_.clear_state();
  crossover_low_.clear_state();
  phase_align_.clear_state();
  horn_lowpass_.clear_state();
  horn_peak_state_.clear();
  horn_mic_states_ = {};
  drum_mic_states_ = {};
  horn_line_.clear();
  drum_line_.clear();
  bass_line_.clear();
}

MicPair RotaryFx::mic_positions(float distance, float spread) {
  const float d = clamp_or(distance, 0.4f, kFarthestMic, 0.4f);
  const float a = clamp_or(spread, 0.0f, 180.0f, 0.0f) * kPi / 180.0f * 0.5f;
  const float x = d * std::cos(a);
  const float y = d * std::sin(a);
  return {MicPosition{x, y}, MicPosition{x, -y}};
}

namespace {

// What the rotors head for: a rate each, or standstill under the brake.
struct SpinTargets {
  bool brake = false;
  double horn = 0.0;
  double drum = 0.0;
};

SpinTargets spin_targets(const FxSettings& s) {
  const bool brake = s.rotary_brake != 0;
  // A speed byte outside the list is the default speed, Slow.
  const std::size_t speed = s.rotary_speed <= std::uint8_t(RotarySpeed::Fast) ? s.rotary_speed
                                                                               : std::size_t(RotarySpeed::Slow);
  if (brake) return {true, 0.0, 0.0};
  return {false, kHornRates[speed], kDrumRates[speed]};
}

}  // namespace

[[gnu::always_inline]] inline void RotaryFx::spin(const FxSettings& s) {
  const SpinTargets t = spin_targets(s);
  horn_.turn(t.horn, t.brake, double(sample_rate_));
  drum_.turn(t.drum, t.brake, double(sample_rate_));
}

[[gnu::always_inline]] inline RotaryFx::Bands RotaryFx::split(float x) {
  // Second-order Linkwitz-Riley splits: lp and -hp of one step are the two
  // in-phase bands, and lp - hp of the 200 Hz step on the inverted treble is
  // the allpass that lines the treble up with the two lower bands.
  const SvfTaps t1 = crossover_high_.step_tuned(x);
  const SvfTaps t2 = crossover_low_.step_tuned(t1.lp);
  const SvfTaps t3 = phase_align_.step_tuned(-t1.hp);
  const float high = t3.lp - t3.hp;

  // Horn voicing: a presence peak (2 kHz, +5 dB) and the horn's own roll-off.
  const float y = horn_peak_state_.step(horn_peak_, high);
  const float h = horn_lowpass_.step_tuned(y).lp;

  crossover_high_.flush_tiny();
  crossover_low_.flush_tiny();
  phase_align_.flush_tiny();
  horn_lowpass_.flush_tiny();

  return {h, -t2.hp, t2.lp};
}

[[gnu::always_inline]] inline void RotaryFx::write(const Bands& b) {
  // Only normal finite numbers enter the lines: an overflowing band cannot
  // leave infinities behind, nor silence leave subnormals.
  const Float4 written = normal_or_zero(Float4{b.horn, b.mid, b.bass, 0.0f});
  horn_line_.write(written[0]);
  drum_line_.write(written[1]);
  bass_line_.write(written[2]);
}

[[gnu::always_inline]] inline const RotaryFx::Controls& RotaryFx::controls(const FxSettings& s) {
  return controls_.get({s.rotary_dist, s.rotary_spread, s.rotary_bal, s.rotary_mix}, [&] {
    Controls made;
    made.distance = clamp_or(s.rotary_dist, 0.4f, kFarthestMic, 0.4f);
    made.mics = mic_positions(made.distance, clamp_or(s.rotary_spread, 0.0f, 180.0f, 0.0f));
    made.bass = linear_tap(bass_line_, samples_per_metre_ * made.distance);
    const float beta = clamp_or(s.rotary_bal, -1.0f, 1.0f, -1.0f);
    made.horn_gain = std::pow(10.0f, 6.0f * beta / 20.0f);
    made.drum_gain = std::pow(10.0f, -6.0f * beta / 20.0f);
    made.mix = clamp_or(s.rotary_mix, 0.0f, 1.0f, 0.0f);
    return made;
  });
}

namespace {

// The mono sum the rotors play: a sum that is not finite plays silence.
[[gnu::always_inline]] inline float mono(float left, float right) {
  const float x = (left + right) * 0.5f;
  return std::isfinite(x) ? x : 0.0f;
}

// The wet signal of one microphone, and the mix of it with the input.
template <typename T>
[[gnu::always_inline]] inline T wet_mix(T in, T horn, T drum, T bass, float horn_gain, float drum_gain, float mix) {
  const T wet = horn * horn_gain + bass + drum * drum_gain;
  return in + mix * (wet - in);
}

// process_rotor's work with the samples per metre q, inlined into the
// per-sample step.
[[gnu::always_inline]] inline Stereo pick_up(const DelayLine& line, const Rotor& rotor, const RotorSource& source,
                                             const Directivity& directivity, MicStates& states, const MicPair& mics,
                                             float q, float distance) {
  const Facing f = facing(rotor.phase);
  const float R = source.radius;
  const float sx = R * f.c;
  const float sy = R * f.s;
  const float mirror_x = kMirrorOffset - sx;
  const bool mirrored = source.reflection > 0.0f;
  const int lanes = mirrored ? 4 : 2;

  // Lanes: direct to the left and the right microphone, then the mirror's.
  // The mirror source faces (-c, s): it turns the other way behind the wall,
  // and its mu, s dy - c dx, is (-c) dx + s dy to the bit.
  const Float4 mx{mics[0].x, mics[1].x, mics[0].x, mics[1].x};
  const Float4 my{mics[0].y, mics[1].y, mics[0].y, mics[1].y};
  const Paths p = paths(mx, my, Float4{sx, sx, mirror_x, mirror_x}, splat<Float4>(sy), Float4{f.c, f.c, -f.c, -f.c},
                        splat<Float4>(f.s));
  const DirectivityLookup dir = look_up(directivity, p.mu);
  const Float4 v = read_rotor_line(line, source, q * p.r, lanes, Int4{});
  const Float4 sigma = follow(state_lanes(states), v, dir.coef);
  keep_states(states, sigma, source);
  if (!mirrored) return {heard(distance / p.r[0], sigma[0], dir.gain[0]), heard(distance / p.r[1], sigma[1], dir.gain[1])};
  const Float4 h = heard(distance / p.r, sigma, dir.gain) * Float4{1.0f, 1.0f, source.reflection, source.reflection};
  return {h[0] + h[2], h[1] + h[3]};
}

}  // namespace

Stereo RotaryFx::process_rotor(const DelayLine& line, const Rotor& rotor, const RotorSource& source,
                               const Directivity& directivity, MicStates& states, const MicPair& mics,
                               float sample_rate, float distance) {
  return pick_up(line, rotor, source, directivity, states, mics, sample_rate / kSoundSpeed, distance);
}

[[gnu::always_inline]] inline Stereo RotaryFx::step(Stereo in, const FxSettings& s) {
  spin(s);
  write(split(mono(in.left, in.right)));
  const Controls& c = controls(s);

  const float q = samples_per_metre_;
  const float d = c.distance;
  const Stereo horn = pick_up(horn_line_, horn_, kHornSource, directivity_, horn_mic_states_, c.mics, q, d);
  const Stereo drum = pick_up(drum_line_, drum_, kDrumSource, directivity_, drum_mic_states_, c.mics, q, d);
  const float bass = read_linear_tap(bass_line_, c.bass);
  return {wet_mix(in.left, horn.left, drum.left, bass, c.horn_gain, c.drum_gain, c.mix),
          wet_mix(in.right, horn.right, drum.right, bass, c.horn_gain, c.drum_gain, c.mix)};
}

[[gnu::always_inline]] inline void RotaryFx::block(const float* in_left, const float* in_right, float* out_left,
                                                   float* out_right, std::size_t n, const FxSettings& s) {
  const Controls& c = controls(s);
  // The run's samples, and on to a whole number of quads.
  const std::size_t padded = (n + 3) & ~std::size_t(3);

  // The rotors turn sample by sample.
  const SpinTargets targets = spin_targets(s);
  const double rate = double(sample_rate_);
  std::array<double, kMaxRun> horn_phase, drum_phase;
  for (std::size_t i = 0; i < n; ++i) {
    horn_.turn(targets.horn, targets.brake, rate);
    drum_.turn(targets.drum, targets.brake, rate);
    horn_phase[i] = horn_.phase;
    drum_phase[i] = drum_.phase;
  }

  // The bands split sample by sample and enter the lines, as normal numbers
  // or 0 as write() has them (the bands past the run stay 0).
  alignas(16) std::array<float, kMaxRun> x, horn_band{}, mid_band{}, bass_band{};
  for (std::size_t i = 0; i < n; ++i) x[i] = mono(in_left[i], in_right[i]);
  for (std::size_t i = 0; i < n; ++i) {
    const Bands b = split(x[i]);
    horn_band[i] = b.horn;
    mid_band[i] = b.mid;
    bass_band[i] = b.bass;
  }
  for (std::size_t i = 0; i < n; i += 4) {
    store(horn_band.data() + i, normal_or_zero(load<Float4>(horn_band.data() + i)));
    store(mid_band.data() + i, normal_or_zero(load<Float4>(mid_band.data() + i)));
    store(bass_band.data() + i, normal_or_zero(load<Float4>(bass_band.data() + i)));
  }
  horn_line_.write_run(horn_band.data(), n);
  drum_line_.write_run(mid_band.data(), n);
  bass_line_.write_run(bass_band.data(), n);

  // Where the rotors face, padded with facings that trace harmless paths.
  alignas(16) std::array<float, kMaxRun> horn_c, horn_s, drum_c, drum_s;
  for (std::size_t i = 0; i < padded; ++i) {
    const Facing h = i < n ? facing(horn_phase[i]) : Facing{};
    const Facing d = i < n ? facing(drum_phase[i]) : Facing{};
    horn_c[i] = h.c;
    horn_s[i] = h.s;
    drum_c[i] = d.c;
    drum_s[i] = d.s;
  }

  // The paths four samples at a time, the one-poles sample by sample, what
  // the microphones hear four samples at a time.
  const float q = samples_per_metre_;
  RotorRun horn, drum;
  trace_run(horn_line_, kHornSource, directivity_, c.mics, q, c.distance, horn_c.data(), horn_s.data(), n, horn);
  trace_run(drum_line_, kDrumSource, directivity_, c.mics, q, c.distance, drum_c.data(), drum_s.data(), n, drum);
  Float4 horn_sigma = state_lanes(horn_mic_states_);
  Float4 drum_sigma = state_lanes(drum_mic_states_);
  for (std::size_t i = 0; i < n; ++i) {
    horn_sigma = horn.v[i] = follow(horn_sigma, horn.v[i], horn.coef[i]);
    drum_sigma = drum.v[i] = follow(drum_sigma, drum.v[i], drum.coef[i]);
  }
  keep_states(horn_mic_states_, horn_sigma, kHornSource);
  keep_states(drum_mic_states_, drum_sigma, kDrumSource);
  for (std::size_t i = 0; i < n; i += 4) {
    const std::array<Float4, 2> h = hear_run(horn, kHornSource, i);
    const std::array<Float4, 2> d = hear_run(drum, kDrumSource, i);
    const auto later = std::int32_t(n - 1 - i);
    const Float4 bass = linear_blend(read_run(bass_line_, c.bass.whole + 1, later),
                                     read_run(bass_line_, c.bass.whole + 2, later), c.bass.frac);
    store_part(out_left, i, n, wet_mix(load_part(in_left, i, n), h[0], d[0], bass, c.horn_gain, c.drum_gain, c.mix));
    store_part(out_right, i, n, wet_mix(load_part(in_right, i, n), h[1], d[1], bass, c.horn_gain, c.drum_gain, c.mix));
  }
}

Stereo RotaryFx::step_sse2(RotaryFx& fx, Stereo in, const FxSettings& s) { return fx.step(in, s); }

[[gnu::target("avx2")]] Stereo RotaryFx::step_avx2(RotaryFx& fx, Stereo in, const FxSettings& s) {
  return fx.step(in, s);
}

void RotaryFx::block_sse2(RotaryFx& fx, const float* in_left, const float* in_right, float* out_left,
                          float* out_right, std::size_t n, const FxSettings& s) {
  fx.block(in_left, in_right, out_left, out_right, n, s);
}

[[gnu::target("avx2")]] void RotaryFx::block_avx2(RotaryFx& fx, const float* in_left, const float* in_right,
                                                  float* out_left, float* out_right, std::size_t n,
                                                  const FxSettings& s) {
  fx.block(in_left, in_right, out_left, out_right, n, s);
}

const SimdKernels<EffectKernels<RotaryFx>>& RotaryFx::simd_kernels() {
  static constexpr SimdKernels<EffectKernels<RotaryFx>> kKernels{
      SimdUse::Lanes, {&step_sse2, &block_sse2}, {&step_avx2, &block_avx2}};
  return kKernels;
}

}  // namespace fernhook::effects
