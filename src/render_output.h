#pragma once
// The output stage of the per-sample render: modulation sources, one smoothing
// step of every effect parameter, tempo sync, the modulation matrix, and the
// output gain with its safety clamp; and the chain's per-block settings read
// from the effect parameters.

#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>

#include "fernhook/effects/chain.h"
#include "fernhook/effects/kinds.h"
#include "fernhook/effects/settings.h"
#include "fernhook/lanes.h"
#include "fernhook/params/fx.h"
#include "fernhook/params/matrix.h"
#include "src/midi_input.h"

namespace tolvanel::render {

// The modulation state the render rewrites every sample.
struct ModState {
  fernhook::params::ModSourceValues sources;
  std::array<float, 2> pedal_smoothing{};  // Pedal, Pedal latch
  std::array<float, 64> sums{};            // by destination code
  std::array<std::int32_t, 2> touched{};   // the codes the slots reached last sample
};

// One 5 ms step of a pedal source toward its target; a result that is not
// finite, or within 1e-5 of the target, lands on the target.
inline float smooth_pedal(float s, float target, float coef) {
  if (s == target) return target;  // the step would land there again
  const float next = s + coef * (target - s);
  if (!std::isfinite(next) || std::fabs(next - target) < 1e-5f) return target;
  return next;
}

// Step 1: the sources from the controller state, the two pedals smoothed over
// 5 ms. Only the mod wheel and the two pedals carry a value; the other sources
// stay at the 0 they start with.
inline void update_mod_sources(ModState& state, const MidiInputState& midi, float pedal_coef) {
  using fernhook::params::ModSource;
  state.pedal_smoothing[0] = smooth_pedal(state.pedal_smoothing[0], float(midi.pedal_down & 1), pedal_coef);
  state.pedal_smoothing[1] = smooth_pedal(state.pedal_smoothing[1], float(midi.pedal_latch & 1), pedal_coef);
  state.sources[ModSource::ModWheel] = midi.mod_wheel;
  state.sources[ModSource::Pedal] = state.pedal_smoothing[0];
  state.sources[ModSource::PedalLatch] = state.pedal_smoothing[1];
}

// Whether update_mod_sources would leave every source as it is: the pedals
// stand on their targets and the mod wheel is the one the sources hold.
inline bool mod_sources_settled(const ModState& state, const MidiInputState& midi) {
  using fernhook::params::ModSource;
  return state.pedal_smoothing[0] == float(midi.pedal_down & 1) &&
         state.pedal_smoothing[1] == float(midi.pedal_latch & 1) && state.sources[ModSource::ModWheel] == midi.mod_wheel;
}

// Once per block, before its first sample: the chain takes the eight FX Slot
// values, the On switches by kind and the Reverb Pre-delay.
void prepare_chain(fernhook::effects::FxChain& chain, const fernhook::params::FxParams& fx);

// Step 2: advances every effect smoother once (the pre-delay excepted) and
// reads the choices and switches as they stand.
fernhook::effects::FxSettings take_fx_settings(fernhook::params::FxParams& fx);

// The effect knobs that glide, each with the settings field it fills.
struct FxGlides {
  static constexpr std::size_t kCapacity = 49;  // every smoothed effect knob
  std::array<framework::Smoother*, kCapacity> smoothers{};
  std::array<float fernhook::effects::FxSettings::*, kCapacity> fields{};
  std::size_t count = 0;

  // One smoothing step of each gliding knob into its field.
  void step(fernhook::effects::FxSettings& settings) const {
    for (std::size_t i = 0; i < count; ++i) settings.*fields[i] = smoothers[i]->next();
  }
};

// take_fx_settings for a process call, in which the parameters stand still:
// the knobs that stand still give their values (their step is no step) and the
// choices are read; the knobs that glide are listed in `glides` and not
// stepped, so that each sample steps them with FxGlides::step. With no glide,
// every sample of the call has these settings.
fernhook::effects::FxSettings take_fx_block(fernhook::params::FxParams& fx, FxGlides& glides);

// Step 3's values for a tempo and the Sync choices: the synced rates and
// time, none where Sync is off.
struct TempoSync {
  std::optional<float> chorus_rate;
  std::optional<float> flanger_rate;
  std::optional<float> delay_time;

  static TempoSync from_params(const fernhook::params::FxParams& fx, float tempo);
  bool any() const { return chorus_rate || flanger_rate || delay_time; }
  // The synced values replace the knob values.
  void apply(fernhook::effects::FxSettings& s) const {
    if (chorus_rate) s.chorus_rate = *chorus_rate;
    if (flanger_rate) s.flanger_rate = *flanger_rate;
    if (delay_time) s.delay_time = *delay_time;
  }
};

// Step 3: synced rates and times replace the knob values when Sync is on.
void apply_tempo_sync(fernhook::effects::FxSettings& settings, const fernhook::params::FxParams& fx, float tempo);

// How the two slots are set: what each reads and where it goes. The render
// reads it once per process call, while the parameters stand still.
struct ModRouting {
  struct Slot {
    std::int32_t dst = 0;  // 0: takes no part (bypassed, or no destination)
    std::int32_t src = 0;
    std::int32_t via = 0;  // kNoVia, or 1 + the source
    bool flip = false;
  };
  std::array<Slot, 2> slots{};

  static ModRouting from_params(const fernhook::params::ModMatrixParams& matrix);
};

// The effects whose settings the slots' destinations belong to, bit k for
// EffectKind k: those the matrix may move from sample to sample.
std::uint32_t effects_reached(const ModRouting& routing);

// What the slots push in one sample: each slot's contribution and destination
// (0 where the slot takes no part).
struct ModPush {
  std::array<float, 2> contribution{};
  std::array<std::int32_t, 2> destination{};

  // Whether applying the push can change a setting: some slot takes part with
  // a contribution other than exactly 0. Without one, every sum is 0 and no
  // switch reaches 0.5.
  bool moves() const {
    for (std::size_t i = 0; i < 2; ++i) {
      if (destination[i] != 0 && !(contribution[i] == 0.0f)) return true;
    }
    return false;
  }
};

// Step 4, first half: the slots' contributions into the per-destination sums.
// `amounts` are the slots' smoothed Amt values of this sample.
ModPush mod_sums(ModState& state, const std::array<float, 2>& amounts, const ModRouting& routing);
// Step 4, second half: the sums and switch flips applied to the settings.
void apply_mod_push(const ModState& state, const ModPush& push, const fernhook::params::FxParams& fx,
                    fernhook::effects::FxSettings& settings);

// Step 4 in one call, with the routing read from the slots.
void apply_mod_matrix(ModState& state, const std::array<float, 2>& amounts,
                      const fernhook::params::ModMatrixParams& matrix, const fernhook::params::FxParams& fx,
                      fernhook::effects::FxSettings& settings);

// Whether neither slot can reach a destination: each is bypassed, has no
// destination, or has an Amt that stands at 0. The matrix then changes no
// setting and leaves every sum at 0.
bool mod_matrix_quiet(const fernhook::params::ModMatrixParams& matrix);

// Clears the sums of the destinations the slots reached last sample.
void clear_mod_sums(ModState& state);

// Step 6: the output gain (about +25.4 dB on top of the Gain parameter), each
// channel clamped to -4..4, a sample that is not finite becomes 0.
inline constexpr float kOutputTrim = 18.621f;  // about +25.4 dB

// The lanes of a product of gain and samples, held: max(-4, x) then min(4, x)
// is the clamp (a NaN passes both), and a lane that is not finite reads 0
// (tested on the product, before the clamp: an infinity is no full-scale
// sample).
inline fernhook::Float4 hold_output(fernhook::Float4 x) {
  using fernhook::Float4;
  const Float4 held =
      fernhook::min_lanes(fernhook::splat<Float4>(4.0f), fernhook::max_lanes(fernhook::splat<Float4>(-4.0f), x));
  return fernhook::pick(fernhook::finite_lanes(x), held, Float4{});
}

inline fernhook::effects::Stereo output_gain(fernhook::effects::Stereo in, float gain) {
  // Both channels in one vector.
  const fernhook::Float4 out = hold_output(fernhook::Float4{in.left, in.right, 0.0f, 0.0f} * (gain * kOutputTrim));
  return {out[0], out[1]};
}

// output_gain for `n` samples of both channels in place, at one gain: four
// samples of a channel at a time.
inline void output_gain_run(float* left, float* right, std::size_t n, float gain) {
  using fernhook::Float4;
  const float g = gain * kOutputTrim;
  std::size_t k = 0;
  for (; k + 4 <= n; k += 4) {
    fernhook::store(left + k, hold_output(fernhook::load<Float4>(left + k) * g));
    fernhook::store(right + k, hold_output(fernhook::load<Float4>(right + k) * g));
  }
  for (; k < n; ++k) {
    const fernhook::effects::Stereo out = output_gain({left[k], right[k]}, gain);
    left[k] = out.left;
    right[k] = out.right;
  }
}

}  // namespace tolvanel::render
