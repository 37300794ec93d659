// g++ warns that eight-float vectors passed by value change the ABI without
// AVX; none is passed by value here (the eight-lane helpers are always
// inlined).
#pragma GCC diagnostic ignored "-Wpsabi"

#include "fernhook/effects/reverb.h"

#include <algorithm>
#include <cmath>

#include "fernhook/effects/numeric.h"
#include "fernhook/effects/run_lanes.h"

namespace fernhook::effects {

namespace {

// A type whose input is faded out stops being computed once the magnitudes of
// its two outputs have summed below this for 0.1 s.
constexpr float kSilenceThreshold = 0.00001f;
constexpr float kUpdateTolerance = 0.0001f;

// Unknown type bytes mean the default type, Room.
std::size_t selected_type(std::uint8_t type) {
  return type == std::uint8_t(ReverbType::Hall) || type == std::uint8_t(ReverbType::Plate) ? type : 0;
}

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

[[gnu::always_inline]] inline void ReverbFx::block(const float* in_left, const float* in_right, float* out_left,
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
  over_run<Float8>(n, [&](auto lane, std::size_t i) __attribute__((always_inline)) {
    using T = decltype(lane);
    store(xl.data() + i, finite_or(load<T>(in_left + i), 0.0f));
    store(xr.data() + i, finite_or(load<T>(in_right + i), 0.0f));
  });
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
    const T in_l = load<T>(in_left + i);
    const T in_r = load<T>(in_right + i);
    const T wet_l = load<T>(out_left + i);
    const T wet_r = load<T>(out_right + i);
    T left;
    T right;
    if (stride == 0) {
      reverb_width_and_mix(in_l, in_r, wet_l, wet_r, width, mix, left, right);
    } else {
      reverb_width_and_mix(in_l, in_r, wet_l, wet_r, load<T>(widths.data() + i), load<T>(mixes.data() + i), left,
                           right);
    }
    store(out_left + i, left);
    store(out_right + i, right);
  });
}

void ReverbFx::block_sse2(ReverbFx& fx, const float* in_left, const float* in_right, float* out_left, float* out_right,
                          std::size_t n, const FxSettings* settings, std::size_t stride) {
  fx.block(in_left, in_right, out_left, out_right, n, settings, stride);
}

[[gnu::target("avx2")]] void ReverbFx::block_avx2(ReverbFx& fx, const float* in_left, const float* in_right,
                                                  float* out_left, float* out_right, std::size_t n,
                                                  const FxSettings* settings, std::size_t stride) {
  fx.block(in_left, in_right, out_left, out_right, n, settings, stride);
}

const SimdKernels<ReverbFx::Block>& ReverbFx::simd_kernels() {
  static constexpr SimdKernels<Block> kKernels{SimdUse::Lanes, &block_sse2, &block_avx2};
  return kKernels;
}

void ReverbFx::set_simd_level(SimdLevel level) {
  block_kernel_ = simd_kernels().at(level);
  room_.set_simd_level(level);
  hall_.set_simd_level(level);
  plate_.set_simd_level(level);
}

}  // namespace fernhook::effects

