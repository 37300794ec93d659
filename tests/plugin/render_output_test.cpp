// The render's output stage: pedal sources, tempo sync, the modulation matrix
// and the output gain.

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstring>

#include "src/params/tolvanel_params.h"
#include "src/render_output.h"

namespace tolvanel::render {
namespace {

using fernhook::effects::FxSettings;
using fernhook::effects::RotarySpeed;

// Each test gets a fresh parameter block, modulation state and MIDI input state, and the helpers
// below read and write these shared members.
class RenderOutputTest : public ::testing::Test {
 protected:
  params::TolvanelParams block;
  ModState state;
  MidiInputState midi;

  // Updates the sources with a step of 1.0, runs the matrix over the copy s with the two slot
  // amounts, and returns the modulated copy. The per-destination sums stay in state for the tests
  // to read.
  FxSettings matrix(std::array<float, 2> amounts, FxSettings s = {}) {
    update_mod_sources(state, midi, 1.0f);
    apply_mod_matrix(state, amounts, block.mod_matrix, block.fx, s);
    return s;
  }
  // Both values are written as plain values, and the destination is a raw index, as in 3 for the
  // filter cutoff below.
  void route(std::size_t slot, fernhook::params::ModSource src, std::int32_t dst) {
    block.mod_matrix.slots[slot].src.set_plain_value(std::int32_t(src));
    block.mod_matrix.slots[slot].dst.set_plain_value(dst);
  }
};

// The chain takes its order, per-effect reset flags and reverb predelay from the parameters, and a
// reset is flagged only for an effect that was off at the previous prepare and is on now.
TEST(RenderOutputChain, PrepareChainReadsTheEffectParameters) {
  namespace fx = fernhook::effects;
  using K = fx::EffectKind;
  fernhook::params::FxParams params(fx::kInitFxSettings, fx::kDefaultFxOrder);
  fx::FxChain chain(48000.0f);
  prepare_chain(chain, params);
  EXPECT_EQ(chain.order(), fx::kDefaultFxOrder);
  EXPECT_FALSE(chain.reset_pending(K::Reverb));  // on from the start: no fresh switch-on

  params.filter.on.set_normalized_value(1.0f);
  params.reverb.pre.set_normalized_value(0.4f);
  // The check below shows that this normalized value puts the Reverb in the first slot.
  params.slots[0].kind.set_normalized_value(6.0f / 15.0f);  // Reverb first
  prepare_chain(chain, params);
  EXPECT_TRUE(chain.reset_pending(K::Filter));  // off at the first block, now switched on
  EXPECT_EQ(chain.order().at(0), K::Reverb);
  // The predelay is read back in plain units, so the normalized 0.4 shows up as 0.1.
  EXPECT_NEAR(chain.reverb_predelay(), 0.1f, 1e-6f);
}

// With a step of 0.5 the gap to the target halves on each call: 0.5 after one call, and 0.5^17 ≈
// 7.6e-6 is already under the snap threshold, so after 41 calls the value is exactly 1. Source 12
// stays at 0 throughout.
TEST_F(RenderOutputTest, PedalSourcesSmoothToTheirTargetAndSnap) {
  midi.pedal_down = 1;
  update_mod_sources(state, midi, 0.5f);
  EXPECT_EQ(state.sources.values[11], 0.5f);
  for (int i = 0; i < 40; ++i) update_mod_sources(state, midi, 0.5f);
  EXPECT_EQ(state.sources.values[11], 1.0f);  // snapped within 1e-5
  EXPECT_EQ(state.sources.values[12], 0.0f);
  // A NaN in the smoothing state does not reach the source, which still reads 1 after the next
  // update.
  state.pedal_smoothing[0] = NAN;
  update_mod_sources(state, midi, 0.5f);
  EXPECT_EQ(state.sources.values[11], 1.0f);
}

// With the default routing and the latch off, Slow stays Slow and every sum is 0. With the latch
// on, Slow becomes Fast, but a Stop setting is left as it is.
TEST_F(RenderOutputTest, DefaultRoutingFlipsTheRotaryWithTheLatch) {
  FxSettings slow;  // Slow by default
  EXPECT_EQ(matrix({1.0f, 0.5f}, slow).rotary_speed, std::uint8_t(RotarySpeed::Slow));
  for (float s : state.sums) EXPECT_EQ(s, 0.0f);
  midi.pedal_latch = 1;
  EXPECT_EQ(matrix({1.0f, 0.5f}, slow).rotary_speed, std::uint8_t(RotarySpeed::Fast));
  FxSettings stop;
  stop.rotary_speed = std::uint8_t(RotarySpeed::Stop);
  EXPECT_EQ(matrix({1.0f, 0.5f}, stop).rotary_speed, std::uint8_t(RotarySpeed::Stop));
}

// Both sources are at 1. With amounts 1.0 and 0.6 the brake ends at 0, with 0.4 it ends at 1, and
// a NaN amount removes slot 1 so that slot 0 alone sets the brake.
TEST_F(RenderOutputTest, TwoSlotsOnTheBrakeCancel) {
  using fernhook::params::ModSource;
  midi.pedal_latch = 1;
  midi.mod_wheel = 1.0f;
  route(0, ModSource::PedalLatch, fernhook::params::kDestRotaryBrake);
  route(1, ModSource::ModWheel, fernhook::params::kDestRotaryBrake);
  EXPECT_EQ(matrix({1.0f, 0.6f}).rotary_brake, 0);
  EXPECT_EQ(matrix({1.0f, 0.4f}).rotary_brake, 1);  // the second slot pushes less than 0.5
  EXPECT_EQ(matrix({1.0f, NAN}).rotary_brake, 1);   // not finite: takes no part
}

// The wheel at 1 with an amount of 0.5 adds 0.5 to the cutoff's normalized position. The expected
// cutoff is therefore the plain value at the normalized position of 2000 plus 0.5, within 1 Hz.
TEST_F(RenderOutputTest, KnobDestinationsMoveInNormalizedUnits) {
  using fernhook::params::ModSource;
  route(1, ModSource::ModWheel, 3);  // filter cutoff
  midi.mod_wheel = 1.0f;
  const FxSettings s = matrix({1.0f, 0.5f});
  const float n = block.fx.filter.cutoff.preview_normalized(2000.0f);
  EXPECT_NEAR(s.filter_cutoff, block.fx.filter.cutoff.preview_plain(n + 0.5f), 1.0f);
  EXPECT_FLOAT_EQ(state.sums[3], 0.5f);

  // Flip turns a unipolar source at 0 into -1.
  midi.mod_wheel = 0.0f;
  // The wheel at 0 reads as -1 when flipped, and -1 × 0.5 gives -0.5.
  block.mod_matrix.slots[1].flip.set_plain_value(true);
  matrix({1.0f, 0.5f});
  EXPECT_FLOAT_EQ(state.sums[3], -0.5f);

  // Bypass and a zero amount take the slot out.
  block.mod_matrix.slots[1].byp.set_plain_value(true);
  matrix({1.0f, 0.5f});
  EXPECT_EQ(state.sums[3], 0.0f);
}

// Sync value 5 stands for a quarter note. At 120 BPM a quarter lasts 0.5 s, which gives a 0.5 s
// delay and a 2 Hz chorus, one cycle per beat. At 90.5 BPM the rate becomes 90.5/60 ≈ 1.508 Hz.
TEST_F(RenderOutputTest, TempoSyncReplacesRatesAndTimes) {
  block.fx.chorus.sync.set_plain_value(5);  // 1/4
  block.fx.delay.sync.set_plain_value(5);
  // The knobs are read first, and apply_tempo_sync then overwrites only the synced fields, so the
  // same settings can be synced again at a new tempo.
  FxSettings s = take_fx_settings(block.fx);
  apply_tempo_sync(s, block.fx, 120.0f);
  EXPECT_FLOAT_EQ(s.chorus_rate, 2.0f);
  EXPECT_FLOAT_EQ(s.delay_time, 0.5f);
  EXPECT_FLOAT_EQ(s.flanger_rate, 0.25f);  // not synced: the knob
  apply_tempo_sync(s, block.fx, 90.5f);
  EXPECT_FLOAT_EQ(s.chorus_rate, 90.5f / 60.0f);
}

// Output is clamped to ±4 and non-finite samples become 0. At gain 1, an input of 0.1 gives
// 1.8621, 1.0 hits the clamp at 4, and -1 gives -4.
TEST_F(RenderOutputTest, OutputGainAndClamp) {
  const auto out = output_gain({0.1f, 1.0f}, 1.0f);
  EXPECT_NEAR(out.left, 1.8621f, 1e-5f);
  EXPECT_EQ(out.right, 4.0f);
  const auto bad = output_gain({NAN, -INFINITY}, 1.0f);
  EXPECT_EQ(bad.left, 0.0f);
  EXPECT_EQ(bad.right, 0.0f);  // an infinity is silenced, not clamped to -4
  EXPECT_EQ(output_gain({-1.0f, 0.0f}, 1.0f).left, -4.0f);
}

}  // namespace
}  // namespace tolvanel::render

namespace tolvanel::render {
namespace {

// The via value is ModSource::Pedal plus one. The sum is source × via × amount = 0.8 × 1 × 0.5 =
// 0.4, and once the released pedal settles at 0 the sum is 0.
TEST(RenderOutputVia, TheSecondSourceScalesTheFirst) {
  params::TolvanelParams block;
  ModState state;
  MidiInputState midi;
  auto& slot = block.mod_matrix.slots[1];
  slot.src.set_plain_value(std::int32_t(fernhook::params::ModSource::ModWheel));
  slot.dst.set_plain_value(21);  // fx_reverb_mix
  slot.via.set_plain_value(1 + std::int32_t(fernhook::params::ModSource::Pedal));
  midi.mod_wheel = 0.8f;
  midi.pedal_down = 1;
  fernhook::effects::FxSettings s;
  // With a step of 0.01 the gap shrinks by 0.99 per call, and 0.99^4000 ≈ 3.5e-18, far under the
  // snap threshold.
  for (int i = 0; i < 4000; ++i) update_mod_sources(state, midi, 0.01f);  // the pedal settles at 1
  apply_mod_matrix(state, {1.0f, 0.5f}, block.mod_matrix, block.fx, s);
  EXPECT_FLOAT_EQ(state.sums[21], 0.8f * 1.0f * 0.5f);
  midi.pedal_down = 0;
  for (int i = 0; i < 4000; ++i) update_mod_sources(state, midi, 0.01f);
  apply_mod_matrix(state, {1.0f, 0.5f}, block.mod_matrix, block.fx, s);
  EXPECT_EQ(state.sums[21], 0.0f);
}

}  // namespace
}  // namespace tolvanel::render

namespace tolvanel::render {
namespace {

// A process call takes the knobs that stand still once and steps only the
// gliding ones each sample; every sample must read what stepping all of them
// gives, through the end of the glides.
TEST(RenderOutputGlides, StepsOfTheGlidingKnobsAloneReadAsAllSteps) {
  // all_steps is read each sample through take_fx_settings, which steps every knob. block_steps is
  // read once through take_fx_block, which records only the moving knobs in glides. The chorus
  // rate gets no new value, so the count is 3.
  params::TolvanelParams all_steps, block_steps;
  for (params::TolvanelParams* p : {&all_steps, &block_steps}) {
    fernhook::params::FxParams& fx = p->fx;
    for (framework::FloatParam* knob : {&fx.filter.cutoff, &fx.reverb.size, &fx.eq.mgain, &fx.chorus.rate}) {
      // Each smoother starts settled at the knob's current value, so both copies begin from the
      // same point.
      knob->smoothed.reset(knob->value());
    }
    fx.filter.cutoff.set_plain_value(300.0f);
    fx.reverb.size.set_plain_value(0.95f);
    fx.eq.mgain.set_plain_value(-7.5f);
    for (framework::FloatParam* knob : {&fx.filter.cutoff, &fx.reverb.size, &fx.eq.mgain}) {
      knob->update_smoother(48000.0f, false);
    }
    fx.rotary.speed.set_plain_value(1);
  }
  FxGlides glides;
  const FxSettings block = take_fx_block(block_steps.fx, glides);
  EXPECT_EQ(glides.count, 3u);
  for (int n = 0; n < 6000; ++n) {
    const FxSettings expected = take_fx_settings(all_steps.fx);
    FxSettings s = block;
    glides.step(s);
    // The comparison runs bytewise over the struct up to rotary_speed plus 9 bytes, so every
    // compared float must match bit for bit, and the failing sample index is printed.
    ASSERT_EQ(std::memcmp(&s, &expected, offsetof(FxSettings, rotary_speed) + 9), 0) << n;
  }
}

}  // namespace
}  // namespace tolvanel::render
