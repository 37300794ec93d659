#include "fernhook/effects/chain.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>

#include "fernhook/effects/numeric.h"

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

// A run through one effect with the settings of each sample: its own step
// for such runs where it has one, else its sample step for each sample.
template <class Fx>
void run_effect_moving(Fx& fx, const float* in_left, const float* in_right, float* out_left, float* out_right,
                       std::size_t n, const FxSettings* settings) {
  if constexpr (requires { fx.process_moving(in_left, in_right, out_left, out_right, n, settings); }) {
    fx.process_moving(in_left, in_right, out_left, out_right, n, settings);
  } else {
    for (std::size_t i = 0; i < n; ++i) {
      const Stereo y = fx.process({in_left[i], in_right[i]}, settings[i]);
      out_left[i] = y.left;
      out_right[i] = y.right;
    }
  }
}

// A position's output: its input x with the fade f of the effect's part,
// the effect's output y against the dry part it holds.
[[gnu::always_inline]] inline float crossfaded(float x, float f, float y, float dry) { return x + f * (y - dry); }
[[gnu::always_inline]] inline Stereo crossfaded(Stereo x, float f, Stereo y, Stereo dry) {
  return {crossfaded(x.left, f, y.left, dry.left), crossfaded(x.right, f, y.right, dry.right)};
}
// A run of a position at full fade: its effect's output, as the crossfade
// makes it, in place of the input.
[[gnu::always_inline]] inline void take_at_full_fade(float* left, float* right, const float* wet_left,
                                                     const float* wet_right, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) {
    left[i] = crossfaded(left[i], 1.0f, wet_left[i], left[i]);
    right[i] = crossfaded(right[i], 1.0f, wet_right[i], right[i]);
  }
}
// A run of a position whose fade moves: each sample's input with its fade
// of the effect's part, against the dry part it holds (the input itself, or
// what the effect was fed).
[[gnu::always_inline]] inline void crossfade_run(float* left, float* right, const float* fades, const float* wet_left,
                                                 const float* wet_right, const float* dry_left, const float* dry_right,
                                                 std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) {
    left[i] = crossfaded(left[i], fades[i], wet_left[i], dry_left[i]);
    right[i] = crossfaded(right[i], fades[i], wet_right[i], dry_right[i]);
  }
}
// What a starting effect is fed while its input ramps.
[[gnu::always_inline]] inline float ramped(float x, float r) { return x * r; }

}  // namespace

template <class Fn>
[[gnu::always_inline]] inline void FxChain::with_effect(EffectKind kind, Fn&& fn) {
  switch (kind) {
    case EffectKind::Filter: return fn(filter_);
    case EffectKind::Eq: return fn(eq_);
    case EffectKind::Distortion: return fn(distortion_);
    case EffectKind::Chorus: return fn(chorus_);
    case EffectKind::Flanger: return fn(flanger_);
    case EffectKind::Delay: return fn(delay_);
    case EffectKind::Reverb: return fn(reverb_);
    case EffectKind::Rotary: return fn(rotary_);
  }
}

void FxChain::run_block(EffectKind kind, const float* in_left, const float* in_right, float* out_left,
                        float* out_right, std::size_t n, const FxSettings& s) {
  with_effect(kind, [&](auto& fx) { run_effect(fx, in_left, in_right, out_left, out_right, n, s); });
}

[[gnu::always_inline]] inline void FxChain::step_reorder() {
  if (reordering_ || reorder_gain_ < 1.0f) reorder_gain_ = next_reorder_gain(reorder_gain_);
  if (reordering_ && reorder_gain_ == 0.0f) {
    order_ = next_order_;
    reordering_ = false;
    live_stale_ = true;
  }
}

[[gnu::always_inline]] inline bool FxChain::enter_position(EffectKind kind, const FxSettings& s, float& target,
                                                          float& f) {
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
    return false;
  }

  target = 1.0f;
  if (active_[k] != 0) {
    // Switching back on during a fade-out reverses the fade; no reset.
    reset_pending_[k] = 0;
    target = enabled_[k] != 0 ? 1.0f : 0.0f;
  } else if (enabled_[k] == 0) {
    return false;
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

  f = next_fade(fade_[k], target);
  fade_[k] = f;
  if (f == 0.0f) {
    stop(kind);
    return false;
  }
  return true;
}

[[gnu::always_inline]] inline void FxChain::run_full(EffectKind kind, float* left, float* right, std::size_t n,
                                                    const FxSettings& s) {
  alignas(32) std::array<float, kMaxRun> wet_left;
  alignas(32) std::array<float, kMaxRun> wet_right;
  run_block(kind, left, right, wet_left.data(), wet_right.data(), n, s);
  take_at_full_fade(left, right, wet_left.data(), wet_right.data(), n);
}

void FxChain::run_moving_full(EffectKind kind, float* left, float* right, std::size_t n,
                              const FxSettings* settings) {
  alignas(32) std::array<float, kMaxRun> wet_left;
  alignas(32) std::array<float, kMaxRun> wet_right;
  with_effect(kind, [&](auto& fx) {
    run_effect_moving(fx, left, right, wet_left.data(), wet_right.data(), n, settings);
  });
  take_at_full_fade(left, right, wet_left.data(), wet_right.data(), n);
}

[[gnu::always_inline]] inline bool FxChain::takes_pieces(const float* left, const float* right, std::size_t n) const {
  // The list holds the same kinds after a swap of the order, so it answers
  // for the whole piece whether or not the order swaps on its first sample.
  if (live_count_ == 1 && live_[0].kind == EffectKind::Reverb && reverb_.may_rest_within(n)) {
    for (std::size_t i = 0; i < n; ++i) {
      if (silent({left[i], right[i]})) return false;
    }
  }
  return true;
}

[[gnu::always_inline]] inline std::size_t FxChain::rest_on_silence(float* left, float* right, std::size_t n) {
  // Eight at a time while all eight are silent, then one by one.
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    std::uint32_t any = 0;
    for (std::size_t k = i; k < i + 8; ++k) any |= std::bit_cast<std::uint32_t>(left[k]) | std::bit_cast<std::uint32_t>(right[k]);
    if ((any & 0x7fffffffu) != 0) break;
  }
  while (i < n && silent({left[i], right[i]})) ++i;
  reverb_.rest_ticks(i);
  std::fill_n(left, i, 0.0f);
  std::fill_n(right, i, 0.0f);
  return i;
}

bool FxChain::runs_steady(const float* left, const float* right, std::size_t n, const FxSettings& s) {
  if (reordering_ || reorder_gain_ < 1.0f) return false;
  if (live_stale_) list_live();
  if (live_count_ == 0) return false;
  for (std::size_t j = 0; j < live_count_; ++j) {
    if (!stays_steady(live_[j], s)) return false;
  }
  return takes_pieces(left, right, n);
}

void FxChain::process_block(float* left, float* right, std::size_t n, const FxSettings& s) {
  std::size_t i = 0;
  if (quiet_ != Quiet::No) {
    // At rest: an empty chain hands the run on as it is; a resting Reverb
    // answers 0 to the silent samples that keep its settings, up to the
    // first that wakes it.
    if (quiet_ == Quiet::Empty) return;
    if (same_reverb_settings(s)) {
      i = rest_on_silence(left, right, n);
      if (i == n) return;
    }
  } else if (n <= kMaxRun && runs_steady(left, right, n, s)) {
    // The common run: no reorder fades and every live position stays
    // steady, so each effect takes it whole at full fade.
    for (std::size_t j = 0; j < live_count_; ++j) run_full(live_[j].kind, left, right, n, s);
    note_quiet(s);
    return;
  }
  run_pieces(left + i, right + i, n - i, &s, 0);
}

void FxChain::process_moving(float* left, float* right, std::size_t n, const FxSettings* settings,
                             std::uint32_t moving) {
  if (moving == 0) {
    process_block(left, right, n, settings[0]);
    return;
  }
  // (Pieces that start at quiet answer what its short steps would.)
  run_pieces(left, right, n, settings, moving);
}

namespace {

// Each effect's knobs in a settings record: they lie side by side, in the
// order of the kinds below.
struct KnobSpan {
  std::size_t from, to;
};
constexpr std::array<KnobSpan, kEffectCount> kEffectKnobs = {{
    {offsetof(FxSettings, filter_cutoff), offsetof(FxSettings, eq_lcut)},
    {offsetof(FxSettings, dist_drive), offsetof(FxSettings, chorus_rate)},
    {offsetof(FxSettings, chorus_rate), offsetof(FxSettings, delay_time)},
    {offsetof(FxSettings, flanger_rate), offsetof(FxSettings, filter_cutoff)},
    {offsetof(FxSettings, delay_time), offsetof(FxSettings, reverb_size)},
    {offsetof(FxSettings, reverb_size), offsetof(FxSettings, flanger_rate)},
    {offsetof(FxSettings, eq_lcut), offsetof(FxSettings, rotary_dist)},
    {offsetof(FxSettings, rotary_dist), offsetof(FxSettings, rotary_speed)},
}};

}  // namespace

std::uint32_t FxChain::knob_effect(float FxSettings::* knob) {
  static constexpr FxSettings kRecord{};
  const auto at = static_cast<std::size_t>(reinterpret_cast<const unsigned char*>(&(kRecord.*knob)) -
                                           reinterpret_cast<const unsigned char*>(&kRecord));
  for (std::size_t k = 0; k < kEffectCount; ++k) {
    if (kEffectKnobs[k].from <= at && at < kEffectKnobs[k].to) return 1u << k;
  }
  return 0;
}

void FxChain::run_pieces(float* left, float* right, std::size_t n, const FxSettings* settings,
                         std::uint32_t moving) {
  for (std::size_t i = 0; i < n;) {
    const std::size_t m = std::min(n - i, kMaxRun);
    const FxSettings* at = moving != 0 ? settings + i : settings;
    if (live_stale_) list_live();
    if (takes_pieces(left + i, right + i, m)) {
      const std::size_t took = run_piece(left + i, right + i, m, at, moving);
      note_quiet(at[moving != 0 ? took - 1 : 0]);
      i += took;
      continue;
    }
    for (const std::size_t end = i + m; i < end;) {
      const Stereo y = process({left[i], right[i]}, settings[moving != 0 ? i : 0]);
      left[i] = y.left;
      right[i] = y.right;
      ++i;
      // A sample that brings the chain to quiet hands the rest of a run with
      // one record to the quiet steps.
      if (quiet_ != Quiet::No && moving == 0) {
        process_block(left + i, right + i, n - i, settings[0]);
        return;
      }
    }
  }
}

std::size_t FxChain::run_piece(float* left, float* right, std::size_t n, const FxSettings* settings,
                               std::uint32_t moving) {
  const FxSettings& s = settings[0];
  // The reorder fade of each sample: the first sample's step taken, the
  // others worked out up to a swap of the order, which starts a new piece
  // (the positions then go in the new order).
  alignas(32) std::array<float, kMaxRun> gains;
  const bool reorder = reordering_ || reorder_gain_ < 1.0f;
  if (reorder) {
    step_reorder();
    gains[0] = reorder_gain_;
    for (std::size_t i = 1; i < n; ++i) {
      float g = gains[i - 1];
      if (reordering_ || g < 1.0f) g = next_reorder_gain(g);
      if (reordering_ && g == 0.0f) {
        n = i;
        break;
      }
      gains[i] = g;
    }
  }
  if (live_stale_) list_live();

  // Each position's way through the piece, with its first sample's steps
  // taken: the piece is cut to the samples every position keeps its way for.
  // A stop makes the next sample list the positions again, so a piece with
  // one is that sample alone.
  alignas(32) std::array<std::array<float, kMaxRun>, kEffectCount> fades;
  alignas(32) std::array<std::array<float, kMaxRun>, kEffectCount> ramps;
  std::array<Way, kEffectCount> ways;
  for (std::size_t j = 0; j < live_count_; ++j) {
    // A steady position stays so for the whole piece. One whose settings
    // move takes its steps sample by sample, below.
    const Live& live = live_[j];
    if ((moving >> index(live.kind) & 1u) != 0) {
      ways[j] = Way::Moving;
    } else {
      ways[j] = stays_steady(live, s) ? Way::Full : plan_position(live, s, fades[j].data(), ramps[j].data(), n);
    }
  }
  if (live_stale_) n = 1;

  // Position by position, each effect over the whole piece (fed its ramped
  // input while it ramps), then each sample's crossfade as run_position
  // makes it; the flags and fades left as its last sample leaves them.
  alignas(32) std::array<float, kMaxRun> fed_left;
  alignas(32) std::array<float, kMaxRun> fed_right;
  alignas(32) std::array<float, kMaxRun> wet_left;
  alignas(32) std::array<float, kMaxRun> wet_right;
  for (std::size_t j = 0; j < live_count_; ++j) {
    const EffectKind kind = live_[j].kind;
    const std::size_t k = index(kind);
    const float* f = fades[j].data();
    const float* r = ramps[j].data();
    switch (ways[j]) {
      case Way::Pass: break;
      case Way::Moving:
        // A steady position whose Mix stays up on every sample takes the
        // piece through its effect with each sample's settings.
        if (stays_steady_over(live_[j], settings, n)) {
          run_moving_full(kind, left, right, n, settings);
          break;
        }
        // Otherwise sample by sample as process_awake takes it. A stop on
        // the way leaves the effect in the list, where it passes the signal
        // on as the list made afresh would leave it out.
        for (std::size_t i = 0; i < n; ++i) {
          const Stereo y = step_live(live_[j], {left[i], right[i]}, settings[i]);
          left[i] = y.left;
          right[i] = y.right;
        }
        break;
      case Way::Full:
        // Switched on (its target is 1), so steady from here.
        run_full(kind, left, right, n, s);
        steady_[k] = 1;
        break;
      case Way::Fading:
        run_block(kind, left, right, wet_left.data(), wet_right.data(), n, s);
        crossfade_run(left, right, f, wet_left.data(), wet_right.data(), left, right, n);
        fade_[k] = f[n - 1];
        steady_[k] = enabled_[k] != 0 && f[n - 1] == 1.0f ? 1 : 0;
        break;
      case Way::Ramp:
        for (std::size_t i = 0; i < n; ++i) {
          fed_left[i] = ramped(left[i], r[i]);
          fed_right[i] = ramped(right[i], r[i]);
        }
        run_block(kind, fed_left.data(), fed_right.data(), wet_left.data(), wet_right.data(), n, s);
        if (ramped_dry_[k] != 0) {
          crossfade_run(left, right, f, wet_left.data(), wet_right.data(), fed_left.data(), fed_right.data(), n);
        } else {
          crossfade_run(left, right, f, wet_left.data(), wet_right.data(), left, right, n);
        }
        fade_[k] = f[n - 1];
        input_ramp_[k] = next_ramp(r[n - 1]);
        break;
    }
  }
  if (reorder) {
    for (std::size_t i = 0; i < n; ++i) {
      if (gains[i] < 1.0f) {
        left[i] = left[i] * gains[i];
        right[i] = right[i] * gains[i];
      }
    }
    reorder_gain_ = gains[n - 1];
  }
  return n;
}

FxChain::Way FxChain::plan_position(const Live& live, const FxSettings& s, float* fades, float* ramps,
                                    std::size_t& n) {
  const std::size_t k = index(live.kind);
  float target = 1.0f;
  float f = 0.0f;
  if (!enter_position(live.kind, s, target, f)) return Way::Pass;
  // At full fade with the ramp done (a step toward 0 leaves less than 1, so
  // the target is 1), each sample's fade step leaves 1.
  if (input_ramp_[k] >= 1.0f && f == 1.0f) return Way::Full;
  // From the second sample on, a running position's Mix test passes as on
  // the first until its ramp ends, and its target holds: the samples differ
  // by their fades and ramps. The fade reaching 0 (a stop) or the ramp
  // reaching 1 changes its way, so the piece ends before that sample.
  fades[0] = f;
  float r = input_ramp_[k];
  if (r >= 1.0f) {
    for (std::size_t i = 1; i < n; ++i) {
      f = next_fade(f, target);
      if (f == 0.0f) {
        n = i;
        break;
      }
      fades[i] = f;
    }
    return Way::Fading;
  }
  ramps[0] = r;
  for (std::size_t i = 1; i < n; ++i) {
    r = next_ramp(r);
    f = next_fade(f, target);
    if (r >= 1.0f || f == 0.0f) {
      n = i;
      break;
    }
    fades[i] = f;
    ramps[i] = r;
  }
  return Way::Ramp;
}

[[gnu::always_inline]] inline Stereo FxChain::run_position(EffectKind kind, Stereo x, const FxSettings& s) {
  const std::size_t k = index(kind);
  float target = 1.0f;
  float f = 0.0f;
  if (!enter_position(kind, s, target, f)) return x;

  const float r = input_ramp_[k];
  if (r >= 1.0f) {
    steady_[k] = enabled_[k] != 0 && f == 1.0f ? 1 : 0;
    return crossfaded(x, f, run_slot(kind, x, s), x);
  }

  // A starting effect's input rises from silence over 10 ms, so delay lines
  // and filters never receive a step.
  const Stereo fed{ramped(x.left, r), ramped(x.right, r)};
  input_ramp_[k] = next_ramp(r);
  const Stereo y = run_slot(kind, fed, s);
  // A switch-on crossfades from the dry signal to the effect's output. A start
  // at full fade has no crossfade to hide the ramp, so there the effect's part
  // is measured against what it was fed (its output holds its own copy of that
  // as the dry part): the dry path stays at full level and the effect comes in
  // with its own Mix. Once the ramp is done the two are the same.
  return crossfaded(x, f, y, ramped_dry_[k] != 0 ? fed : x);
}

[[gnu::always_inline]] inline Stereo FxChain::step_live(const Live& live, Stereo x, const FxSettings& s) {
  // Running on and at full fade with its input ramp done: while its Mix
  // stays up nothing but the effect itself moves.
  if (stays_steady(live, s)) return crossfaded(x, 1.0f, live.run(*this, x, s), x);
  return run_position(live.kind, x, s);
}

Stereo FxChain::process_awake(Stereo in, const FxSettings& s) {
  step_reorder();
  // Positions whose kind is idle and off pass the signal on untouched (an
  // idle effect's fade is already 0); only the live ones are visited.
  if (live_stale_) list_live();
  Stereo x = in;
  for (std::size_t j = 0; j < live_count_; ++j) x = step_live(live_[j], x, s);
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
