#include "fernhook/effects/chain.h"

#include <cmath>
#include <cstring>

#include "fernhook/effects/numeric.h"
#include "fernhook/params/fx.h"

namespace fernhook::effects {

namespace {

// An order word from elsewhere may not be a permutation; re-deriving it through
// the slot rules keeps its valid, first-named kinds and fills in the rest.
FxOrder repaired(FxOrder order) {
  std::array<std::int32_t, kEffectCount> slots{};
  for (std::size_t i = 0; i < kEffectCount; ++i) slots[i] = static_cast<std::int32_t>(order.at(i)) + 1;
  return FxOrder::from_slots(slots);
}

}  // namespace

namespace {

// Each kind's Mix field, by kind.
constexpr std::array<float FxSettings::*, kEffectCount> kMixFields = {
    &FxSettings::filter_mix, &FxSettings::dist_mix, &FxSettings::chorus_mix, &FxSettings::flanger_mix,
    &FxSettings::delay_mix,  &FxSettings::reverb_mix, &FxSettings::eq_mix,   &FxSettings::rotary_mix,
};

}  // namespace

float effect_mix(EffectKind kind, const FxSettings& s) {
  return finite_or(s.*kMixFields[static_cast<std::size_t>(kind) & 7], 0.0f);
}

FxChain::FxChain(float sample_rate)
    : sample_rate_(running_rate(sample_rate)),
      fade_step_(1.0f / (0.01f * sample_rate_)),
      chorus_(sample_rate_),
      flanger_(sample_rate_),
      delay_(sample_rate_, DelayFx::kDefaultMaxTime),
      reverb_(sample_rate_),
      rotary_(sample_rate_),
      eq_(sample_rate_),
      distortion_(sample_rate_),
      filter_(sample_rate_) {
  enabled_.fill(1);
}

void FxChain::update_enabled(const std::array<std::uint8_t, kEffectCount>& enabled, FxOrder order) {
  const FxOrder wanted = repaired(order);
  // The same flags and the order already taken or on its way change nothing:
  // the positions that run steady stay steady (each block's call keeps the
  // chain's runs on their block steps). A quiet chain looks again.
  bool same = order_known_ && wanted == (reordering_ ? next_order_ : order_);
  for (std::size_t k = 0; k < kEffectCount; ++k) same = same && enabled_[k] == (enabled[k] != 0 ? 1 : 0);
  quiet_ = Quiet::No;
  if (same) return;
  for (std::size_t k = 0; k < kEffectCount; ++k) {
    const bool on = enabled[k] != 0;
    if (on) {
      reset_pending_[k] = (reset_pending_[k] != 0 || enabled_[k] == 0) ? 1 : 0;
    } else {
      reset_pending_[k] = 0;
    }
    enabled_[k] = on ? 1 : 0;
  }
  steady_.fill(0);
  live_stale_ = true;
  if (!order_known_) {
    order_ = wanted;
    order_known_ = true;
  } else if (wanted != order_ || reordering_) {
    next_order_ = wanted;
    reordering_ = true;
  }
}

void FxChain::prepare_block(const std::array<std::int32_t, kEffectCount>& slots,
                            const std::array<std::uint8_t, kEffectCount>& on_by_kind,
                            float reverb_predelay_seconds) {
  update_enabled(on_by_kind, FxOrder::from_slots(slots));
  if (std::isfinite(reverb_predelay_seconds)) {
    reverb_predelay_ = reverb_predelay_seconds;
    reverb_.set_predelay(reverb_predelay_seconds);
  }
  // Lines that a reset or a stop only marked are zeroed a little at a time,
  // a bounded share in each block.
  const std::size_t used = reverb_.tidy(kTidyBudget);
  if (used < kTidyBudget) delay_.tidy(kTidyBudget - used);
}

void FxChain::prepare_block(const params::FxParams& params) {
  std::array<std::int32_t, kEffectCount> slots{};
  for (std::size_t i = 0; i < kEffectCount; ++i) slots[i] = params.slots[i].kind.value();
  prepare_block(slots, params.enabled_flags(kIdentityFxOrder), params.reverb.pre.value());
  const std::array<double, 2> phases = rotor_phases();
  if (params.rotor_phases) {
    params.rotor_phases->phases[0].store(float(phases[0]), std::memory_order_relaxed);
    params.rotor_phases->phases[1].store(float(phases[1]), std::memory_order_relaxed);
  }
}

std::array<double, 2> FxChain::rotor_phases() const { return rotary_.rotor_phases(); }

inline Stereo FxChain::run_slot(EffectKind kind, Stereo in, const FxSettings& s) {
  switch (kind) {
    case EffectKind::Filter: return filter_.process(in, s);
    case EffectKind::Eq: return eq_.process(in, s);
    case EffectKind::Distortion: return distortion_.process(in, s);
    case EffectKind::Chorus: return chorus_.process(in, s);
    case EffectKind::Flanger: return flanger_.process(in, s);
    case EffectKind::Delay: return delay_.process(in, s);
    case EffectKind::Reverb: return reverb_.process(in, s);
    case EffectKind::Rotary: return rotary_.process(in, s);
  }
  return in;
}

Stereo FxChain::process_slot(EffectKind kind, Stereo in, const FxSettings& s) { return run_slot(kind, in, s); }

namespace {

// A run through one effect: its own block step where it has one, else its
// sample step for each sample.
template <class Fx>
void run_effect(Fx& fx, const float* in_left, const float* in_right, float* out_left, float* out_right, std::size_t n,
                const FxSettings& s) {
  if constexpr (requires { fx.process_block(in_left, in_right, out_left, out_right, n, s); }) {
    fx.process_block(in_left, in_right, out_left, out_right, n, s);
  } else {
    for (std::size_t i = 0; i < n; ++i) {
      const Stereo y = fx.process({in_left[i], in_right[i]}, s);
      out_left[i] = y.left;
      out_right[i] = y.right;
    }
  }
}

}  // namespace

void FxChain::run_block(EffectKind kind, const float* in_left, const float* in_right, float* out_left,
                        float* out_right, std::size_t n, const FxSettings& s) {
  switch (kind) {
    case EffectKind::Filter: return run_effect(filter_, in_left, in_right, out_left, out_right, n, s);
    case EffectKind::Eq: return run_effect(eq_, in_left, in_right, out_left, out_right, n, s);
    case EffectKind::Distortion: return run_effect(distortion_, in_left, in_right, out_left, out_right, n, s);
    case EffectKind::Chorus: return run_effect(chorus_, in_left, in_right, out_left, out_right, n, s);
    case EffectKind::Flanger: return run_effect(flanger_, in_left, in_right, out_left, out_right, n, s);
    case EffectKind::Delay: return run_effect(delay_, in_left, in_right, out_left, out_right, n, s);
    case EffectKind::Reverb: return run_effect(reverb_, in_left, in_right, out_left, out_right, n, s);
    case EffectKind::Rotary: return run_effect(rotary_, in_left, in_right, out_left, out_right, n, s);
  }
}

bool FxChain::runs_steady(const float* left, const float* right, std::size_t n, const FxSettings& s) {
  // No reorder fade and no short step: process_awake would take the chain
  // with nothing to move but the positions.
  if (quiet_ != Quiet::No || reordering_ || reorder_gain_ < 1.0f) return false;
  if (live_stale_) list_live();
  if (live_count_ == 0) return false;
  // Each live position on its steady path, which with one settings record
  // it keeps for the whole run: no position changes a flag.
  for (std::size_t j = 0; j < live_count_; ++j) {
    const Live& live = live_[j];
    if (steady_[index(live.kind)] == 0 || (live.tested && !mix_on(s.*live.mix))) return false;
  }
  // A Reverb alone that may come to rest within the run would make the next
  // silent sample take the short step: then only a run without silence goes
  // whole.
  if (live_count_ == 1 && live_[0].kind == EffectKind::Reverb && reverb_.may_rest_within(n)) {
    for (std::size_t i = 0; i < n; ++i) {
      if (silent({left[i], right[i]})) return false;
    }
  }
  return true;
}

void FxChain::process_block(float* left, float* right, std::size_t n, const FxSettings& s) {
  if (quiet_ != Quiet::No) {
    // At rest: an empty chain hands the run on as it is; a resting Reverb
    // answers 0 to the silent samples that keep its settings, up to the first
    // that wakes it.
    if (quiet_ == Quiet::Empty) return;
    std::size_t i = 0;
    if (same_reverb_settings(s)) {
      for (; i < n && silent({left[i], right[i]}); ++i) {
        reverb_.rest_tick();
        left[i] = 0.0f;
        right[i] = 0.0f;
      }
    }
    for (; i < n; ++i) {
      const Stereo y = process({left[i], right[i]}, s);
      left[i] = y.left;
      right[i] = y.right;
    }
    return;
  }
  if (n > kMaxRun || !runs_steady(left, right, n, s)) {
    for (std::size_t i = 0; i < n; ++i) {
      const Stereo y = process({left[i], right[i]}, s);
      left[i] = y.left;
      right[i] = y.right;
    }
    return;
  }
  // Position by position, each a steady one: its effect over the whole run,
  // then the full-fade crossfade of process_awake's steady path.
  alignas(32) std::array<float, kMaxRun> wet_left;
  alignas(32) std::array<float, kMaxRun> wet_right;
  for (std::size_t j = 0; j < live_count_; ++j) {
    run_block(live_[j].kind, left, right, wet_left.data(), wet_right.data(), n, s);
    for (std::size_t i = 0; i < n; ++i) {
      left[i] = left[i] + 1.0f * (wet_left[i] - left[i]);
      right[i] = right[i] + 1.0f * (wet_right[i] - right[i]);
    }
  }
  note_quiet(s);
}

Stereo FxChain::process_awake(Stereo in, const FxSettings& s) {
  // A reorder: down in the old order, the swap at silence, up in the new one.
  if (reordering_) {
    reorder_gain_ = max_to(reorder_gain_ - 2.0f * fade_step_, 0.0f);
    if (reorder_gain_ == 0.0f) {
      order_ = next_order_;
      reordering_ = false;
      live_stale_ = true;
    }
  } else if (reorder_gain_ < 1.0f) {
    reorder_gain_ = min_to(reorder_gain_ + 2.0f * fade_step_, 1.0f);
  }
  // Positions whose kind is idle and off pass the signal on untouched (an
  // idle effect's fade is already 0); only the live ones are visited.
  if (live_stale_) list_live();
  Stereo x = in;
  for (std::size_t j = 0; j < live_count_; ++j) {
    const Live& live = live_[j];
    const std::size_t k = index(live.kind);
    // Running on and at full fade with its input ramp done: while its Mix
    // stays up nothing but the effect itself moves.
    if (steady_[k] != 0) {
      if (!live.tested || mix_on(s.*live.mix)) {
        const Stereo y = live.run(*this, x, s);
        x = {x.left + 1.0f * (y.left - x.left), x.right + 1.0f * (y.right - x.right)};
        continue;
      }
      steady_[k] = 0;
    }
    x = run_position(live.kind, x, s);
  }
  note_quiet(s);
  if (reorder_gain_ < 1.0f) return {x.left * reorder_gain_, x.right * reorder_gain_};
  return x;
}

void FxChain::note_quiet(const FxSettings& s) {
  quiet_ = Quiet::No;
  // The common case first: something live that is not a resting Reverb.
  if (live_count_ != 0 && !reverb_.resting()) return;
  if (reordering_ || reorder_gain_ < 1.0f || live_stale_) return;
  if (live_count_ == 0) {
    quiet_ = Quiet::Empty;
  } else if (live_count_ == 1 && live_[0].kind == EffectKind::Reverb && steady_[index(EffectKind::Reverb)] != 0 &&
             reverb_.resting()) {
    // Steady, the Reverb passed its Mix test on this sample; at rest, it was
    // fed silence (a resting Reverb's input was 0) with these settings.
    quiet_ = Quiet::Reverb;
    std::memcpy(quiet_reverb_.data(), &s.reverb_size, sizeof quiet_reverb_);
    quiet_reverb_type_ = s.reverb_type;
  }
}

void FxChain::list_live() {
  static constexpr std::array<Runner, kEffectCount> kRunners = {
      &run_kind<EffectKind::Filter>, &run_kind<EffectKind::Distortion>, &run_kind<EffectKind::Chorus>,
      &run_kind<EffectKind::Flanger>, &run_kind<EffectKind::Delay>, &run_kind<EffectKind::Reverb>,
      &run_kind<EffectKind::Eq>, &run_kind<EffectKind::Rotary>,
  };
  live_count_ = 0;
  for (std::size_t j = 0; j < kEffectCount; ++j) {
    const EffectKind kind = order_.at(j);
    const std::size_t k = index(kind);
    if (active_[k] != 0 || enabled_[k] != 0) {
      live_[live_count_++] = Live{kind, kind != EffectKind::Distortion, kMixFields[k], kRunners[k]};
    }
  }
  live_stale_ = false;
}


Stereo FxChain::run_position(EffectKind kind, Stereo x, const FxSettings& s) {
  const std::size_t k = index(kind);
  const bool distortion = kind == EffectKind::Distortion;

  // Mix test: at a Mix of 0 an effect is idle (its output there equals its
  // input) and starts afresh, state cleared, when the Mix comes back. The one
  // exception is a switch-on that is still ramping its input: its crossfade
  // holds the dry part below full level until the ramp ends, so stopping it
  // there would jump; it runs on until the ramp is done.
  if (!distortion && !(effect_mix(kind, s) > 0.0f) &&
      !(active_[k] != 0 && input_ramp_[k] < 1.0f && ramped_dry_[k] == 0)) {
    if (active_[k] != 0) stop(kind);
    fade_[k] = 0.0f;
    return x;
  }

  float target = 1.0f;
  if (active_[k] != 0) {
    // Switching back on during a fade-out reverses the fade; no reset.
    reset_pending_[k] = 0;
    target = enabled_[k] != 0 ? 1.0f : 0.0f;
  } else if (enabled_[k] == 0) {
    return x;
  } else {
    // Start. An effect just switched on (and the Distortion, whatever its
    // Mix) fades in over 10 ms; one that was already on and starts because
    // its Mix rose, or because the chain was built or reset, starts at full
    // fade and its own Mix makes the smooth start.
    reset_effect(kind);
    input_ramp_[k] = 0.0f;
    active_[k] = 1;
    const bool fade_in = distortion || reset_pending_[k] != 0;
    fade_[k] = fade_in ? 0.0f : 1.0f;
    ramped_dry_[k] = fade_in ? 0 : 1;
    reset_pending_[k] = 0;
  }

  float f = fade_[k];
  f = target > f ? min_to(f + fade_step_, target) : max_to(f - fade_step_, target);
  fade_[k] = f;
  if (f == 0.0f) {
    stop(kind);
    return x;
  }

  const float r = input_ramp_[k];
  if (r >= 1.0f) {
    steady_[k] = enabled_[k] != 0 && f == 1.0f ? 1 : 0;
    const Stereo y = run_slot(kind, x, s);
    return {x.left + f * (y.left - x.left), x.right + f * (y.right - x.right)};
  }

  // A starting effect's input rises from silence over 10 ms, so delay lines
  // and filters never receive a step.
  const Stereo fed{x.left * r, x.right * r};
  input_ramp_[k] = min_to(r + fade_step_, 1.0f);
  const Stereo y = run_slot(kind, fed, s);
  // A switch-on crossfades from the dry signal to the effect's output. A start
  // at full fade has no crossfade to hide the ramp, so there the effect's part
  // is measured against what it was fed (its output holds its own copy of that
  // as the dry part): the dry path stays at full level and the effect comes in
  // with its own Mix. Once the ramp is done the two are the same.
  const Stereo dry = ramped_dry_[k] != 0 ? fed : x;
  return {x.left + f * (y.left - dry.left), x.right + f * (y.right - dry.right)};
}


void FxChain::stop(EffectKind kind) {
  active_[index(kind)] = 0;
  live_stale_ = true;
  // Nothing hears a stopped effect before its next start clears it. The
  // Delay and the Reverb clear by marking their lines (it takes no time), so
  // that they are zeroed a little at every block while the effect rests and
  // the start finds them ready.
  if (kind == EffectKind::Delay || kind == EffectKind::Reverb) reset_effect(kind);
}

void FxChain::reset_effect(EffectKind kind) {
  switch (kind) {
    case EffectKind::Filter: filter_.reset(); break;
    case EffectKind::Eq: eq_.reset(); break;
    case EffectKind::Distortion: distortion_.reset(); break;
    case EffectKind::Chorus: chorus_.reset(); break;
    case EffectKind::Flanger: flanger_.reset(); break;
    case EffectKind::Delay: delay_.reset(); break;
    case EffectKind::Reverb: reverb_.reset(); break;
    case EffectKind::Rotary: rotary_.reset(); break;
  }
}

void FxChain::reset() {
  for (std::size_t k = 0; k < kEffectCount; ++k) reset_effect(static_cast<EffectKind>(k));
  active_.fill(0);
  fade_.fill(0.0f);
  input_ramp_.fill(0.0f);
  ramped_dry_.fill(0);
  steady_.fill(0);
  if (reordering_) order_ = next_order_;
  reordering_ = false;
  reorder_gain_ = 1.0f;
  live_stale_ = true;
  quiet_ = Quiet::No;
}

}  // namespace fernhook::effects
