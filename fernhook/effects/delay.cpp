#include "fernhook/effects/delay.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "fernhook/effects/numeric.h"
#include "fernhook/lanes.h"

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

// T is a float, or a Float4 of consecutive samples.
template <typename T>
[[gnu::always_inline]] inline T fade(T a, T b, float amount) {
  return a + amount * (b - a);
}

Stereo crossfade(Stereo a, Stereo b, float amount) {
  return {fade(a.left, b.left, amount), fade(a.right, b.right, amount)};
}

float feedback_of(const FxSettings& s) {
  return std::isfinite(s.delay_fb) ? clamp_or(s.delay_fb, 0.0f, kMaxFeedback, 0.0f) : 0.0f;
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

float DelayFx::target_time(const FxSettings& s) const {
  // A time that is not finite holds the glide where it is.
  return std::isfinite(s.delay_time) ? clamp_or(s.delay_time, kMinTime, max_time_, time_) : time_;
}

void DelayFx::retune_cut(const FxSettings& s) {
  if (std::isfinite(s.delay_lcut) && std::isfinite(s.delay_hcut) &&
      (!(s.delay_lcut == cut_cached_[0]) || !(s.delay_hcut == cut_cached_[1]))) {
    cut_cached_ = {s.delay_lcut, s.delay_hcut};
    cut_ = cut_coefs(s.delay_lcut, s.delay_hcut, rate_);
  }
}

// Where the BBD, tape and ping-pong amounts head for `type`, the routing
// following the clean type last played.
std::array<float, 3> DelayFx::fade_targets(DelayType type) const {
  return {type == DelayType::Bbd ? 1.0f : 0.0f, type == DelayType::Tape ? 1.0f : 0.0f,
          last_clean_type_ == DelayType::PingPong ? 1.0f : 0.0f};
}

Stereo DelayFx::process(Stereo in, const FxSettings& s) {
  const DelayType type = type_of(s.delay_type);
  const float target = target_time(s);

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

  const float fb = feedback_of(s);
  retune_cut(s);

  time_ += clamp_or(target - time_, -glide_step_, glide_step_, 0.0f);

  const auto [bbd_to, tape_to, pingpong_to] = fade_targets(type);
  bbd_amount_ = approach(bbd_amount_, bbd_to, bbd_step_);
  tape_amount_ = approach(tape_amount_, tape_to, tape_step_);
  pingpong_amount_ = approach(pingpong_amount_, pingpong_to, pingpong_step_);

  const bool bbd_needed = type == DelayType::Bbd || bbd_amount_ > 0.0f;
  start_bbd(bbd_needed);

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

void DelayFx::process_block(const float* in_left, const float* in_right, float* out_left, float* out_right,
                            std::size_t n, const FxSettings& s) {
  // Every sample of the run would take this routing type and cut pair.
  const DelayType type = type_of(s.delay_type);
  if (type != DelayType::Bbd) last_clean_type_ = type;
  retune_cut(s);

  // Once the time and the amounts stand at their targets they stay there for
  // the rest of the run.
  std::size_t i = 0;
  for (; i < n && !steady(type, target_time(s)); ++i) {
    const Stereo y = process({in_left[i], in_right[i]}, s);
    out_left[i] = y.left;
    out_right[i] = y.right;
  }
  if (i < n) run_steady(in_left + i, in_right + i, out_left + i, out_right + i, n - i, s, type);
}

// Whether process() would leave the time and the amounts where they are.
bool DelayFx::steady(DelayType type, float target) const {
  const auto [bbd_to, tape_to, pingpong_to] = fade_targets(type);
  return !first_sample_ && time_ == target && bbd_amount_ == bbd_to && tape_amount_ == tape_to &&
         pingpong_amount_ == pingpong_to;
}

void DelayFx::run_steady(const float* in_left, const float* in_right, float* out_left, float* out_right,
                         std::size_t n, const FxSettings& s, DelayType type) {
  // With the amounts at their targets one engine plays, the BBD (amount 1)
  // or the clean one (amount 0); the other answers 0, as in process().
  const bool bbd = type == DelayType::Bbd;
  const float fb = feedback_of(s);
  start_bbd(bbd);
  std::array<float, kMaxRun> engine_left, engine_right;
  if (bbd) {
    clean_active_ = false;
    BbdChannel::tick_pair_run(bbd_[0], bbd_[1], in_left, in_right, engine_left.data(), engine_right.data(), n, time_,
                              fb, cut_);
  } else {
    run_clean_block(in_left, in_right, engine_left.data(), engine_right.data(), n, fb);
  }

  const float mix = finite_or(s.delay_mix, 0.0f);
  const auto out = [&]<typename T>(T in, T engine) {
    const T wet = bbd ? fade(T{}, engine, bbd_amount_) : fade(engine, T{}, bbd_amount_);
    return fade(in, wet, mix);
  };
  std::size_t k = 0;
  for (; k + 4 <= n; k += 4) {
    store(out_left + k, out(load<Float4>(in_left + k), load<Float4>(engine_left.data() + k)));
    store(out_right + k, out(load<Float4>(in_right + k), load<Float4>(engine_right.data() + k)));
  }
  for (; k < n; ++k) {
    out_left[k] = out(in_left[k], engine_left[k]);
    out_right[k] = out(in_right[k], engine_right[k]);
  }
}

// Each engine runs only while it is heard; one that comes back starts from
// silence rather than replaying what it held when it stopped.
void DelayFx::start_bbd(bool needed) {
  if (needed && !bbd_active_) {
    for (BbdChannel& b : bbd_) b.clear();
  }
  bbd_active_ = needed;
}

void DelayFx::start_clean() {
  if (!clean_active_) {
    forget_clean_lines();
    for (CutFilter& f : filters_) f.clear();
  }
  clean_active_ = true;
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

// The tape wobble's read offsets (seconds) for the next sample.
[[gnu::always_inline]] inline Stereo DelayFx::wobble() {
  const float scale = min_to(time_ / kFullWobbleTime, 1.0f) * tape_amount_;
  mod_phase_[0] = wrap_cycle(mod_phase_[0] + wow_step_);
  mod_phase_[1] = wrap_cycle(mod_phase_[1] + flutter_step_);
  // The right channel runs a quarter cycle ahead: sin(2 pi (p + 1/4)) = cos(2 pi p).
  const float wow = 2.0f * kPi * mod_phase_[0];
  const float flutter = 2.0f * kPi * mod_phase_[1];
  return {scale * (kWowDepth * std::sin(wow) + kFlutterDepth * std::sin(flutter)),
          scale * (kWowDepth * std::cos(wow) + kFlutterDepth * std::cos(flutter))};
}

// Read before this sample's write: time x rate - 1 is a signal exactly
// `time` old.
[[gnu::always_inline]] inline float DelayFx::read_delay(float offset) const { return (time_ + offset) * rate_ - 1.0f; }

// What the two lines take from this sample's input and reads: the routing,
// the cut pair and the tape saturation.
[[gnu::always_inline]] inline Stereo DelayFx::feed_back(Stereo in, Stereo wet, float fb) {
  // Straight: each line feeds itself. Ping-pong: the mono sum enters the left
  // line only and each line feeds the other, so the repeats alternate sides.
  const Stereo straight{in.left + fb * wet.left, in.right + fb * wet.right};
  const Stereo crossed{0.5f * (in.left + in.right) + fb * wet.right, fb * wet.left};
  const Stereo x = crossfade(straight, crossed, pingpong_amount_);

  float yl = filters_[0].step(x.left, cut_);
  float yr = filters_[1].step(x.right, cut_);

  if (tape_amount_ > 0.0f) {
    yl += tape_amount_ * (std::tanh(kTapeDrive * yl) / kTapeDrive - yl);
    yr += tape_amount_ * (std::tanh(kTapeDrive * yr) / kTapeDrive - yr);
  }
  return {normal_or_zero(yl), normal_or_zero(yr)};
}

Stereo DelayFx::run_clean(Stereo in, float fb) {
  start_clean();
  return lines_[0].settled() && lines_[1].settled() ? run_clean_lines<false>(in, fb) : run_clean_lines<true>(in, fb);
}

template <bool kSettling>
Stereo DelayFx::run_clean_lines(Stereo in, float fb) {
  const Stereo offset = tape_amount_ > 0.0f ? wobble() : Stereo{};
  const float dl = read_delay(offset.left);
  const float dr = read_delay(offset.right);
  const float wl = kSettling ? lines_[0].read_cubic_settling(dl) : lines_[0].read_cubic(dl);
  const float wr = kSettling ? lines_[1].read_cubic_settling(dr) : lines_[1].read_cubic(dr);

  const Stereo y = feed_back(in, {wl, wr}, fb);
  if constexpr (kSettling) {
    lines_[0].write_settling(y.left);
    lines_[1].write_settling(y.right);
  } else {
    lines_[0].write(y.left);
    lines_[1].write(y.right);
  }
  clean_written_ = true;
  return {wl, wr};
}

void DelayFx::run_clean_block(const float* in_left, const float* in_right, float* wet_left, float* wet_right,
                              std::size_t n, float fb) {
  start_clean();
  // The run goes in stretches whose reads all reach back past the stretch's
  // own writes: first the reads, then the loop sample by sample, then the
  // writes.
  const auto feed_back_stretch = [&](std::size_t from, std::size_t count) {
    std::array<float, kMaxRun> yl, yr;
    for (std::size_t k = 0; k < count; ++k) {
      const std::size_t j = from + k;
      const Stereo y = feed_back({in_left[j], in_right[j]}, {wet_left[j], wet_right[j]}, fb);
      yl[k] = y.left;
      yr[k] = y.right;
    }
    lines_[0].write_run(yl.data(), count);
    lines_[1].write_run(yr.data(), count);
  };

  if (tape_amount_ > 0.0f) {
    // The wobble depends on nothing the lines hold: every sample's read
    // delays first. A stretch ends before the first read that would reach
    // its own writes.
    std::array<float, kMaxRun> delay_left, delay_right;
    for (std::size_t k = 0; k < n; ++k) {
      const Stereo offset = wobble();
      delay_left[k] = read_delay(offset.left);
      delay_right[k] = read_delay(offset.right);
    }
    for (std::size_t done = 0; done < n;) {
      std::size_t count = 0;
      for (; done + count < n; ++count) {
        const DelayLine::CubicTap tap_left = lines_[0].cubic_tap(delay_left[done + count]);
        const DelayLine::CubicTap tap_right = lines_[1].cubic_tap(delay_right[done + count]);
        if (tap_left.whole <= count || tap_right.whole <= count) break;
        wet_left[done + count] = lines_[0].read_tap_ahead(tap_left, count);
        wet_right[done + count] = lines_[1].read_tap_ahead(tap_right, count);
      }
      feed_back_stretch(done, count);
      done += count;
    }
  } else {
    const DelayLine::CubicTap tap_left = lines_[0].cubic_tap(read_delay(0.0f));
    const DelayLine::CubicTap tap_right = lines_[1].cubic_tap(read_delay(0.0f));
    for (std::size_t done = 0; done < n;) {
      const std::size_t count = std::min({n - done, tap_left.whole, tap_right.whole});
      lines_[0].read_tap_run(tap_left, count, wet_left + done);
      lines_[1].read_tap_run(tap_right, count, wet_right + done);
      feed_back_stretch(done, count);
      done += count;
    }
  }
  clean_written_ = true;
}

}  // namespace fernhook::effects
