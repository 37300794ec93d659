#include "fernhook/effects/bbd_channel.h"

#include <cmath>
#include <limits>

#include "fernhook/effects/numeric.h"
#include "fernhook/random.h"

namespace fernhook::effects {

namespace {

// The model's clock: 1024 buckets passed in `t` seconds, never below 1 kHz
// and never above what the rate can carry.
constexpr float kBuckets = 1024.0f;
constexpr float kMinClock = 1000.0f;

// The band the filters leave open follows the clock, within 800 Hz .. 7.5 kHz.
constexpr float kCutoffPerClock = 0.18f;
constexpr float kMinBase = 800.0f;
constexpr float kMaxBase = 7500.0f;

constexpr float kDcCorner = 38.0f;
constexpr float kHiss = 0.002f;
constexpr float kClockTone = 0.001f;
constexpr float kNoisiestTime = 1.5f;  // seconds at which hiss and clock tone peak
constexpr float kDrive = 1.5f;
constexpr float kFeedbackLimit = 0.95f;

}  // namespace

std::size_t line_samples(double seconds, double rate) {
  return saturating_add(saturating_size(std::ceil(seconds * rate)), 4);
}

BbdChannel::BbdChannel(float sample_rate, float max_time, std::uint32_t seed)
    : line_(line_samples(max_time, sample_rate)),
      rate_(sample_rate),
      max_time_(max_time),
      dc_pole_(one_pole_pole(kDcCorner, sample_rate)),
      seed_(seed),
      cached_time_(std::numeric_limits<float>::quiet_NaN()) {}

void BbdChannel::clear() {
  // A line not written since it was last silenced holds that silence still.
  if (written_) {
    line_.forget();
    written_ = false;
  }
  fb_cut_.clear();
  dc_in_ = 0.0f;
  dc_out_ = 0.0f;
  in_state_ = 0.0f;
  out1_ = 0.0f;
  out2_ = 0.0f;
  fb_lp_ = 0.0f;
  clock_phase_ = 0.0f;
}

void BbdChannel::update_coefs(float t) {
  const float nyquist_room = 0.45f * rate_;
  clock_ = clamp_or(kBuckets / t, kMinClock, nyquist_room, kMinClock);
  clock_step_ = clock_ / rate_;
  // Longer delays run a slower clock over the same buckets: more hiss and
  // more of the clock leaking through.
  noise_ = clamp_or(t / kNoisiestTime, 0.0f, 1.0f, 0.0f);
  base_ = clamp_or(kCutoffPerClock * clock_, kMinBase, kMaxBase, kMinBase);
  const auto coef = [&](float scale) { return clamped_one_pole_coef(base_ * scale, rate_); };
  coef_out1_ = coef(1.0f);
  coef_out2_ = coef(0.85f);
  coef_fb_ = coef(0.7f);
  coef_in_ = coef(1.2f);
  cached_time_ = t;
}

float BbdChannel::held_time(float time) const {
  return std::isfinite(time) ? clamp_or(time, 0.001f, max_time_, 0.001f) : 0.001f;
}

float BbdChannel::hiss() {
  const float u = float(xorshift32(seed_)) * 2.3283064365386963e-10f;  // 2^-32
  return kHiss * noise_ * (2.0f * u - 1.0f);
}

void BbdChannel::advance_clock() {
  clock_phase_ += clock_step_;
  while (clock_phase_ >= 1.0f) clock_phase_ -= 1.0f;
}

// What follows the read: output filters, DC blocker, feedback path and the
// saturating input stage.
template <bool kSettling>
float BbdChannel::finish(float x, float r, float feedback, CutCoefs cut) {
  out1_ = normal_or_zero(out1_ + coef_out1_ * (r - out1_));
  out2_ = normal_or_zero(out2_ + coef_out2_ * (out1_ - out2_));

  const float dc_in = finite_or(dc_in_, 0.0f);
  const float dc_out = finite_or(dc_out_, 0.0f);
  const float y = out2_ - dc_in + dc_pole_ * dc_out;
  dc_in_ = out2_;
  dc_out_ = y;

  fb_lp_ = normal_or_zero(fb_lp_ + coef_fb_ * (y - fb_lp_));
  const float back = fb_cut_.step(fb_lp_, cut);
  in_state_ = normal_or_zero(in_state_ + coef_in_ * (x - in_state_));

  const float fb = clamp_or(feedback, -kFeedbackLimit, kFeedbackLimit, 0.0f);
  const float v = normal_or_zero(std::tanh(kDrive * (in_state_ + fb * back)) / kDrive);
  if constexpr (kSettling) {
    line_.write_settling(v);
  } else {
    line_.write(v);
  }
  written_ = true;
  return y;
}

float BbdChannel::tick(float x, float time, float feedback, CutCoefs cut) {
  return line_.settled() ? tick_line<false>(x, time, feedback, cut) : tick_line<true>(x, time, feedback, cut);
}

template <bool kSettling>
float BbdChannel::tick_line(float x, float time, float feedback, CutCoefs cut) {
  const float t = held_time(time);
  if (!(t == cached_time_)) update_coefs(t);

  // Read before this sample's write, so t x rate - 1 gives a signal exactly
  // t seconds old.
  const DelayLine::CubicTap tap = line_.cubic_tap(t * rate_ - 1.0f);
  float r = kSettling ? line_.read_tap_settling(tap) : line_.read_tap(tap);
  r += hiss();
  advance_clock();
  r += kClockTone * noise_ * std::sin(2.0f * kPi * clock_phase_);
  return finish<kSettling>(x, r, feedback, cut);
}

Stereo BbdChannel::tick_pair(BbdChannel& a, BbdChannel& b, Stereo x, float time, float feedback, CutCoefs cut) {
  return a.line_.settled() && b.line_.settled() ? tick_pair_lines<false>(a, b, x, time, feedback, cut)
                                                : tick_pair_lines<true>(a, b, x, time, feedback, cut);
}

template <bool kSettling>
Stereo BbdChannel::tick_pair_lines(BbdChannel& a, BbdChannel& b, Stereo x, float time, float feedback,
                                   CutCoefs cut) {
  const bool in_step = a.rate_ == b.rate_ && a.max_time_ == b.max_time_ && a.line_.size() == b.line_.size() &&
                       same_bits(a.cached_time_, b.cached_time_) && same_bits(a.clock_phase_, b.clock_phase_);
  if (!in_step) {
    return {a.tick_line<kSettling>(x.left, time, feedback, cut), b.tick_line<kSettling>(x.right, time, feedback, cut)};
  }

  const float t = a.held_time(time);
  if (!(t == a.cached_time_)) {
    a.update_coefs(t);
    b.coef_out1_ = a.coef_out1_;
    b.coef_out2_ = a.coef_out2_;
    b.coef_fb_ = a.coef_fb_;
    b.coef_in_ = a.coef_in_;
    b.clock_ = a.clock_;
    b.clock_step_ = a.clock_step_;
    b.noise_ = a.noise_;
    b.base_ = a.base_;
    b.cached_time_ = a.cached_time_;
  }
  const DelayLine::CubicTap tap = a.line_.cubic_tap(t * a.rate_ - 1.0f);
  float ra = kSettling ? a.line_.read_tap_settling(tap) : a.line_.read_tap(tap);
  float rb = kSettling ? b.line_.read_tap_settling(tap) : b.line_.read_tap(tap);
  ra += a.hiss();
  rb += b.hiss();
  a.advance_clock();
  b.clock_phase_ = a.clock_phase_;
  const float tone = kClockTone * a.noise_ * std::sin(2.0f * kPi * a.clock_phase_);
  ra += tone;
  rb += tone;
  return {a.finish<kSettling>(x.left, ra, feedback, cut), b.finish<kSettling>(x.right, rb, feedback, cut)};
}

}  // namespace fernhook::effects
