// The chain driver: order from the slots, switch fades, starts and resets.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "fernhook/effects/chain.h"
#include "fernhook/params/fx.h"

namespace fx = fernhook::effects;
using fx::EffectKind;

namespace {

std::array<EffectKind, 8> kinds_of(fx::FxOrder o) {
  std::array<EffectKind, 8> out{};
  for (std::size_t i = 0; i < 8; ++i) out[i] = o.at(i);
  return out;
}

struct OrderCase {
  std::array<std::int32_t, 8> slots;
  std::array<EffectKind, 8> expected;
};

using K = EffectKind;
const OrderCase kOrderCases[] = {
    {{0, 0, 0, 0, 0, 0, 0, 0}, {K::Filter, K::Distortion, K::Chorus, K::Flanger, K::Delay, K::Reverb, K::Eq, K::Rotary}},
    {{-1, 9, 15, 1000, -7, 0, 99, 16}, {K::Filter, K::Distortion, K::Chorus, K::Flanger, K::Delay, K::Reverb, K::Eq, K::Rotary}},
    {{8, 7, 6, 5, 4, 3, 2, 1}, {K::Rotary, K::Eq, K::Reverb, K::Delay, K::Flanger, K::Chorus, K::Distortion, K::Filter}},
    {{3, 3, 0, 1, 12, 2, 2, 2}, {K::Chorus, K::Filter, K::Distortion, K::Flanger, K::Delay, K::Reverb, K::Eq, K::Rotary}},
    {{1, 2, 7, 3, 4, 5, 8, 6}, {K::Filter, K::Distortion, K::Eq, K::Chorus, K::Flanger, K::Delay, K::Rotary, K::Reverb}},
    {{6, 0, 0, 0, 0, 0, 0, 6}, {K::Reverb, K::Filter, K::Distortion, K::Chorus, K::Flanger, K::Delay, K::Eq, K::Rotary}},
};

TEST(FxOrderTest, FromSlotsKeepsFirstValidSlotAndFillsTheRest) {
  for (const auto& c : kOrderCases) {
    EXPECT_EQ(kinds_of(fx::FxOrder::from_slots(c.slots)), c.expected);
  }
  EXPECT_EQ(fx::FxOrder::from_slots({1, 2, 7, 3, 4, 5, 8, 6}), fx::kDefaultFxOrder);
  EXPECT_EQ(fx::FxOrder::from_slots({}), fx::kIdentityFxOrder);
}

// A chain at 48 kHz with identity slots whose On switches the test sets.
struct ChainRig {
  explicit ChainRig(float rate = 48000.0f) : chain(rate) {}

  void block() { chain.prepare_block(slots, on, predelay); }
  void switch_on(EffectKind k, bool v) {
    on[static_cast<std::size_t>(k)] = v ? 1 : 0;
    block();
  }
  std::vector<fx::Stereo> run(std::size_t n, float value = 0.25f) {
    std::vector<fx::Stereo> out(n);
    for (auto& o : out) o = chain.process({value, value}, s);
    return out;
  }

  fx::FxChain chain;
  std::array<std::int32_t, 8> slots{1, 2, 3, 4, 5, 6, 7, 8};
  std::array<std::uint8_t, 8> on{};
  float predelay = 0.0f;
  fx::FxSettings s = fx::kInitFxSettings;
};

TEST(FxChainTest, OddSampleRatesAreRaisedTo8000) {
  for (float rate : {0.0f, -44100.0f, 1.0f, NAN, INFINITY, -INFINITY, 7999.0f}) {
    fx::FxChain chain(rate);
    EXPECT_EQ(chain.sample_rate(), 8000.0f) << rate;
  }
  EXPECT_EQ(fx::FxChain(96000.0f).sample_rate(), 96000.0f);
  EXPECT_TRUE(std::isfinite(fx::FxChain(3.0e38f).sample_rate()));

  // Every effect on at a raised rate runs with finite output.
  for (float rate : {NAN, 0.0f, 3.0e38f}) {
    ChainRig rig(rate);
    rig.on.fill(1);
    rig.s.filter_mix = rig.s.chorus_mix = rig.s.flanger_mix = rig.s.eq_mix = rig.s.dist_mix = 1.0f;
    rig.s.eq_mgain = 6.0f;
    rig.s.dist_drive = 8.0f;
    rig.block();
    for (int i = 0; i < 4000; ++i) {
      const float x = std::sin(0.05f * float(i));
      const fx::Stereo y = rig.chain.process({x, x}, rig.s);
      ASSERT_TRUE(std::isfinite(y.left) && std::isfinite(y.right)) << rate << " " << i;
    }
  }
}

TEST(FxChainTest, SwitchedOnWhileMixIsZeroWaitsWithPendingReset) {
  ChainRig rig;
  rig.block();
  rig.s.chorus_mix = 0.0f;
  rig.switch_on(K::Chorus, false);
  rig.switch_on(K::Chorus, true);
  for (int b = 0; b < 3; ++b) {
    rig.block();
    rig.run(64);
    EXPECT_FALSE(rig.chain.active(K::Chorus));
    EXPECT_TRUE(rig.chain.reset_pending(K::Chorus));
  }
  rig.s.chorus_mix = 0.5f;
  rig.run(1);
  EXPECT_TRUE(rig.chain.active(K::Chorus));
  EXPECT_FALSE(rig.chain.reset_pending(K::Chorus));
  EXPECT_FLOAT_EQ(rig.chain.fade(K::Chorus), 1.0f / 480.0f);
}

TEST(FxChainTest, SwitchOffFadesOverTenMillisecondsThenStops) {
  ChainRig rig;
  rig.s.filter_mix = 1.0f;
  rig.switch_on(K::Filter, true);
  rig.run(10);
  EXPECT_FLOAT_EQ(rig.chain.fade(K::Filter), 1.0f);  // already on at build: full fade

  rig.switch_on(K::Filter, false);
  rig.run(1);
  EXPECT_NEAR(rig.chain.fade(K::Filter), 1.0f - 1.0f / 480.0f, 1e-6f);
  rig.run(477);
  EXPECT_TRUE(rig.chain.active(K::Filter));
  rig.run(3);
  EXPECT_FALSE(rig.chain.active(K::Filter));
  EXPECT_EQ(rig.chain.fade(K::Filter), 0.0f);
}

TEST(FxChainTest, SwitchingBackOnDuringFadeOutReversesWithoutReset) {
  ChainRig rig;
  rig.s.filter_mix = 1.0f;
  rig.switch_on(K::Filter, true);
  rig.run(10);
  rig.switch_on(K::Filter, false);
  rig.run(100);
  const float mid = rig.chain.fade(K::Filter);
  rig.switch_on(K::Filter, true);
  EXPECT_TRUE(rig.chain.reset_pending(K::Filter));
  rig.run(1);
  EXPECT_FALSE(rig.chain.reset_pending(K::Filter));  // dropped: the effect is still running
  EXPECT_NEAR(rig.chain.fade(K::Filter), mid + 1.0f / 480.0f, 1e-6f);
}

TEST(FxChainTest, DistortionRunsAtMixZeroAndAlwaysFadesIn) {
  ChainRig rig;
  rig.s.dist_mix = 0.0f;
  rig.switch_on(K::Distortion, true);
  rig.run(1);
  EXPECT_TRUE(rig.chain.active(K::Distortion));
  EXPECT_FLOAT_EQ(rig.chain.fade(K::Distortion), 1.0f / 480.0f);
}

TEST(FxChainTest, ResetStopsEveryEffectButKeepsFlags) {
  ChainRig rig;
  rig.s.filter_mix = 1.0f;
  rig.switch_on(K::Filter, true);
  rig.run(10);
  rig.chain.reset();
  EXPECT_FALSE(rig.chain.active(K::Filter));
  rig.run(1);
  EXPECT_TRUE(rig.chain.active(K::Filter));
  EXPECT_EQ(rig.chain.fade(K::Filter), 1.0f);
}

TEST(FxChainTest, PredelayKeepsLastFiniteValue) {
  ChainRig rig;
  rig.predelay = 0.08f;
  rig.block();
  EXPECT_EQ(rig.chain.reverb_predelay(), 0.08f);
  for (float bad : {NAN, INFINITY, -INFINITY}) {
    rig.predelay = bad;
    rig.block();
    EXPECT_EQ(rig.chain.reverb_predelay(), 0.08f);
  }
}

TEST(FxChainTest, ReorderingKeepsEachEffectRunning) {
  ChainRig rig;
  rig.s.filter_mix = 1.0f;
  rig.s.eq_mix = 1.0f;
  rig.on[0] = rig.on[6] = 1;
  rig.block();
  rig.run(600);
  rig.slots = {7, 1, 0, 0, 0, 0, 0, 0};
  rig.block();
  EXPECT_EQ(rig.chain.order().at(0), K::Eq);
  EXPECT_EQ(rig.chain.order().at(1), K::Filter);
  rig.run(1);
  EXPECT_EQ(rig.chain.fade(K::Filter), 1.0f);
  EXPECT_EQ(rig.chain.fade(K::Eq), 1.0f);
  EXPECT_FALSE(rig.chain.reset_pending(K::Eq));
}

// A lowpass well above DC: a constant input passes at unity once settled.
void dc_lowpass(fx::FxSettings& s, float cutoff) {
  s.filter_mode = std::uint8_t(fx::FilterMode::Lowpass);
  s.filter_cutoff = cutoff;
  s.filter_res = 0.0f;
}

TEST(FxChainTest, EffectsOffOrIdleAreBitExactPassThrough) {
  ChainRig rig;
  rig.on = {1, 0, 0, 0, 0, 0, 1, 0};  // Filter and EQ on, both at Mix 0
  rig.s.filter_mix = 0.0f;
  rig.s.eq_mix = 0.0f;
  rig.s.eq_mgain = 9.0f;
  rig.block();
  for (int i = 0; i < 1000; ++i) {
    const fx::Stereo x{std::sin(0.01f * float(i)) * 3.0f, std::cos(0.013f * float(i))};
    const fx::Stereo y = rig.chain.process(x, rig.s);
    ASSERT_EQ(y.left, x.left);
    ASSERT_EQ(y.right, x.right);
  }
}

// A Mix that steps 0 -> 0.5 -> 0 -> 0.5 on an effect that is on never drops
// the position towards silence (the filter passes the constant input).
TEST(FxChainTest, MixRisingFromZeroKeepsTheDryPath) {
  ChainRig rig;
  dc_lowpass(rig.s, 4000.0f);
  rig.s.filter_mix = 0.0f;
  rig.switch_on(K::Filter, true);
  float lowest = 1.0f;
  for (float mix : {0.0f, 0.5f, 0.0f, 0.5f, 0.0f, 0.5f}) {
    rig.s.filter_mix = mix;
    for (const fx::Stereo& y : rig.run(700, 1.0f)) lowest = std::fmin(lowest, std::fmin(y.left, y.right));
  }
  EXPECT_GT(lowest, 0.98f);
}

// An effect that is on keeps its state while its Mix touches 0: a settled
// slow lowpass comes back exactly where it was.
TEST(FxChainTest, MixTouchingZeroKeepsEffectState) {
  ChainRig rig;
  dc_lowpass(rig.s, 20.0f);
  rig.s.filter_mix = 0.5f;
  rig.switch_on(K::Filter, true);
  rig.run(48000, 1.0f);
  rig.s.filter_mix = 0.0f;
  rig.run(1, 1.0f);
  rig.s.filter_mix = 0.5f;
  float lowest = 1.0f;
  for (const fx::Stereo& y : rig.run(960, 1.0f)) lowest = std::fmin(lowest, y.left);
  EXPECT_GT(lowest, 0.999f);
  EXPECT_TRUE(rig.chain.active(K::Filter));
}

TEST(FxChainTest, SwitchedOnEffectStartsFromClearedState) {
  ChainRig rig;
  dc_lowpass(rig.s, 20.0f);
  rig.s.filter_mix = 1.0f;
  rig.switch_on(K::Filter, true);
  rig.run(48000, 1.0f);  // lowpass settled at 1
  rig.switch_on(K::Filter, false);
  rig.run(600, 1.0f);
  ASSERT_FALSE(rig.chain.active(K::Filter));
  rig.switch_on(K::Filter, true);
  const auto out = rig.run(480, 1.0f);
  // A cleared 20 Hz lowpass has barely moved after 10 ms; a stale one would sit at 1.
  EXPECT_LT(out.back().left, 1.0f - 0.5f);
  EXPECT_EQ(rig.chain.fade(K::Filter), 1.0f);
}

TEST(FxChainTest, NonFiniteMixCountsAsZero) {
  ChainRig rig;
  dc_lowpass(rig.s, 100.0f);
  rig.s.filter_mix = NAN;
  rig.switch_on(K::Filter, true);
  for (const fx::Stereo& y : rig.run(100, 0.5f)) ASSERT_EQ(y.left, 0.5f);
  EXPECT_FALSE(rig.chain.active(K::Filter));
  rig.s.filter_mix = 1.0f;
  rig.run(100, 0.5f);
  rig.s.filter_mix = INFINITY;
  for (const fx::Stereo& y : rig.run(10, 0.25f)) ASSERT_EQ(y.left, 0.25f);
}

TEST(FxChainTest, PrepareBlockReadsTheEffectParameters) {
  fernhook::params::FxParams params(fx::kInitFxSettings, fx::kDefaultFxOrder);
  fx::FxChain chain(48000.0f);
  chain.prepare_block(params);
  EXPECT_EQ(chain.order(), fx::kDefaultFxOrder);
  EXPECT_FALSE(chain.reset_pending(K::Reverb));  // on from the start: no fresh switch-on

  params.filter.on.set_normalized_value(1.0f);
  params.reverb.pre.set_normalized_value(0.4f);
  params.slots[0].kind.set_normalized_value(6.0f / 15.0f);  // Reverb first
  chain.prepare_block(params);
  EXPECT_TRUE(chain.reset_pending(K::Filter));  // off at the first block, now switched on
  EXPECT_EQ(chain.order().at(0), K::Reverb);
  EXPECT_NEAR(chain.reverb_predelay(), 0.1f, 1e-6f);
  EXPECT_EQ(params.rotor_phases->horn(), 0.0f);
}

}  // namespace
