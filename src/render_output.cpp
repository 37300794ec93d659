/*
 * Implements the output-stage helpers that the per-sample render calls. take_fx_settings steps
 * every effect smoother once and reads the choices and switches into an FxSettings. take_fx_block
 * does the same once per process call but hands the gliding knobs to FxGlides, so they can be
 * stepped per sample. The modulation matrix works in two halves. ModRouting::from_params reads the
 * slots; mod_sums clears the sums it wrote last sample and adds each slot's contribution;
 * apply_mod_push then moves knob fields by those sums and flips the Rotary switches.
 * ModState.touched links consecutive mod_sums calls, so every nonzero sum must have its code
 * recorded there.
 */
#include "src/render_output.h"

#include <cmath>
#include <cstddef>
#include <type_traits>

#include "fernhook/effects/tempo_sync.h"
#include "fernhook/params/fx_targets.h"

namespace tolvanel::render {
namespace {

using fernhook::effects::FxSettings;
using fernhook::params::ModSource;

std::uint8_t choice_byte(const framework::IntParam& param) {
  const std::int32_t v = param.value();
  // Clamps to 0..255 before narrowing: -3 gives 0 and 300 gives 255.
  return v < 0 ? 0 : (v > 255 ? 255 : std::uint8_t(v));
}

// The value a slot reads from its source, and its flipped form.
float source_value(const ModState& state, std::int32_t source, bool flip) {
  // A source code out of range reads as 0, so the slot adds nothing.
  if (source < 0 || source >= std::int32_t(fernhook::params::kModSourceCount)) return 0.0f;
  const float p = state.sources.values[std::size_t(source)];
  if (!flip) return p;
  // Flipping maps a bipolar -1..1 source to 0..1 and a unipolar 0..1 source to -1..1; for example,
  // bipolar -0.5 gives 0.25 and unipolar 0.25 gives -0.5.
  return fernhook::params::is_bipolar(ModSource(source)) ? (p + 1.0f) * 0.5f : 2.0f * p - 1.0f;
}

// What a parameter gives its settings field: one step of a knob's smoother,
// a choice's index, a switch as 0 or 1.
float setting_value(framework::FloatParam& knob) { return knob.smoothed.next(); }
std::uint8_t setting_value(const framework::IntParam& choice) { return choice_byte(choice); }
std::uint8_t setting_value(const framework::BoolParam& on) { return on.value() ? 1 : 0; }

// Tells knob fields from byte fields at compile time, so take_fx_block only touches `smoothed` on
// parameters that are knobs.
template <class Field>
constexpr bool is_knob_field = std::is_same_v<Field, float FxSettings::*>;

}  // namespace

void prepare_chain(fernhook::effects::FxChain& chain, const fernhook::params::FxParams& fx) {
  using fernhook::effects::kEffectCount;
  std::array<std::int32_t, kEffectCount> slots{};
  for (std::size_t i = 0; i < kEffectCount; ++i) slots[i] = fx.slots[i].kind.value();
  // With the identity order, the On flags come in effect-kind order, matching the slot kinds.
  chain.prepare_block(slots, fx.enabled_flags(fernhook::effects::kIdentityFxOrder), fx.reverb.pre.value());
}

FxSettings take_fx_settings(fernhook::params::FxParams& fx) {
  FxSettings s;
  // Each knob's smoother advances on this call, so calling it twice in one sample steps the knobs
  // twice.
  fernhook::params::for_each_setting(fx, [&s](auto& param, auto field) { s.*field = setting_value(param); });
  return s;
}

// Each smoothed knob fills one of the record's float fields, which come first.
static_assert(offsetof(FxSettings, rotary_speed) == FxGlides::kCapacity * sizeof(float),
              "a glide list holds every smoothed effect knob");

FxSettings take_fx_block(fernhook::params::FxParams& fx, FxGlides& glides) {
  FxSettings s;
  // Resetting the count drops the previous call's glides before the list is refilled.
  glides.count = 0;
  fernhook::params::for_each_setting(fx, [&s, &glides](auto& param, auto field) {
    if constexpr (is_knob_field<decltype(field)>) {
      if (param.smoothed.is_smoothing()) {
        glides.smoothers[glides.count] = &param.smoothed;
        glides.fields[glides.count] = field;
        ++glides.count;
        // A gliding knob's field stays at its default in the returned record until FxGlides::step
        // writes it, so the caller must step before reading the settings.
        return;
      }
    }
    s.*field = setting_value(param);
  });
  return s;
}

bool mod_matrix_quiet(const fernhook::params::ModMatrixParams& matrix) {
  for (const fernhook::params::ModSlotParams& slot : matrix.slots) {
    const std::int32_t dst = slot.dst.value();
    // Bypassed slots and slots with no valid destination cannot move anything.
    if (slot.byp.value() || dst <= 0 || dst >= std::int32_t(fernhook::params::kModDestinationCount)) continue;
    // An Amt that is still gliding counts as live even if its target is 0, because its value is
    // not yet 0.
    if (slot.amt.smoothed.is_smoothing() || slot.amt.smoothed.target() != 0.0f) return false;
  }
  return true;
}

void clear_mod_sums(ModState& state) {
  // Only the codes recorded last sample are reset, which is enough because mod_sums writes sums
  // only at those codes; an unused entry of 0 just clears sums[0].
  for (const std::int32_t code : state.touched) state.sums[std::size_t(code)] = 0.0f;
  state.touched = {};
}

TempoSync TempoSync::from_params(const fernhook::params::FxParams& fx, float tempo) {
  TempoSync sync;
  sync.chorus_rate = fernhook::effects::sync_rate_hz(choice_byte(fx.chorus.sync), tempo);
  sync.flanger_rate = fernhook::effects::sync_rate_hz(choice_byte(fx.flanger.sync), tempo);
  sync.delay_time = fx.delay.synced_time(tempo);
  return sync;
}

void apply_tempo_sync(FxSettings& s, const fernhook::params::FxParams& fx, float tempo) {
  TempoSync::from_params(fx, tempo).apply(s);
}

ModRouting ModRouting::from_params(const fernhook::params::ModMatrixParams& matrix) {
  ModRouting routing;
  for (std::size_t i = 0; i < matrix.slots.size(); ++i) {
    const fernhook::params::ModSlotParams& slot = matrix.slots[i];
    const std::int32_t dst = slot.dst.value();
    if (slot.byp.value() || dst <= 0 || dst >= std::int32_t(fernhook::params::kModDestinationCount)) continue;
    // The slot keeps its index, so amounts[i] in mod_sums lines up with routing.slots[i].
    routing.slots[i] = {dst, slot.src.value(), slot.via.value(), slot.flip.value()};
  }
  return routing;
}

ModPush mod_sums(ModState& state, const std::array<float, 2>& amounts, const ModRouting& routing) {
  // Only the destinations a slot reached last sample hold anything to clear.
  clear_mod_sums(state);
  ModPush push;
  for (std::size_t i = 0; i < routing.slots.size(); ++i) {
    const ModRouting::Slot& slot = routing.slots[i];
    const float amount = amounts[i];
    // A skipped slot leaves its push entries and its touched entry at 0, since clear_mod_sums has
    // just reset touched.
    if (slot.dst == 0 || !std::isfinite(amount) || amount == 0.0f) continue;
    const float p = source_value(state, slot.src, slot.flip);
    // via holds 1 + the source, hence the -1; kNoVia means a multiplier of 1.
    const float v = slot.via == fernhook::params::kNoVia ? 1.0f : source_value(state, slot.via - 1, false);
    // For example, a source of 0.5, a via of 0.8 and an amount of 0.25 give 0.1.
    push.contribution[i] = p * v * amount;
    push.destination[i] = slot.dst;
    state.touched[i] = slot.dst;
    // Two slots with the same destination add together: 0.1 and 0.2 give a sum of 0.3.
    state.sums[std::size_t(slot.dst)] += push.contribution[i];
  }
  return push;
}

std::uint32_t effects_reached(const ModRouting& routing) {
  using fernhook::effects::EffectKind;
  std::uint32_t effects = 0;
  for (const ModRouting::Slot& slot : routing.slots) {
    const fernhook::effects::FxTarget knob = fernhook::params::destination_target(slot.dst);
    // The two Rotary switch codes are tested before the knob lookup and mark only the Rotary.
    if (slot.dst == fernhook::params::kDestRotarySpeed || slot.dst == fernhook::params::kDestRotaryBrake) {
      effects |= 1u << static_cast<unsigned>(EffectKind::Rotary);
    } else if (knob != fernhook::effects::kNoTarget) {
      effects |= 1u << static_cast<unsigned>(fernhook::params::kFxTargetKnobs[knob].effect);
    } else if (slot.dst != fernhook::params::kDestNone) {
      // Any other destination that is not a knob marks every effect; with eight effects that is
      // 0xFF.
      effects = (1u << fernhook::effects::kEffectCount) - 1u;
    }
  }
  return effects;
}

void apply_mod_push(const ModState& state, const ModPush& push, const fernhook::params::FxParams& fx,
                    FxSettings& s) {
  using fernhook::params::kDestFirstKnob;
  using fernhook::params::kDestRotaryBrake;
  using fernhook::params::kDestRotarySpeed;
  const std::array<std::int32_t, 2>& destination = push.destination;
  if (destination[0] == 0 && destination[1] == 0) return;  // nothing routed this sample

  // The knob destinations the slots reached, each once (the sum holds both slots).
  for (std::size_t i = 0; i < destination.size(); ++i) {
    const std::int32_t code = destination[i];
    // Codes below kDestFirstKnob (the switches) are handled further down; a second slot with the
    // same code is skipped because the shared sum already holds both contributions.
    if (code < std::int32_t(kDestFirstKnob) || (i == 1 && code == destination[0])) continue;
    const float offset = state.sums[std::size_t(code)];
    if (offset == 0.0f) continue;
    const fernhook::effects::FxTarget target = fernhook::params::destination_target(code);
    float& field = s.*fernhook::params::kFxTargetKnobs[target].field;
    field = fernhook::params::apply_modulation(fx, target, field, offset);
  }

  // The two switch destinations: each slot that pushes one by at least 0.5 flips it.
  const auto flips = [&](std::int32_t code) {
    int count = 0;
    // The count is taken by parity, so two slots that both push the same switch by 0.6 cancel out
    // and leave it unflipped.
    for (std::size_t i = 0; i < 2; ++i) count += destination[i] == code && push.contribution[i] >= 0.5f ? 1 : 0;
    return (count & 1) != 0;
  };
  if (flips(kDestRotarySpeed)) {
    using fernhook::effects::RotarySpeed;
    // Only Slow and Fast swap with each other; any other speed value is left as it is.
    if (s.rotary_speed == std::uint8_t(RotarySpeed::Slow)) {
      s.rotary_speed = std::uint8_t(RotarySpeed::Fast);
    } else if (s.rotary_speed == std::uint8_t(RotarySpeed::Fast)) {
      s.rotary_speed = std::uint8_t(RotarySpeed::Slow);
    }
  }
  if (flips(kDestRotaryBrake)) s.rotary_brake = s.rotary_brake != 0 ? 0 : 1;
}

void apply_mod_matrix(ModState& state, const std::array<float, 2>& amounts,
                      const fernhook::params::ModMatrixParams& matrix, const fernhook::params::FxParams& fx,
                      FxSettings& s) {
  // The routing is rebuilt from the parameters on every call.
  apply_mod_push(state, mod_sums(state, amounts, ModRouting::from_params(matrix)), fx, s);
}

}  // namespace tolvanel::render
