#include "fernhook/effects/bbd_channel.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "fernhook/effects/numeric.h"
#include "fernhook/lanes.h"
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
  mem_ = {};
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
  coefs_.out1 = coef(1.0f);
  coefs_.out2 = coef(0.85f);
  coefs_.fb = coef(0.7f);
  coefs_.in = coef(1.2f);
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

float BbdChannel::tone_at(float phase) const { return kClockTone * noise_ * std::sin(2.0f * kPi * phase); }

// What follows the read: output filters, DC blocker, feedback path and the
// input stage's lowpass, up to the saturation.
template <typename T>
[[gnu::always_inline]] inline BbdChannel::Filtered<T> BbdChannel::filter(Memories<T>& m, const Coefs<T>& c,
                                                                         T dc_pole, T x, T r, T feedback,
                                                                         CutCoefs cut) {
  m.out1 = normal_or_zero(m.out1 + c.out1 * (r - m.out1));
  m.out2 = normal_or_zero(m.out2 + c.out2 * (m.out1 - m.out2));

  const T dc_in = finite_or(m.dc_in, 0.0f);
  const T dc_out = finite_or(m.dc_out, 0.0f);
  const T y = m.out2 - dc_in + dc_pole * dc_out;
  m.dc_in = m.out2;
  m.dc_out = y;

  m.fb_lp = normal_or_zero(m.fb_lp + c.fb * (y - m.fb_lp));
  const T back = m.fb_cut.step(m.fb_lp, cut);
  m.in_state = normal_or_zero(m.in_state + c.in * (x - m.in_state));
  return {y, kDrive * (m.in_state + feedback * back)};
}

// The saturating input stage: what goes into the line, from the tanh of
// what the filters answered as its drive.
template <typename T>
[[gnu::always_inline]] inline T BbdChannel::saturated(T tanh_of_drive) {
  return normal_or_zero(tanh_of_drive / kDrive);
}

template <bool kSettling>
float BbdChannel::finish(float x, float r, float feedback, CutCoefs cut) {
  const float fb = clamp_or(feedback, -kFeedbackLimit, kFeedbackLimit, 0.0f);
  const Filtered<float> f = filter(mem_, coefs_, dc_pole_, x, r, fb, cut);
  const float v = saturated(std::tanh(f.drive));
  if constexpr (kSettling) {
    line_.write_settling(v);
  } else {
    line_.write(v);
  }
  written_ = true;
  return f.y;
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
  r += tone_at(clock_phase_);
  return finish<kSettling>(x, r, feedback, cut);
}

bool BbdChannel::in_step(const BbdChannel& a, const BbdChannel& b) {
  return a.rate_ == b.rate_ && a.max_time_ == b.max_time_ && a.line_.size() == b.line_.size() &&
         same_bits(a.cached_time_, b.cached_time_) && same_bits(a.clock_phase_, b.clock_phase_);
}

// Channels in step at held time t: what the time sets, worked out once.
void BbdChannel::retune_pair(BbdChannel& a, BbdChannel& b, float t) {
  if (t == a.cached_time_) return;
  a.update_coefs(t);
  b.coefs_ = a.coefs_;
  b.clock_ = a.clock_;
  b.clock_step_ = a.clock_step_;
  b.noise_ = a.noise_;
  b.base_ = a.base_;
  b.cached_time_ = a.cached_time_;
}

// Each channel's hiss and the clock tone the two share, added to their reads
// as each channel's own tick adds them.
[[gnu::always_inline]] inline void BbdChannel::add_noise_pair(BbdChannel& a, BbdChannel& b, float& ra, float& rb) {
  ra += a.hiss();
  rb += b.hiss();
  a.advance_clock();
  b.clock_phase_ = a.clock_phase_;
  const float tone = a.tone_at(a.clock_phase_);
  ra += tone;
  rb += tone;
}

Stereo BbdChannel::tick_pair(BbdChannel& a, BbdChannel& b, Stereo x, float time, float feedback, CutCoefs cut) {
  return a.line_.settled() && b.line_.settled() ? tick_pair_lines<false>(a, b, x, time, feedback, cut)
                                                : tick_pair_lines<true>(a, b, x, time, feedback, cut);
}

template <bool kSettling>
Stereo BbdChannel::tick_pair_lines(BbdChannel& a, BbdChannel& b, Stereo x, float time, float feedback,
                                   CutCoefs cut) {
  if (!in_step(a, b)) {
    return {a.tick_line<kSettling>(x.left, time, feedback, cut), b.tick_line<kSettling>(x.right, time, feedback, cut)};
  }

  const float t = a.held_time(time);
  retune_pair(a, b, t);
  const DelayLine::CubicTap tap = a.line_.cubic_tap(t * a.rate_ - 1.0f);
  float ra = kSettling ? a.line_.read_tap_settling(tap) : a.line_.read_tap(tap);
  float rb = kSettling ? b.line_.read_tap_settling(tap) : b.line_.read_tap(tap);
  add_noise_pair(a, b, ra, rb);
  return {a.finish<kSettling>(x.left, ra, feedback, cut), b.finish<kSettling>(x.right, rb, feedback, cut)};
}

void BbdChannel::tick_pair_run(BbdChannel& a, BbdChannel& b, const float* x_left, const float* x_right,
                               float* y_left, float* y_right, std::size_t n, float time, float feedback,
                               CutCoefs cut) {
  if (!in_step(a, b)) {
    for (std::size_t k = 0; k < n; ++k) {
      const Stereo y = tick_pair(a, b, {x_left[k], x_right[k]}, time, feedback, cut);
      y_left[k] = y.left;
      y_right[k] = y.right;
    }
    return;
  }

  const float t = a.held_time(time);
  retune_pair(a, b, t);
  const DelayLine::CubicTap tap = a.line_.cubic_tap(t * a.rate_ - 1.0f);
  const Float4 fb = splat<Float4>(clamp_or(feedback, -kFeedbackLimit, kFeedbackLimit, 0.0f));
  // Lane 0 the left channel, lane 1 the right.
  const Coefs<Float4> coefs{Float4{a.coefs_.out1, b.coefs_.out1}, Float4{a.coefs_.out2, b.coefs_.out2},
                            Float4{a.coefs_.fb, b.coefs_.fb}, Float4{a.coefs_.in, b.coefs_.in}};
  const Float4 dc_pole{a.dc_pole_, b.dc_pole_};
  Memories<Float4> m{{Float4{a.mem_.fb_cut.high, b.mem_.fb_cut.high}, Float4{a.mem_.fb_cut.low, b.mem_.fb_cut.low}},
                     Float4{a.mem_.dc_in, b.mem_.dc_in},
                     Float4{a.mem_.dc_out, b.mem_.dc_out},
                     Float4{a.mem_.in_state, b.mem_.in_state},
                     Float4{a.mem_.out1, b.mem_.out1},
                     Float4{a.mem_.out2, b.mem_.out2},
                     Float4{a.mem_.fb_lp, b.mem_.fb_lp}};

  // The reads of a stretch no longer than the delay reaches back come before
  // any of its writes; then the filters, then the saturation and the writes.
  for (std::size_t done = 0; done < n;) {
    const std::size_t count = std::min(n - done, tap.whole);
    std::array<float, kMaxRun> ra, rb;
    a.line_.read_tap_run(tap, count, ra.data());
    b.line_.read_tap_run(tap, count, rb.data());
    // The hiss and the clock as add_noise_pair adds them, the clock tone's
    // sines in a loop of their own.
    std::array<float, kMaxRun> tone;
    for (std::size_t k = 0; k < count; ++k) {
      ra[k] += a.hiss();
      rb[k] += b.hiss();
      a.advance_clock();
      tone[k] = a.clock_phase_;
    }
    b.clock_phase_ = a.clock_phase_;
    for (std::size_t k = 0; k < count; ++k) tone[k] = a.tone_at(tone[k]);

    std::array<float, kMaxRun> va, vb;
    for (std::size_t k = 0; k < count; ++k) {
      const Float4 r = Float4{ra[k], rb[k]} + tone[k];
      const Filtered<Float4> f = filter(m, coefs, dc_pole, Float4{x_left[done + k], x_right[done + k]}, r, fb, cut);
      y_left[done + k] = f.y[0];
      y_right[done + k] = f.y[1];
      va[k] = f.drive[0];
      vb[k] = f.drive[1];
    }
    for (std::size_t k = 0; k < count; ++k) {
      va[k] = std::tanh(va[k]);
      vb[k] = std::tanh(vb[k]);
    }
    std::size_t k = 0;
    for (; k + 4 <= count; k += 4) {
      store(va.data() + k, saturated(load<Float4>(va.data() + k)));
      store(vb.data() + k, saturated(load<Float4>(vb.data() + k)));
    }
    for (; k < count; ++k) {
      va[k] = saturated(va[k]);
      vb[k] = saturated(vb[k]);
    }
    a.line_.write_run(va.data(), count);
    b.line_.write_run(vb.data(), count);
    a.written_ = true;
    b.written_ = true;
    done += count;
  }
  const auto lane = [&](int j) {
    return Memories<float>{{m.fb_cut.high[j], m.fb_cut.low[j]}, m.dc_in[j], m.dc_out[j], m.in_state[j], m.out1[j],
                           m.out2[j], m.fb_lp[j]};
  };
  a.mem_ = lane(0);
  b.mem_ = lane(1);
}

}  // namespace fernhook::effects
