#include "fernhook/effects/distortion.h"

#include <cmath>
#include <cstring>

#include "fernhook/effects/numeric.h"
#include "fernhook/effects/response.h"
#include "fernhook/lanes.h"

namespace fernhook::effects {

namespace {

constexpr float kSqrt2 = 1.4142135f;

// The taps four at a time, k = 4q .. 4q + 3 in quad q.
constexpr Float4 kHalfBandQuads[4] = {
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

// adaa_shape, inlined where the shape is known.
[[gnu::always_inline]] inline float adaa(DistShape shape, float x, float x1) {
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

// One shaper step from the memory's argument to x; the memory moves to x. The
// result equals adaa_shape(shape, x, memory.arg).
[[gnu::always_inline]] inline float shaper_step(DistShape shape, float x, ShaperMemory& m) {
  const float x1 = m.arg;
  m.arg = x;
  if (shape != DistShape::Soft) {
    m.soft_antiderivative = std::numeric_limits<float>::quiet_NaN();
    return adaa(shape, x, x1);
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
    const Float4 ahead = load<Float4>(w + 16 + 4 * q);   // r[n-15+k]
    const Float4 behind = load<Float4>(w + 12 - 4 * q);  // r[n-16-k], k falling
    const Float4 p = kHalfBandQuads[q] * (ahead + __builtin_shufflevector(behind, behind, 3, 2, 1, 0));
    acc += p[0];
    acc += p[1];
    acc += p[2];
    acc += p[3];
  }
  return acc;
}

float half_band(const HalfBandRing& ring) { return half_band_sum(ring); }

float adaa_shape(DistShape shape, float x, float x1) { return adaa(shape, x, x1); }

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

// The channel step's stages, shared by the sample step and the block step,
// which runs each one over a whole run before the next. Each stage keeps to
// its own part of the channel's state.

// What a step finds first: the rate constants for this rate, and a new shape,
// which fades in from the old one over 10 ms. Within a run of one rate and
// one shape only its first sample has any of this to do.
[[gnu::always_inline]] inline void start_step(DistortionChannel& ch, const DistortionControls& c, float rate) {
  if (!(rate == ch.cached_rate)) update_rate_constants(ch, rate);
  if (c.shape != ch.shape) {
    ch.outgoing_shape = ch.shape;
    ch.shape = c.shape;
    ch.outgoing_memory = ch.memory;
    ch.crossfade = 0.0f;
  }
}

[[gnu::always_inline]] inline float clean_input(float in) {
  return std::isfinite(in) ? clamp_or(in, -100.0f, 100.0f, 0.0f) : 0.0f;
}

// The low band, the dry signal and the shaper input of one sample.
struct Split {
  float low;
  float dry;
  float s;
};

// Low cut, then the Linkwitz-Riley split: low = LP^2, high = HP^2 and their
// sum (an allpass of the cut signal) is the dry signal. kTuned: the three
// filters are already tuned to the controls' cutoffs at this (running) rate,
// which the controls hold at 20 Hz .. 0.45 rate already, so stepping them
// tuned is the Butterworth step with its compare of cutoff and rate left out.
template <bool kTuned>
[[gnu::always_inline]] inline Split split(DistortionChannel& ch, const DistortionControls& c, float x, float rate) {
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
  return {low, dry, high + (1.0f - c.keep) * low};
}

// The in-between sample of the upsampler from its half-band sum.
[[gnu::always_inline]] inline float upsampled_mid(float half_band) { return 2.0f * half_band; }

// The on-grid sample of the upsampler: its input 15 steps back.
constexpr unsigned kUpsampledEvenBack = 15;

// The shapers' memories start from the first in-between sample's argument.
[[gnu::always_inline]] inline void start_memories(DistortionChannel& ch, const DistortionControls& c, float mid) {
  if (ch.first_sample) {
    ch.memory = {c.shaper_drive * mid + c.bias};
    ch.outgoing_memory = ch.memory;
    ch.first_sample = false;
  }
}

[[gnu::always_inline]] inline void advance_crossfade(DistortionChannel& ch) {
  if (ch.crossfade < 1.0f) ch.crossfade = min_to(ch.crossfade + ch.crossfade_step, 1.0f);
}

// Both oversampled samples through the current shape `shape` (the channel's),
// and while a crossfade runs through the outgoing one too, blended.
[[gnu::always_inline]] inline ShapedPair shape_oversampled(DistortionChannel& ch, const DistortionControls& c,
                                                           DistShape shape, float mid, float even) {
  ShapedPair y2 = shape_pair(shape, c.shaper_drive, c.shaper_offset, c.bias, mid, even, ch.memory);
  if (ch.crossfade < 1.0f) {
    const DistShape out_shape = ch.outgoing_shape;
    const ShapedPair out = shape_pair(out_shape, shaper_drive(out_shape, c.drive), shaper_offset(out_shape, c.bias),
                                      c.bias, mid, even, ch.outgoing_memory);
    y2.mid = out.mid + (y2.mid - out.mid) * ch.crossfade;
    y2.even = out.even + (y2.even - out.even) * ch.crossfade;
  }
  return y2;
}

// Into the downsampler: the in-between sample through the half-band, the
// on-grid one read 16 steps later.
[[gnu::always_inline]] inline void push_down(DistortionChannel& ch, ShapedPair y2) {
  ch.down_odd.push(y2.mid);
  ch.down_even[ch.down_odd.index] = y2.even;
}

constexpr unsigned kDownEvenBack = 16;

[[gnu::always_inline]] inline float downsampled(float even_back, float odd_half_band) {
  return 0.5f * even_back + odd_half_band;
}

// Tone: a 1 kHz one-pole blended towards flat.
[[gnu::always_inline]] inline float tone_step(DistortionChannel& ch, const DistortionControls& c, float y) {
  ch.tone_lp = normal_or_zero((1.0f - ch.tone_pole) * y + ch.tone_pole * ch.tone_lp);
  return ch.tone_lp + c.tone * (y - ch.tone_lp);
}

// Presence: a high shelf at 3 kHz, bypassed (its state cleared) at exactly
// 0 dB. Whether it runs; when it does, its design is the controls' at this
// rate.
[[gnu::always_inline]] inline bool presence_ready(DistortionChannel& ch, const DistortionControls& c, float rate) {
  if (c.presence == 0.0f) {
    ch.presence_state.clear();
    return false;
  }
  if (!(c.presence == ch.presence_db) || !(rate == ch.presence_rate)) {
    ch.presence = biquad_design_f32({EqBandKind::HighShelf, 3000.0f, c.presence, 0.0f}, rate);
    ch.presence_db = c.presence;
    ch.presence_rate = rate;
  }
  return true;
}

// DC blocker at 10 Hz: removes what bias and asymmetric shaping add.
[[gnu::always_inline]] inline float dc_block(DistortionChannel& ch, float y) {
  if (!std::isfinite(ch.dc_in) || !std::isfinite(ch.dc_out)) {
    ch.dc_in = 0.0f;
    ch.dc_out = 0.0f;
  }
  const float blocked = y - ch.dc_in + ch.dc_pole * ch.dc_out;
  ch.dc_in = y;
  ch.dc_out = blocked;
  flush_pair(ch.dc_in, ch.dc_out, 1e-24f);
  return blocked;
}

// The clean signals into their delays, which match the oversampling path's
// 31 samples. (The shaper input's delay is the upsampler's ring.)
[[gnu::always_inline]] inline void store_clean(DistortionChannel& ch, float low, float dry) {
  ch.delay_index = (ch.delay_index + 1) & 31;
  ch.low_ring[ch.delay_index] = low;
  ch.dry_ring[ch.delay_index] = dry;
}

// The ring position of the clean signals of 31 samples back.
[[gnu::always_inline]] inline unsigned clean_back(const DistortionChannel& ch) {
  return (ch.delay_index - kDistortionLatency) & 31;
}

// Level compensation: move the log gain so the shaper's output level follows
// its input level s_d, quickly after a drop of more than 6 dB. The four
// followers (slow in, slow out, fast in, fast out) step side by side, with
// the coefficients follower_coefs gives.
[[gnu::always_inline]] inline Float4 followed_levels(Float4 levels, Float4 coefs, float s_d, float y) {
  const Float4 squares{s_d * s_d, y * y, s_d * s_d, y * y};
  Float4 followed = normal_or_zero(levels + coefs * (squares - levels));
  if (0.25f * followed[0] > followed[2]) {
    followed[0] = followed[2];
    followed[1] = followed[3];
  }
  return followed;
}

[[gnu::always_inline]] inline Float4 follower_levels(const DistortionChannel& ch) {
  return Float4{ch.slow_in, ch.slow_out, ch.fast_in, ch.fast_out};
}

[[gnu::always_inline]] inline Float4 follower_coefs(const DistortionChannel& ch) {
  return Float4{ch.slow_coef, ch.slow_coef, ch.fast_coef, ch.fast_coef};
}

[[gnu::always_inline]] inline void keep_levels(DistortionChannel& ch, Float4 levels) {
  ch.slow_in = levels[0];
  ch.slow_out = levels[1];
  ch.fast_in = levels[2];
  ch.fast_out = levels[3];
}

// The log gain moves only while both slow levels are above the floor.
[[gnu::always_inline]] inline bool levels_known(float slow_in, float slow_out) {
  return slow_in > 1e-10f && slow_out > 1e-10f;
}

// The log gain that brings the output level to the input level.
[[gnu::always_inline]] inline float level_target(float slow_in, float slow_out) {
  return std::log(clamp_or(std::sqrt(slow_in / slow_out), 0.02f, 16.0f, 1.0f));
}

[[gnu::always_inline]] inline void move_log_gain(DistortionChannel& ch, float target) {
  const float diff = target - ch.log_gain;
  const float step = diff * (target >= ch.log_gain ? ch.rise_coef : ch.fall_coef);
  ch.log_gain += clamp_or(step, -0.0575f, 0.0575f, 0.0f);
}

// The output: the wet signal at the compensating gain with the kept bass,
// mixed with the delayed dry signal.
[[gnu::always_inline]] inline float mixed(const DistortionControls& c, float gain, float y, float low_d,
                                          float dry_d) {
  const float wet = gain * y + c.keep * low_d;
  return dry_d + c.mix * (wet - dry_d);
}

// One output sample of one channel (kTuned: see split).
template <bool kTuned>
[[gnu::always_inline]] inline float channel_step(DistortionChannel& ch, const DistortionControls& c, float in,
                                                 float rate) {
  start_step(ch, c, rate);
  const float x = clean_input(in);
  advance_crossfade(ch);
  const Split now = split<kTuned>(ch, c, x, rate);

  // Upsample by two: the on-grid sample 15 steps back and the half-band
  // interpolated one half a step before it.
  ch.up.push(now.s);
  const float mid = upsampled_mid(half_band_sum(ch.up));
  const float even = ch.up.back(kUpsampledEvenBack);

  start_memories(ch, c, mid);
  const ShapedPair y2 = shape_oversampled(ch, c, ch.shape, mid, even);

  // Downsample by two through the same half-band.
  push_down(ch, y2);
  float y = downsampled(ch.down_even[(ch.down_odd.index - kDownEvenBack) & 31], half_band_sum(ch.down_odd));

  y = tone_step(ch, c, y);
  if (presence_ready(ch, c, rate)) y = ch.presence_state.step(ch.presence, y);
  y = dc_block(ch, y);

  store_clean(ch, now.low, now.dry);
  const unsigned back = clean_back(ch);
  keep_levels(ch, followed_levels(follower_levels(ch), follower_coefs(ch), ch.up.back(kDistortionLatency), y));
  if (levels_known(ch.slow_in, ch.slow_out)) move_log_gain(ch, level_target(ch.slow_in, ch.slow_out));
  return mixed(c, std::exp(ch.log_gain), y, ch.low_ring[back], ch.dry_ring[back]);
}

// half_band_sum for n consecutive samples, four side by side in the lanes of
// a quad: lane j of the quad at i sums the window w[i + j .. i + j + 31]
// (newest last), each product formed and added as half_band_sum forms and
// adds it, k in order from 0, so every sum has the bits of its sample's
// half_band_sum. w holds 31 + n samples and zeros up to the next multiple of
// four outputs; sums receives that many.
[[gnu::always_inline]] inline void half_band_sums(const float* w, std::size_t n, float* sums) {
  for (std::size_t i = 0; i < n; i += 4) {
    Float4 acc = splat<Float4>(0.0f);
    for (unsigned k = 0; k < 16; ++k) {
      acc += splat<Float4>(kHalfBandTaps[k]) * (load<Float4>(w + i + 16 + k) + load<Float4>(w + i + 15 - k));
    }
    store(sums + i, acc);
  }
}

// How far back a run reads the samples before it: the half-band's window and
// the clean delays both reach 31 samples back.
constexpr std::size_t kHistory = 31;

// A signal's kHistory samples before a run and then the run's own, with room
// for the four-lane sums to read past the end.
using RunHistory = std::array<float, kHistory + kMaxRun + 4>;

// Zeros after the n run samples, so the lanes past the run add no stray
// values.
[[gnu::always_inline]] inline void pad_history(RunHistory& h, std::size_t n) {
  store(h.data() + kHistory + n, splat<Float4>(0.0f));
}

// The `count` newest entries of a plain ring of 32 whose newest is at
// `newest`, oldest first.
[[gnu::always_inline]] inline void copy_latest(const std::array<float, 32>& ring, unsigned newest, unsigned count,
                                               float* to) {
  for (unsigned j = 0; j < count; ++j) to[j] = ring[(newest + 1 - count + j) & 31];
}

// The shaper over a run in the channel's current shape kShape, into odd and
// even (at their run positions): while a crossfade runs through both shapes,
// then through the current one alone.
template <DistShape kShape>
[[gnu::always_inline]] inline void shape_run(DistortionChannel& ch, const DistortionControls& c, const float* mid,
                                             const float* even, float* odd_out, float* even_out, std::size_t n) {
  std::size_t i = 0;
  for (; i < n && ch.crossfade < 1.0f; ++i) {
    advance_crossfade(ch);
    const ShapedPair y2 = shape_oversampled(ch, c, kShape, mid[i], even[i]);
    odd_out[i] = y2.mid;
    even_out[i] = y2.even;
  }
  for (; i < n; ++i) {
    const ShapedPair y2 = shape_pair(kShape, c.shaper_drive, c.shaper_offset, c.bias, mid[i], even[i], ch.memory);
    odd_out[i] = y2.mid;
    even_out[i] = y2.even;
  }
}

// n samples (1 .. kMaxRun) of one channel with tuned filters, stage by stage:
// each stage's recurrence runs alone in its loop, the two half-band filters
// take four samples at a time, and what a sample step checks against the
// rate, the shape and the presence is checked once, on the run's first
// sample, where the sample step would find anything to do.
[[gnu::always_inline]] inline void channel_run(DistortionChannel& ch, const DistortionControls& c, const float* in,
                                               float* out, std::size_t n, float rate) {
  start_step(ch, c, rate);

  // The clean signals and the shaper input, each after the samples before
  // the run; the rings then keep the newest.
  alignas(16) RunHistory low;
  alignas(16) RunHistory dry;
  alignas(16) RunHistory up;
  copy_latest(ch.low_ring, ch.delay_index, kHistory, low.data());
  copy_latest(ch.dry_ring, ch.delay_index, kHistory, dry.data());
  ch.up.copy_latest(up.data());
  for (std::size_t i = 0; i < n; ++i) {
    const Split now = split<true>(ch, c, clean_input(in[i]), rate);
    low[kHistory + i] = now.low;
    dry[kHistory + i] = now.dry;
    up[kHistory + i] = now.s;
  }
  const std::size_t kept = HalfBandRing::kept_from(n);
  ch.delay_index = (ch.delay_index + unsigned(kept)) & 31;
  for (std::size_t i = kept; i < n; ++i) store_clean(ch, low[kHistory + i], dry[kHistory + i]);
  ch.up.push_all(up.data() + kHistory, n);
  pad_history(up, n);

  alignas(16) std::array<float, kMaxRun> mid;
  half_band_sums(up.data(), n, mid.data());
  for (std::size_t i = 0; i < n; ++i) mid[i] = upsampled_mid(mid[i]);
  const float* even = up.data() + kHistory - kUpsampledEvenBack;

  start_memories(ch, c, mid[0]);
  alignas(16) RunHistory odd;  // the downsampler's in-between samples
  alignas(16) std::array<float, kDownEvenBack + kMaxRun> evens;
  ch.down_odd.copy_latest(odd.data());
  copy_latest(ch.down_even, ch.down_odd.index, kDownEvenBack, evens.data());
  float* const odd_run = odd.data() + kHistory;
  float* const even_run = evens.data() + kDownEvenBack;
  switch (ch.shape) {
    case DistShape::Soft: shape_run<DistShape::Soft>(ch, c, mid.data(), even, odd_run, even_run, n); break;
    case DistShape::Hard: shape_run<DistShape::Hard>(ch, c, mid.data(), even, odd_run, even_run, n); break;
    case DistShape::Fold: shape_run<DistShape::Fold>(ch, c, mid.data(), even, odd_run, even_run, n); break;
  }
  ch.down_odd.index = (ch.down_odd.index + unsigned(kept)) & 31;
  for (std::size_t i = kept; i < n; ++i) push_down(ch, {odd_run[i], even_run[i]});
  pad_history(odd, n);

  alignas(16) std::array<float, kMaxRun> y;
  half_band_sums(odd.data(), n, y.data());
  for (std::size_t i = 0; i < n; ++i) y[i] = downsampled(evens[i], y[i]);

  const bool presence = presence_ready(ch, c, rate);
  for (std::size_t i = 0; i < n; ++i) {
    float v = tone_step(ch, c, y[i]);
    if (presence) v = ch.presence_state.step(ch.presence, v);
    y[i] = dc_block(ch, v);
  }

  // The level followers alone, then the gain's steps (one log each) and its
  // values (one exp each), each in a loop of its own.
  alignas(16) std::array<float, kMaxRun> slow_in;
  alignas(16) std::array<float, kMaxRun> slow_out;
  Float4 levels = follower_levels(ch);
  const Float4 coefs = follower_coefs(ch);
  for (std::size_t i = 0; i < n; ++i) {
    levels = followed_levels(levels, coefs, up[i], y[i]);  // up[i]: the shaper input of kHistory samples back
    slow_in[i] = levels[0];
    slow_out[i] = levels[1];
  }
  keep_levels(ch, levels);
  alignas(16) std::array<float, kMaxRun> gain;
  for (std::size_t i = 0; i < n; ++i) {
    if (levels_known(slow_in[i], slow_out[i])) move_log_gain(ch, level_target(slow_in[i], slow_out[i]));
    gain[i] = ch.log_gain;
  }
  for (std::size_t i = 0; i < n; ++i) gain[i] = std::exp(gain[i]);
  for (std::size_t i = 0; i < n; ++i) out[i] = mixed(c, gain[i], y[i], low[i], dry[i]);
}

void tune(DistortionChannel& ch, const DistortionControls& c, float rate) {
  ch.low_cut.tune(low_cut_cutoff(c, rate), rate, kButterworthDamping);
  ch.crossover_a.tune(crossover_cutoff(c, rate), rate, kButterworthDamping);
  ch.crossover_b.tune(crossover_cutoff(c, rate), rate, kButterworthDamping);
}

}  // namespace

DistortionFx::DistortionFx(float sample_rate) : sample_rate_(running_rate(sample_rate)) {}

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

const DistortionControls& DistortionFx::controls(const FxSettings& s) {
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
  return c;
}

[[gnu::always_inline]] inline Stereo DistortionFx::step(Stereo in, const FxSettings& s) {
  const DistortionControls& c = controls(s);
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

void DistortionFx::process_block(const float* in_left, const float* in_right, float* out_left, float* out_right,
                                 std::size_t n, const FxSettings& s) {
  if (n == 0) return;
  const DistortionControls& c = controls(s);
  // While linked, the left channel alone up to the first sample whose inputs
  // differ; there the right one takes up from where both stand.
  std::size_t linked_count = 0;
  if (linked_) {
    if (std::memcmp(in_left, in_right, n * sizeof(float)) == 0) {
      linked_count = n;
    } else {
      while (same_bits(in_left[linked_count], in_right[linked_count])) ++linked_count;
    }
    if (linked_count != 0) {
      kernels_.run(left_, c, in_left, out_left, linked_count, sample_rate_);
      std::memcpy(out_right, out_left, linked_count * sizeof(float));
    }
    if (linked_count == n) return;
    right_ = left_;
    linked_ = false;
  }
  const std::size_t m = n - linked_count;
  kernels_.run(left_, c, in_left + linked_count, out_left + linked_count, m, sample_rate_);
  kernels_.run(right_, c, in_right + linked_count, out_right + linked_count, m, sample_rate_);
}

void DistortionFx::run_sse2(DistortionChannel& ch, const DistortionControls& c, const float* in, float* out,
                            std::size_t n, float rate) {
  channel_run(ch, c, in, out, n, rate);
}

[[gnu::target("avx2")]] void DistortionFx::run_avx2(DistortionChannel& ch, const DistortionControls& c,
                                                    const float* in, float* out, std::size_t n, float rate) {
  channel_run(ch, c, in, out, n, rate);
}

const SimdKernels<DistortionFx::Kernels>& DistortionFx::simd_kernels() {
  static constexpr SimdKernels<Kernels> kKernels{SimdUse::Lanes, {&step_sse2, &run_sse2}, {&step_avx2, &run_avx2}};
  return kKernels;
}

}  // namespace fernhook::effects
