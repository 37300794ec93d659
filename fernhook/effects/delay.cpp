#include "fernhook/effects/delay.h"

#include <cmath>
#include <limits>

#include "fernhook/effects/numeric.h"

namespace fernhook::effects {

namespace {

constexpr float kMinTime = 0.001f;
constexpr float kMaxSettableTime = 10.0f;
constexpr float kMaxFeedback = 0.95f;

// Tape wow and flutter: rates in Hz and depths in seconds. The clean lines
// carry the deepest excursion beyond the longest time.
constexpr float kWowRate = 0.6f;
constexpr float kFlutterRate = 7.0f;
constexpr float kWowDepth = 0.0015f;
constexpr float kFlutterDepth = 0.00015f;
constexpr float kTapeRoom = kWowDepth + kFlutterDepth;
// Below this time the excursion shrinks with the time, so a very short tape
// echo wobbles less rather than reading ahead of itself.
constexpr float kFullWobbleTime = 0.0033f;
constexpr float kTapeDrive = 1.2f;

constexpr float kGlideRate = 0.5f;  // seconds of delay time per second
constexpr float kPingPongFade = 0.01f;
constexpr float kBbdFade = 0.02f;
constexpr float kTapeFade = 0.2f;

constexpr std::uint32_t kLeftSeed = 0x1234abcdu;
constexpr std::uint32_t kRightSeed = 0x9e3779b9u;

float longest_time(float t) {
  if (!std::isfinite(t) || !(t > 0.0f)) return DelayFx::kDefaultMaxTime;
  return t < kMinTime ? kMinTime : (t > kMaxSettableTime ? kMaxSettableTime : t);
}

float approach(float v, float target, float step) {
  return target > v ? min_to(v + step, target) : max_to(v - step, target);
}

float wrap_cycle(float phase) { return phase >= 1.0f ? phase - 1.0f : phase; }

Stereo crossfade(Stereo a, Stereo b, float amount) {
  return {a.left + amount * (b.left - a.left), a.right + amount * (b.right - a.right)};
}

}  // namespace

DelayType DelayFx::type_of(std::uint8_t byte) {
  return byte <= std::uint8_t(DelayType::Bbd) ? static_cast<DelayType>(byte) : DelayType::Digital;
}

DelayFx::DelayFx(float sample_rate, float max_time)
    : rate_(running_rate(sample_rate)),
      max_time_(longest_time(max_time)),
      lines_{DelayLine(line_samples(double(max_time_) + double(kTapeRoom), rate_)),
             DelayLine(line_samples(double(max_time_) + double(kTapeRoom), rate_))},
      bbd_{BbdChannel(rate_, max_time_, kLeftSeed), BbdChannel(rate_, max_time_, kRightSeed)},
      cut_cached_{std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::quiet_NaN()} {
  glide_step_ = kGlideRate / rate_;
  bbd_step_ = 1.0f / (kBbdFade * rate_);
  tape_step_ = 1.0f / (kTapeFade * rate_);
  pingpong_step_ = 1.0f / (kPingPongFade * rate_);
  wow_step_ = kWowRate / rate_;
  flutter_step_ = kFlutterRate / rate_;
}

void DelayFx::reset() {
  // The lines are seconds long: they are silenced without being zeroed (and
  // lines never written still hold the zeros they were built with).
  forget_clean_lines();
  for (CutFilter& f : filters_) f.clear();
  for (BbdChannel& b : bbd_) b.clear();
  mod_phase_ = {};
  clean_active_ = true;
  bbd_active_ = true;
  first_sample_ = true;
}

Stereo DelayFx::process(Stereo in, const FxSettings& s) {
  const DelayType type = type_of(s.delay_type);

  // A time that is not finite holds the glide where it is.
  const float target = std::isfinite(s.delay_time) ? clamp_or(s.delay_time, kMinTime, max_time_, time_) : time_;

  if (first_sample_) {
    first_sample_ = false;
    time_ = target;
    bbd_amount_ = type == DelayType::Bbd ? 1.0f : 0.0f;
    tape_amount_ = type == DelayType::Tape ? 1.0f : 0.0f;
    pingpong_amount_ = type == DelayType::PingPong ? 1.0f : 0.0f;
  }
  // The BBD has no routing of its own: while it fades in or out the clean
  // engine keeps the routing of the type it last played.
  if (type != DelayType::Bbd) last_clean_type_ = type;

  const float fb = std::isfinite(s.delay_fb) ? clamp_or(s.delay_fb, 0.0f, kMaxFeedback, 0.0f) : 0.0f;

  if (std::isfinite(s.delay_lcut) && std::isfinite(s.delay_hcut) &&
      (!(s.delay_lcut == cut_cached_[0]) || !(s.delay_hcut == cut_cached_[1]))) {
    cut_cached_ = {s.delay_lcut, s.delay_hcut};
    cut_ = cut_coefs(s.delay_lcut, s.delay_hcut, rate_);
  }

  time_ += clamp_or(target - time_, -glide_step_, glide_step_, 0.0f);

  bbd_amount_ = approach(bbd_amount_, type == DelayType::Bbd ? 1.0f : 0.0f, bbd_step_);
  tape_amount_ = approach(tape_amount_, type == DelayType::Tape ? 1.0f : 0.0f, tape_step_);
  pingpong_amount_ = approach(pingpong_amount_, last_clean_type_ == DelayType::PingPong ? 1.0f : 0.0f, pingpong_step_);

  // Each engine runs only while it is heard; one that comes back starts from
  // silence rather than replaying what it held when it stopped.
  const bool bbd_needed = type == DelayType::Bbd || bbd_amount_ > 0.0f;
  if (bbd_needed && !bbd_active_) {
    for (BbdChannel& b : bbd_) b.clear();
  }
  bbd_active_ = bbd_needed;

  Stereo clean;
  if (bbd_amount_ < 1.0f) {
    clean = run_clean(in, fb);
  } else {
    clean_active_ = false;
  }

  Stereo bucket;
  if (bbd_needed) {
    bucket = BbdChannel::tick_pair(bbd_[0], bbd_[1], in, time_, fb, cut_);
  }

  const Stereo wet = crossfade(clean, bucket, bbd_amount_);
  return crossfade(in, wet, finite_or(s.delay_mix, 0.0f));
}

void DelayFx::forget_clean_lines() {
  // Lines not written since they were last silenced hold that silence still
  // (and whatever tidy() has zeroed of it since).
  if (!clean_written_) return;
  for (DelayLine& line : lines_) line.forget();
  clean_written_ = false;
}

std::size_t DelayFx::tidy(std::size_t budget) {
  std::size_t used = 0;
  for (DelayLine& line : lines_) used += line.tidy(budget - used);
  for (BbdChannel& b : bbd_) used += b.tidy(budget - used);
  return used;
}

Stereo DelayFx::run_clean(Stereo in, float fb) {
  if (!clean_active_) {
    forget_clean_lines();
    for (CutFilter& f : filters_) f.clear();
  }
  clean_active_ = true;
  return lines_[0].settled() && lines_[1].settled() ? run_clean_lines<false>(in, fb) : run_clean_lines<true>(in, fb);
}

template <bool kSettling>
Stereo DelayFx::run_clean_lines(Stereo in, float fb) {
  float offset_left = 0.0f;
  float offset_right = 0.0f;
  if (tape_amount_ > 0.0f) {
    const float scale = min_to(time_ / kFullWobbleTime, 1.0f) * tape_amount_;
    mod_phase_[0] = wrap_cycle(mod_phase_[0] + wow_step_);
    mod_phase_[1] = wrap_cycle(mod_phase_[1] + flutter_step_);
    // The right channel runs a quarter cycle ahead: sin(2 pi (p + 1/4)) = cos(2 pi p).
    const float wow = 2.0f * kPi * mod_phase_[0];
    const float flutter = 2.0f * kPi * mod_phase_[1];
    offset_left = scale * (kWowDepth * std::sin(wow) + kFlutterDepth * std::sin(flutter));
    offset_right = scale * (kWowDepth * std::cos(wow) + kFlutterDepth * std::cos(flutter));
  }

  // Read before this sample's write: time x rate - 1 is a signal exactly
  // `time` old.
  const float dl = (time_ + offset_left) * rate_ - 1.0f;
  const float dr = (time_ + offset_right) * rate_ - 1.0f;
  const float wl = kSettling ? lines_[0].read_cubic_settling(dl) : lines_[0].read_cubic(dl);
  const float wr = kSettling ? lines_[1].read_cubic_settling(dr) : lines_[1].read_cubic(dr);

  // Straight: each line feeds itself. Ping-pong: the mono sum enters the left
  // line only and each line feeds the other, so the repeats alternate sides.
  const Stereo straight{in.left + fb * wl, in.right + fb * wr};
  const Stereo crossed{0.5f * (in.left + in.right) + fb * wr, fb * wl};
  const Stereo x = crossfade(straight, crossed, pingpong_amount_);

  float yl = filters_[0].step(x.left, cut_);
  float yr = filters_[1].step(x.right, cut_);

  if (tape_amount_ > 0.0f) {
    yl += tape_amount_ * (std::tanh(kTapeDrive * yl) / kTapeDrive - yl);
    yr += tape_amount_ * (std::tanh(kTapeDrive * yr) / kTapeDrive - yr);
  }

  if constexpr (kSettling) {
    lines_[0].write_settling(normal_or_zero(yl));
    lines_[1].write_settling(normal_or_zero(yr));
  } else {
    lines_[0].write(normal_or_zero(yl));
    lines_[1].write(normal_or_zero(yr));
  }
  clean_written_ = true;
  return {wl, wr};
}

}  // namespace fernhook::effects
