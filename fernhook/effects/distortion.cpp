#include "fernhook/effects/distortion.h"

#include <cmath>

#include "fernhook/effects/numeric.h"
#include "fernhook/effects/quad.h"
#include "fernhook/effects/response.h"

namespace fernhook::effects {

namespace {

constexpr float kSqrt2 = 1.4142135f;

// The taps four at a time, k = 4q .. 4q + 3 in quad q.
constexpr Quad kHalfBandQuads[4] = {
    {kHalfBandTaps[0], kHalfBandTaps[1], kHalfBandTaps[2], kHalfBandTaps[3]},
    {kHalfBandTaps[4], kHalfBandTaps[5], kHalfBandTaps[6], kHalfBandTaps[7]},
    {kHalfBandTaps[8], kHalfBandTaps[9], kHalfBandTaps[10], kHalfBandTaps[11]},
    {kHalfBandTaps[12], kHalfBandTaps[13], kHalfBandTaps[14], kHalfBandTaps[15]},
};

DistShape shape_of(std::uint8_t byte) {
  return byte <= std::uint8_t(DistShape::Fold) ? DistShape(byte) : DistShape::Soft;
}

// Fold folds faster per unit of drive: drive 20 folds like 8.
float shaper_drive(DistShape shape, float g) { return shape == DistShape::Fold ? (g - 1.0f) * 7.0f / 19.0f + 1.0f : g; }

// The shaper's value at the bias alone, subtracted so silence stays silent.
float shaper_offset(DistShape shape, float bias) {
  if (bias == 0.0f) return 0.0f;
  switch (shape) {
    case DistShape::Hard: return bias;
    case DistShape::Fold: return std::sin(kPi / 2.0f * bias);
    case DistShape::Soft: break;
  }
  return std::tanh(bias);
}

[[gnu::always_inline]] inline float soft_antiderivative(float v) {
  const float a = std::fabs(v);
  return a + std::log1p(std::exp(-2.0f * a));
}

float hard_antiderivative(float v) {
  const float a = std::fabs(v);
  return a <= 1.0f ? 0.5f * v * v : a - 0.5f;
}

// One shaper step from the memory's argument to x; the memory moves to x. The
// result equals adaa_shape(shape, x, memory.arg).
[[gnu::always_inline]] inline float shaper_step(DistShape shape, float x, ShaperMemory& m) {
  const float x1 = m.arg;
  m.arg = x;
  if (shape != DistShape::Soft) {
    m.soft_antiderivative = std::numeric_limits<float>::quiet_NaN();
    return adaa_shape(shape, x, x1);
  }
  const float d = x - x1;
  if (std::fabs(d) <= 0.001f) {
    m.soft_antiderivative = std::numeric_limits<float>::quiet_NaN();
    return std::tanh((x + x1) / 2.0f);
  }
  const float f1 = std::isnan(m.soft_antiderivative) ? soft_antiderivative(x1) : m.soft_antiderivative;
  const float f = soft_antiderivative(x);
  m.soft_antiderivative = f;
  return (f - f1) / d;
}

struct ShapedPair {
  float mid;
  float even;
};

// Shapes the in-between and the on-grid sample of one input sample with one
// shape at its drive g and offset o, advancing that shape's memory.
[[gnu::always_inline]] inline ShapedPair shape_pair(DistShape shape, float g, float o, float bias, float mid,
                                                    float even, ShaperMemory& memory) {
  const float y_mid = shaper_step(shape, g * mid + bias, memory) - o;
  const float y_even = shaper_step(shape, g * even + bias, memory) - o;
  return {y_mid, y_even};
}

void update_rate_constants(DistortionChannel& ch, float rate) {
  ch.cached_rate = rate;
  ch.tone_pole = one_pole_pole(1000.0f, rate);
  ch.slow_coef = one_minus_exp(-1.0f / (0.05f * rate));
  ch.fast_coef = one_minus_exp(-1.0f / (0.005f * rate));
  ch.fall_coef = one_minus_exp(-1.0f / (0.002f * rate));
  ch.rise_coef = one_minus_exp(-1.0f / (0.001f * rate));
  ch.crossfade_step = 1.0f / (0.01f * rate);
  ch.dc_pole = one_pole_pole(10.0f, rate);
}

}  // namespace

// The pair sums and the products are taken four taps at a time; the products
// are then added one by one, k in order from 0, so the sum is rounded exactly
// as a plain loop over the taps rounds it.
[[gnu::always_inline]] inline float half_band_sum(const HalfBandRing& ring) {
  const float* w = ring.x.data() + ((ring.index + 1) & 31);  // w[j] = r[n-31+j]
  float acc = 0.0f;
  for (unsigned q = 0; q < 4; ++q) {
    const Quad ahead = load_quad(w + 16 + 4 * q);   // r[n-15+k]
    const Quad behind = load_quad(w + 12 - 4 * q);  // r[n-16-k], k falling
    const Quad p = kHalfBandQuads[q] * (ahead + __builtin_shufflevector(behind, behind, 3, 2, 1, 0));
    acc += p[0];
    acc += p[1];
    acc += p[2];
    acc += p[3];
  }
  return acc;
}

float half_band(const HalfBandRing& ring) { return half_band_sum(ring); }

float adaa_shape(DistShape shape, float x, float x1) {
  const float d = x - x1;
  switch (shape) {
    case DistShape::Hard: {
      if (std::fabs(x) <= 1.0f && std::fabs(x1) <= 1.0f) return (x + x1) / 2.0f;
      if (x >= 1.0f && x1 >= 1.0f) return 1.0f;
      if (x <= -1.0f && x1 <= -1.0f) return -1.0f;
      if (std::fabs(d) <= 0.000001f) return clamp_or((x + x1) / 2.0f, -1.0f, 1.0f, 0.0f);
      return (hard_antiderivative(x) - hard_antiderivative(x1)) / d;
    }
    case DistShape::Fold: {
      const float u = kPi / 4.0f * d;
      const float sinc = std::fabs(u) >= 0.001f ? std::sin(u) / u : 1.0f - u * u / 6.0f;
      return std::sin(kPi / 2.0f * (x + x1) / 2.0f) * sinc;
    }
    case DistShape::Soft: break;
  }
  if (std::fabs(d) <= 0.001f) return std::tanh((x + x1) / 2.0f);
  return (soft_antiderivative(x) - soft_antiderivative(x1)) / d;
}

float shaper_curve(DistShape shape, float drive, float bias, float x) {
  const float g = shaper_drive(shape, std::isfinite(drive) && drive > 1.0f ? drive : 1.0f);
  const float b = finite_or(bias, 0.0f);
  const float u = g * x + b;
  switch (shape) {
    case DistShape::Hard: return clamp_or(u, -1.0f, 1.0f, 0.0f) - clamp_or(b, -1.0f, 1.0f, 0.0f);
    case DistShape::Fold: return std::sin(kPi / 2.0f * u) - std::sin(kPi / 2.0f * b);
    case DistShape::Soft: break;
  }
  return std::tanh(u) - std::tanh(b);
}

DistortionControls distortion_controls(const FxSettings& s) {
  DistortionControls c;
  c.tone = std::isfinite(s.dist_tone) ? clamp_or(s.dist_tone, 0.0f, 1.0f, 0.5f) : 0.5f;
  c.keep = std::isfinite(s.dist_keep) ? clamp_or(s.dist_keep, 0.0f, 1.0f, 0.0f) : 0.0f;
  c.bias = std::isfinite(s.dist_bias) ? clamp_or(s.dist_bias, -1.0f, 1.0f, 0.0f) : 0.0f;
  if (std::isfinite(s.dist_pres)) {
    // Quantised so a moving presence does not redesign the shelf every sample.
    c.presence = std::round(clamp_or(s.dist_pres, -12.0f, 12.0f, 0.0f) * 20.0f) / 20.0f;
  }
  c.mix = std::isfinite(s.dist_mix) ? clamp_or(s.dist_mix, 0.0f, 1.0f, 0.0f) : 0.0f;
  // Far beyond the knob's 20 the shapers are saturated anyway; the cap keeps
  // the shaper argument finite.
  c.drive = std::isfinite(s.dist_drive) && s.dist_drive > 1.0f ? min_to(s.dist_drive, 1.0e4f) : 1.0f;
  c.lcut = std::isfinite(s.dist_lcut) && s.dist_lcut > 20.0f ? s.dist_lcut : 20.0f;
  c.xover = std::isfinite(s.dist_xover) ? (s.dist_xover > 20.0f ? s.dist_xover : 20.0f) : 150.0f;
  c.shape = shape_of(s.dist_shape);
  c.shaper_drive = shaper_drive(c.shape, c.drive);
  c.shaper_offset = shaper_offset(c.shape, c.bias);
  return c;
}

namespace {

// The cutoffs the channel's low cut and crossover run at.
float low_cut_cutoff(const DistortionControls& c, float rate) { return min_to(c.lcut, 0.45f * rate); }
float crossover_cutoff(const DistortionControls& c, float rate) { return min_to(c.xover, 0.45f * rate); }

// One output sample of one channel. kTuned: the three filters are already
// tuned to the controls' cutoffs at this (running) rate, which the controls
// hold at 20 Hz .. 0.45 rate already, so stepping them tuned is the
// Butterworth step with its compare of cutoff and rate left out.
template <bool kTuned>
[[gnu::always_inline]] inline float channel_step(DistortionChannel& ch, const DistortionControls& c, float in,
                                                 float rate) {
  if (!(rate == ch.cached_rate)) update_rate_constants(ch, rate);
  const float x = std::isfinite(in) ? clamp_or(in, -100.0f, 100.0f, 0.0f) : 0.0f;

  // A shape change fades from the old shape to the new over 10 ms.
  if (c.shape != ch.shape) {
    ch.outgoing_shape = ch.shape;
    ch.shape = c.shape;
    ch.outgoing_memory = ch.memory;
    ch.crossfade = 0.0f;
  }
  if (ch.crossfade < 1.0f) ch.crossfade = min_to(ch.crossfade + ch.crossfade_step, 1.0f);

  // Low cut, then the Linkwitz-Riley split: low = LP^2, high = HP^2 and their
  // sum (an allpass of the cut signal) is the dry signal.
  float hp;
  SvfTaps a;
  float low;
  if constexpr (kTuned) {
    hp = ch.low_cut.step_tuned(x).hp;
    ch.low_cut.flush_tiny();
    a = ch.crossover_a.step_tuned(hp);
    ch.crossover_a.flush_tiny();
    low = ch.crossover_b.step_tuned(a.lp).lp;
    ch.crossover_b.flush_tiny();
  } else {
    hp = ch.low_cut.butterworth(x, low_cut_cutoff(c, rate), rate).hp;
    a = ch.crossover_a.butterworth(hp, crossover_cutoff(c, rate), rate);
    low = ch.crossover_b.butterworth(a.lp, crossover_cutoff(c, rate), rate).lp;
  }
  const float dry = hp - 2.0f * kSqrt2 * a.bp;
  const float high = dry - low;
  const float s = high + (1.0f - c.keep) * low;

  // Upsample by two: the on-grid sample 15 steps back and the half-band
  // interpolated one half a step before it.
  ch.up.push(s);
  const float mid = 2.0f * half_band_sum(ch.up);
  const float even = ch.up.back(15);

  if (ch.first_sample) {
    ch.memory = {c.shaper_drive * mid + c.bias};
    ch.outgoing_memory = ch.memory;
    ch.first_sample = false;
  }
  ShapedPair y2 = shape_pair(ch.shape, c.shaper_drive, c.shaper_offset, c.bias, mid, even, ch.memory);
  if (ch.crossfade < 1.0f) {
    const DistShape out_shape = ch.outgoing_shape;
    const ShapedPair out = shape_pair(out_shape, shaper_drive(out_shape, c.drive), shaper_offset(out_shape, c.bias),
                                      c.bias, mid, even, ch.outgoing_memory);
    y2.mid = out.mid + (y2.mid - out.mid) * ch.crossfade;
    y2.even = out.even + (y2.even - out.even) * ch.crossfade;
  }

  // Downsample by two through the same half-band.
  ch.down_odd.push(y2.mid);
  ch.down_even[ch.down_odd.index] = y2.even;
  float y = 0.5f * ch.down_even[(ch.down_odd.index - 16) & 31] + half_band_sum(ch.down_odd);

  // Tone: a 1 kHz one-pole blended towards flat.
  ch.tone_lp = normal_or_zero((1.0f - ch.tone_pole) * y + ch.tone_pole * ch.tone_lp);
  y = ch.tone_lp + c.tone * (y - ch.tone_lp);

  // Presence: a high shelf at 3 kHz, bypassed at exactly 0 dB.
  if (c.presence == 0.0f) {
    ch.presence_state.clear();
  } else {
    if (!(c.presence == ch.presence_db) || !(rate == ch.presence_rate)) {
      ch.presence = biquad_design_f32({EqBandKind::HighShelf, 3000.0f, c.presence, 0.0f}, rate);
      ch.presence_db = c.presence;
      ch.presence_rate = rate;
    }
    y = ch.presence_state.step(ch.presence, y);
  }

  // DC blocker at 10 Hz: removes what bias and asymmetric shaping add.
  if (!std::isfinite(ch.dc_in) || !std::isfinite(ch.dc_out)) {
    ch.dc_in = 0.0f;
    ch.dc_out = 0.0f;
  }
  const float blocked = y - ch.dc_in + ch.dc_pole * ch.dc_out;
  ch.dc_in = y;
  ch.dc_out = blocked;
  flush_pair(ch.dc_in, ch.dc_out, 1e-24f);
  y = blocked;

  // Delay the clean signals by the oversampling path's 31 samples.
  ch.delay_index = (ch.delay_index + 1) & 31;
  ch.low_ring[ch.delay_index] = low;
  ch.dry_ring[ch.delay_index] = dry;
  ch.shaper_ring[ch.delay_index] = s;
  const unsigned back = (ch.delay_index - kDistortionLatency) & 31;
  const float low_d = ch.low_ring[back];
  const float dry_d = ch.dry_ring[back];
  const float s_d = ch.shaper_ring[back];

  // Level compensation: move the log gain so the shaper's output level
  // follows its input level, quickly after a drop of more than 6 dB. The
  // four followers (slow in, slow out, fast in, fast out) step side by side.
  const Quad squares{s_d * s_d, y * y, s_d * s_d, y * y};
  const Quad levels{ch.slow_in, ch.slow_out, ch.fast_in, ch.fast_out};
  const Quad coefs{ch.slow_coef, ch.slow_coef, ch.fast_coef, ch.fast_coef};
  const Quad followed = normal_or_zero(levels + coefs * (squares - levels));
  ch.slow_in = followed[0];
  ch.slow_out = followed[1];
  ch.fast_in = followed[2];
  ch.fast_out = followed[3];
  if (0.25f * ch.slow_in > ch.fast_in) {
    ch.slow_in = ch.fast_in;
    ch.slow_out = ch.fast_out;
  }
  if (ch.slow_in > 1e-10f && ch.slow_out > 1e-10f) {
    const float ratio = clamp_or(std::sqrt(ch.slow_in / ch.slow_out), 0.02f, 16.0f, 1.0f);
    const float target = std::log(ratio);
    const float diff = target - ch.log_gain;
    const float step = diff * (target >= ch.log_gain ? ch.rise_coef : ch.fall_coef);
    ch.log_gain += clamp_or(step, -0.0575f, 0.0575f, 0.0f);
  }

  const float wet = std::exp(ch.log_gain) * y + c.keep * low_d;
  return dry_d + c.mix * (wet - dry_d);
}

void tune(DistortionChannel& ch, const DistortionControls& c, float rate) {
  ch.low_cut.tune(low_cut_cutoff(c, rate), rate, kButterworthDamping);
  ch.crossover_a.tune(crossover_cutoff(c, rate), rate, kButterworthDamping);
  ch.crossover_b.tune(crossover_cutoff(c, rate), rate, kButterworthDamping);
}

}  // namespace

DistortionFx::DistortionFx(float sample_rate) : sample_rate_(running_rate(sample_rate)) {
  set_simd_level(best_simd_level());
}

namespace {

// A channel back to the state of a new one, keeping what it has worked out
// from the rate and the settings (the rate constants, the filters' tuning and
// the presence design), which a new channel would work out again to the same
// bits on its first samples: a start costs no transcendental function.
void restart(DistortionChannel& ch) {
  DistortionChannel fresh;
  fresh.cached_rate = ch.cached_rate;
  fresh.tone_pole = ch.tone_pole;
  fresh.slow_coef = ch.slow_coef;
  fresh.fast_coef = ch.fast_coef;
  fresh.fall_coef = ch.fall_coef;
  fresh.rise_coef = ch.rise_coef;
  fresh.crossfade_step = ch.crossfade_step;
  fresh.dc_pole = ch.dc_pole;
  fresh.presence_db = ch.presence_db;
  fresh.presence_rate = ch.presence_rate;
  fresh.presence = ch.presence;
  fresh.low_cut = ch.low_cut;
  fresh.crossover_a = ch.crossover_a;
  fresh.crossover_b = ch.crossover_b;
  for (SvfFilter* f : {&fresh.low_cut, &fresh.crossover_a, &fresh.crossover_b}) f->clear_state();
  ch = fresh;
}

}  // namespace

void DistortionFx::reset() {
  restart(left_);
  restart(right_);
  linked_ = true;
}

float DistortionFx::process_channel(DistortionChannel& ch, const DistortionControls& c, float in, float rate) {
  return channel_step<false>(ch, c, in, rate);
}

[[gnu::always_inline]] inline Stereo DistortionFx::step(Stereo in, const FxSettings& s) {
  const DistortionControls& c =
      controls_.get({s.dist_drive, s.dist_tone, s.dist_mix, s.dist_bias, s.dist_lcut, s.dist_pres, s.dist_xover,
                     s.dist_keep, float(s.dist_shape)},
                    [&] {
                      tuned_ = false;
                      return distortion_controls(s);
                    });
  if (!tuned_) {
    tune(left_, c, sample_rate_);
    tune(right_, c, sample_rate_);
    tuned_ = true;
  }
  if (linked_ && !same_bits(in.left, in.right)) {
    // The channels part: the right one takes up from where both stand.
    right_ = left_;
    linked_ = false;
  }
  const float left = channel_step<true>(left_, c, in.left, sample_rate_);
  if (linked_) return {left, left};
  return {left, channel_step<true>(right_, c, in.right, sample_rate_)};
}

Stereo DistortionFx::step_sse2(DistortionFx& fx, Stereo in, const FxSettings& s) { return fx.step(in, s); }

[[gnu::target("avx2")]] Stereo DistortionFx::step_avx2(DistortionFx& fx, Stereo in, const FxSettings& s) {
  return fx.step(in, s);
}

void DistortionFx::set_simd_level(SimdLevel level) {
  step_ = level == SimdLevel::Avx2 && simd_level_available(level) ? &step_avx2 : &step_sse2;
}

}  // namespace fernhook::effects
