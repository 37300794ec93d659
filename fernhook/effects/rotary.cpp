#include "fernhook/effects/rotary.h"

#include <cmath>
#include <cstdint>
#include <limits>

#include "fernhook/effects/numeric.h"
#include "fernhook/effects/quad.h"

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

Rotor make_rotor(float accel, float decel, float brake, float rate) {
  Rotor r;
  r.accel_coef = rotor_ramp_coef(accel, rate);
  r.decel_coef = rotor_ramp_coef(decel, rate);
  r.brake_coef = rotor_ramp_coef(brake, rate);
  return r;
}

// A rotor's paths to the microphones are worked out side by side in four
// lanes, each lane doing the operations of its path alone, so each gives
// that path's bits: the direct paths to the left and the right microphone,
// then the mirror's (a rotor without a mirror computes and drops those two).

// The direction-dependent gain and one-pole coefficient for mu, the cosine of
// the angle between where the source faces and where the microphone is:
// mu held to -1 .. 1 (NaN: 1), p = (1 - mu) / 2 x 64 between two entries.
struct DirectivityLookup {
  Quad gain;
  Quad coef;
};

[[gnu::always_inline]] inline DirectivityLookup look_up(const Directivity& dir, Quad mu) {
  Quad m = mu < -1.0f ? splat(-1.0f) : mu;
  m = m > 1.0f ? splat(1.0f) : m;
  m = mu != mu ? splat(1.0f) : m;
  // With mu in -1 .. 1, (1 - mu) / 2 lies in 0 .. 1 as it stands.
  const Quad p = (1.0f - m) * 0.5f * 64.0f;
  IntQuad i = __builtin_convertvector(p, IntQuad);
  i = i > 63 ? IntQuad{63, 63, 63, 63} : i;
  const Quad f = p - __builtin_convertvector(i, Quad);
  // Per lane the row gain(k), coef(k), gain(k + 1), coef(k + 1), turned
  // into those four lane sets.
  std::array<Quad, 4> rows;
  for (std::size_t l = 0; l < 4; ++l) rows[l] = load_quad(dir.pairs.data() + 2 * std::size_t(i[l]));
  const auto [g0, c0, g1, c1] = transpose(rows);
  return {g0 + (g1 - g0) * f, c0 + (c1 - c0) * f};
}

// One microphone path's low-passed pickup: the state follows the line's
// signal through the direction's one-pole; a state that is not finite
// restarts from 0 and one in the denormal range is flushed.
[[gnu::always_inline]] inline Quad follow(Quad state, Quad v, Quad coef) {
  return at_least_or_zero(state + (v - state) * coef, kTiny);
}

// read_linear, lane by lane, for the first `lanes` lanes.
[[gnu::always_inline]] inline Quad read_linear(const DelayLine& line, Quad delay, int lanes) {
  const float longest = float(line.size() - 1);
  Quad t = delay > 0.0f ? delay : splat(0.0f);  // NaN -> 0
  t = t > longest ? splat(longest) : t;
  const IntQuad t0 = __builtin_convertvector(t, IntQuad);
  Quad a{}, b{};
  for (int l = 0; l < lanes; ++l) {
    a[l] = line.read(std::size_t(t0[l]) + 1);
    b[l] = line.read(std::size_t(t0[l]) + 2);
  }
  return a + (b - a) * (t - __builtin_convertvector(t0, Quad));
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
  set_simd_level(best_simd_level());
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
  const float d = clamp_or(distance, 0.4f, 2.0f, 0.4f);
  const float a = clamp_or(spread, 0.0f, 180.0f, 0.0f) * kPi / 180.0f * 0.5f;
  const float x = d * std::cos(a);
  const float y = d * std::sin(a);
  return {MicPosition{x, y}, MicPosition{x, -y}};
}

[[gnu::always_inline]] inline void RotaryFx::spin(const FxSettings& s) {
  const bool brake = s.rotary_brake != 0;
  // A speed byte outside the list is the default speed, Slow.
  const std::size_t speed = s.rotary_speed <= std::uint8_t(RotarySpeed::Fast) ? s.rotary_speed
                                                                               : std::size_t(RotarySpeed::Slow);
  const double rate = double(sample_rate_);
  for (const bool is_horn : {true, false}) {
    Rotor& r = is_horn ? horn_ : drum_;
    const double target = brake ? 0.0 : (is_horn ? kHornRates : kDrumRates)[speed];
    const double coef = brake ? r.brake_coef : (std::fabs(target) > std::fabs(r.rate) ? r.accel_coef : r.decel_coef);
    r.advance(target, coef, rate);
  }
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

namespace {

// process_rotor's work with the samples per metre q, inlined into the
// per-sample step.
[[gnu::always_inline]] inline Stereo pick_up(const DelayLine& line, const Rotor& rotor, const RotorSource& source,
                                             const Directivity& directivity, MicStates& states, const MicPair& mics,
                                             float q, float distance) {
  const float theta = 2.0f * kPi * float(rotor.phase);
  const float c = std::cos(theta);
  const float s = std::sin(theta);
  const float R = source.radius;
  const float sx = R * c;
  const float sy = R * s;
  const float mirror_x = kMirrorOffset - sx;
  const bool mirrored = source.reflection > 0.0f;
  const int lanes = mirrored ? 4 : 2;

  // Lanes: direct to the left and the right microphone, then the mirror's.
  // The mirror source faces (-c, s): it turns the other way behind the wall,
  // and its mu, s dy - c dx, is (-c) dx + s dy to the bit.
  const Quad mx{mics[0].x, mics[1].x, mics[0].x, mics[1].x};
  const Quad my{mics[0].y, mics[1].y, mics[0].y, mics[1].y};
  const Quad dx = mx - Quad{sx, sx, mirror_x, mirror_x};
  const Quad dy = my - sy;
  Quad r = sqrt_quad(dx * dx + dy * dy);
  r = r > kClosest ? r : splat(kClosest);
  const DirectivityLookup dir = look_up(directivity, (Quad{c, c, -c, -c} * dx + s * dy) / r);
  const Quad v = source.cubic_read ? read_cubic_lanes_in_step<4>({&line, &line, &line, &line}, q * r)
                                    : read_linear(line, q * r, lanes);
  const Quad sigma = follow(Quad{states[0][0], states[1][0], states[0][1], states[1][1]}, v, dir.coef);
  states[0][0] = sigma[0];
  states[1][0] = sigma[1];
  if (!mirrored) return {distance / r[0] * sigma[0] * dir.gain[0], distance / r[1] * sigma[1] * dir.gain[1]};
  states[0][1] = sigma[2];
  states[1][1] = sigma[3];
  const Quad heard = distance / r * sigma * dir.gain * Quad{1.0f, 1.0f, source.reflection, source.reflection};
  return {heard[0] + heard[2], heard[1] + heard[3]};
}

}  // namespace

Stereo RotaryFx::process_rotor(const DelayLine& line, const Rotor& rotor, const RotorSource& source,
                               const Directivity& directivity, MicStates& states, const MicPair& mics,
                               float sample_rate, float distance) {
  return pick_up(line, rotor, source, directivity, states, mics, sample_rate / kSoundSpeed, distance);
}

[[gnu::always_inline]] inline Stereo RotaryFx::step(Stereo in, const FxSettings& s) {
  spin(s);

  float x = (in.left + in.right) * 0.5f;
  if (!std::isfinite(x)) x = 0.0f;
  const Bands b = split(x);

  // Only normal finite numbers enter the lines: an overflowing band cannot
  // leave infinities behind, nor silence leave subnormals.
  const Quad written = normal_or_zero(Quad{b.horn, b.mid, b.bass, 0.0f});
  horn_line_.write(written[0]);
  drum_line_.write(written[1]);
  bass_line_.write(written[2]);

  const Controls& c = controls_.get({s.rotary_dist, s.rotary_spread, s.rotary_bal, s.rotary_mix}, [&] {
    Controls made;
    made.distance = clamp_or(s.rotary_dist, 0.4f, 2.0f, 0.4f);
    made.mics = mic_positions(made.distance, clamp_or(s.rotary_spread, 0.0f, 180.0f, 0.0f));
    made.bass = linear_tap(bass_line_, samples_per_metre_ * made.distance);
    const float beta = clamp_or(s.rotary_bal, -1.0f, 1.0f, -1.0f);
    made.horn_gain = std::pow(10.0f, 6.0f * beta / 20.0f);
    made.drum_gain = std::pow(10.0f, -6.0f * beta / 20.0f);
    made.mix = clamp_or(s.rotary_mix, 0.0f, 1.0f, 0.0f);
    return made;
  });

  const float q = samples_per_metre_;
  const float d = c.distance;
  const Stereo horn = pick_up(horn_line_, horn_, kHornSource, directivity_, horn_mic_states_, c.mics, q, d);
  const Stereo drum = pick_up(drum_line_, drum_, kDrumSource, directivity_, drum_mic_states_, c.mics, q, d);
  const float bass = read_linear_tap(bass_line_, c.bass);

  const float wet_l = horn.left * c.horn_gain + bass + drum.left * c.drum_gain;
  const float wet_r = horn.right * c.horn_gain + bass + drum.right * c.drum_gain;
  const float m = c.mix;
  return {in.left + m * (wet_l - in.left), in.right + m * (wet_r - in.right)};
}

Stereo RotaryFx::step_sse2(RotaryFx& fx, Stereo in, const FxSettings& s) { return fx.step(in, s); }

[[gnu::target("avx2")]] Stereo RotaryFx::step_avx2(RotaryFx& fx, Stereo in, const FxSettings& s) {
  return fx.step(in, s);
}

void RotaryFx::set_simd_level(SimdLevel level) {
  step_ = level == SimdLevel::Avx2 && simd_level_available(level) ? &step_avx2 : &step_sse2;
}

}  // namespace fernhook::effects
