// The chain driver: order from the slots, switch fades, starts and resets.

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <vector>

#include "fernhook/effects/chain.h"
#include "fernhook/effects/filter.h"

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

// An effect that has been running for a while starts after a reset as it
// would in a new chain: cleared, at full fade, its input ramping from 0.
TEST(FxChainTest, AfterAResetARunningEffectStartsAsInANewChain) {
  for (const K kind : {K::Filter, K::Distortion, K::Eq}) {
    ChainRig used;
    ChainRig fresh;
    for (ChainRig* rig : {&used, &fresh}) {
      rig->s.filter_mix = rig->s.dist_mix = rig->s.eq_mix = 0.8f;
      rig->s.eq_mgain = 6.0f;
      rig->on[static_cast<std::size_t>(kind)] = 1;
    }
    used.block();
    used.run(2000);
    used.chain.reset();
    fresh.block();
    const auto a = used.run(1000);
    const auto b = fresh.run(1000);
    for (std::size_t i = 0; i < a.size(); ++i) {
      ASSERT_EQ(a[i].left, b[i].left) << int(kind) << " " << i;
      ASSERT_EQ(a[i].right, b[i].right) << int(kind) << " " << i;
    }
  }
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

// A Mix that goes 0 -> 0.5 -> 0 -> 0.5 on an effect that is on never drops the
// position towards silence and never jumps (the filter passes the constant
// input); at 0 the effect is idle, and it starts again when the Mix rises.
TEST(FxChainTest, MixRisingFromZeroKeepsTheDryPath) {
  ChainRig rig;
  dc_lowpass(rig.s, 4000.0f);
  rig.s.filter_mix = 0.0f;
  rig.switch_on(K::Filter, true);
  float lowest = 1.0f;
  float largest_step = 0.0f;
  float previous = 1.0f;
  // The Mix moves as the parameter smoother moves it: straight lines of 20 ms.
  float mix = 0.0f;
  for (const float target : {0.0f, 0.5f, 0.0f, 0.5f, 0.0f, 0.5f}) {
    const float increment = (target - mix) / 960.0f;
    for (int i = 0; i < 1500; ++i) {
      mix = i < 959 ? mix + increment : target;
      rig.s.filter_mix = mix;
      const fx::Stereo y = rig.chain.process({1.0f, 1.0f}, rig.s);
      lowest = std::fmin(lowest, std::fmin(y.left, y.right));
      largest_step = std::fmax(largest_step, std::fabs(y.left - previous));
      previous = y.left;
    }
    EXPECT_EQ(rig.chain.active(K::Filter), target > 0.0f);
  }
  EXPECT_GT(lowest, 0.98f);
  EXPECT_LT(largest_step, 0.002f);
}

// At a Mix of 0 an effect that is on goes idle at once, and the next start
// clears it: a settled slow lowpass comes back from silence, not where it was.
TEST(FxChainTest, MixAtZeroIdlesAndTheNextStartIsFresh) {
  ChainRig rig;
  dc_lowpass(rig.s, 20.0f);
  rig.s.filter_mix = 0.5f;
  rig.switch_on(K::Filter, true);
  rig.run(48000, 1.0f);  // settled: the lowpass passes the constant input
  rig.s.filter_mix = 0.0f;
  EXPECT_EQ(rig.run(1, 1.0f)[0].left, 1.0f);
  EXPECT_FALSE(rig.chain.active(K::Filter));
  rig.s.filter_mix = 1.0f;
  const auto out = rig.run(480, 1.0f);
  EXPECT_TRUE(rig.chain.active(K::Filter));
  EXPECT_EQ(rig.chain.fade(K::Filter), 1.0f);  // already on: no switch fade
  // A cleared 20 Hz lowpass has barely moved after 10 ms; a kept one would sit at 1.
  EXPECT_LT(out.back().left, 0.5f);
}

// The switch crossfade, sample by sample, against a second Filter fed the
// same input: a switch-on goes x + f (y - x) with the fade f and the input
// ramp r rising together by 1/480 a sample (the input is r x), a switch-off
// goes back down the same curve, and a start at full fade (a Mix rising from
// 0, the first start after a reset) measures the effect against its ramped
// input, x + (y - r x), so the dry path never dips.
struct CrossfadeModel {
  explicit CrossfadeModel(const fx::FxSettings& settings) : s(settings) {}

  // The chain's output for input x with the fade moving toward `target`.
  float next(float x, float target, bool dry_from_fed) {
    f = target > f ? std::fmin(f + step, target) : std::fmax(f - step, target);
    const float fed = x * r;
    r = std::fmin(r + step, 1.0f);
    const float y = filter.process({fed, fed}, s).left;
    return x + f * (y - (dry_from_fed ? fed : x));
  }

  const float step = 1.0f / (0.01f * 48000.0f);
  fx::FxSettings s;
  fx::FilterFx filter{48000.0f};
  float f = 0.0f;
  float r = 0.0f;
};

float test_input(int i) { return 0.5f * std::sin(0.07f * float(i)) + 0.2f; }

TEST(FxChainTest, SwitchCrossfadesFollowTheirCurvesSampleBySample) {
  for (const float mix : {1.0f, 0.5f}) {
    SCOPED_TRACE(mix);
    ChainRig rig;
    dc_lowpass(rig.s, 1500.0f);
    rig.s.filter_mix = mix;
    rig.block();  // the Filter is off from the first block on
    rig.switch_on(K::Filter, true);
    CrossfadeModel model(rig.s);
    int i = 0;
    for (; i < 600; ++i) {
      const float x = test_input(i);
      ASSERT_NEAR(rig.chain.process({x, x}, rig.s).left, model.next(x, 1.0f, false), 1e-6f) << i;
    }

    rig.switch_on(K::Filter, false);
    for (; i < 1200; ++i) {
      const float x = test_input(i);
      const float expected = model.f - model.step > 0.0f ? model.next(x, 0.0f, false) : x;
      ASSERT_NEAR(rig.chain.process({x, x}, rig.s).left, expected, 1e-6f) << i;
    }
    EXPECT_FALSE(rig.chain.active(K::Filter));
  }
}

TEST(FxChainTest, StartsAtFullFadeMeasureTheEffectAgainstItsRampedInput) {
  enum class Start { MixRisesFromZero, AfterReset };
  for (const Start start : {Start::MixRisesFromZero, Start::AfterReset}) {
    SCOPED_TRACE(int(start));
    ChainRig rig;
    dc_lowpass(rig.s, 1500.0f);
    rig.s.filter_mix = start == Start::MixRisesFromZero ? 0.0f : 0.5f;
    rig.switch_on(K::Filter, true);
    rig.run(300);
    if (start == Start::AfterReset) rig.chain.reset();
    rig.s.filter_mix = 0.5f;
    CrossfadeModel model(rig.s);
    model.f = 1.0f;
    for (int i = 0; i < 600; ++i) {
      const float x = test_input(i);
      ASSERT_NEAR(rig.chain.process({x, x}, rig.s).left, model.next(x, 1.0f, true), 1e-6f) << i;
      ASSERT_EQ(rig.chain.fade(K::Filter), 1.0f);
    }
  }
}

// A Mix that falls to 0 while a switch-on still ramps its input does not cut
// the crossfade short (that would jump): the effect runs on until the ramp is
// done, then goes idle with its output equal to its input.
TEST(FxChainTest, MixReachingZeroDuringASwitchOnRampDoesNotJump) {
  ChainRig rig;
  dc_lowpass(rig.s, 4000.0f);
  rig.s.filter_mix = 0.5f;
  rig.block();
  rig.switch_on(K::Filter, true);
  float previous = rig.run(1, 1.0f)[0].left;
  float largest_step = 0.0f;
  for (int i = 1; i < 1000; ++i) {
    rig.s.filter_mix = i < 240 ? 0.5f * float(240 - i) / 240.0f : 0.0f;
    const float y = rig.chain.process({1.0f, 1.0f}, rig.s).left;
    largest_step = std::fmax(largest_step, std::fabs(y - previous));
    previous = y;
    if (i == 400) {
      EXPECT_TRUE(rig.chain.active(K::Filter));
    }
  }
  EXPECT_LT(largest_step, 0.005f);
  EXPECT_FALSE(rig.chain.active(K::Filter));
  EXPECT_EQ(previous, 1.0f);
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

}  // namespace

namespace {

// A sine through a dark low-pass and a soft distortion: the two orders give
// two smooth outputs of different level and phase, so a plain swap would step.
struct ReorderRig : ChainRig {
  ReorderRig() {
    s.filter_mix = s.dist_mix = 1.0f;
    s.filter_mode = std::uint8_t(fx::FilterMode::Lowpass);
    s.filter_cutoff = 100.0f;
    s.dist_drive = 4.0f;
    on[0] = on[1] = 1;
    block();
  }
  std::vector<float> play(std::size_t n) {
    std::vector<float> out(n);
    for (float& o : out) o = chain.process({0.5f * std::sin(phase += 0.0227f), 0.0f}, s).left;
    return out;
  }
  float phase = 0;
};

float largest_step(const std::vector<float>& x) {
  float m = 0;
  for (std::size_t i = 1; i < x.size(); ++i) m = std::max(m, std::abs(x[i] - x[i - 1]));
  return m;
}

}  // namespace

TEST(FxChainTest, AReorderFadesOutInTheOldOrderAndBackInTheNewWithoutAStep) {
  ReorderRig rig;
  EXPECT_EQ(rig.chain.playing_order().at(0), K::Filter) << "the first order is taken at once";
  const std::vector<float> before = rig.play(4800);
  rig.slots = {2, 1, 3, 4, 5, 6, 7, 8};  // Distortion, then Filter
  rig.block();
  EXPECT_EQ(rig.chain.order().at(0), K::Distortion);
  EXPECT_EQ(rig.chain.playing_order().at(0), K::Filter) << "still fading out";
  std::vector<float> down;
  while (rig.chain.playing_order().at(0) == K::Filter && down.size() < 1000) down.push_back(rig.play(1)[0]);
  EXPECT_NEAR(double(down.size()), 240.0, 1.0) << "swapped after 5 ms";
  EXPECT_EQ(down.back(), 0.0f) << "at silence";
  std::vector<float> up = rig.play(4800);
  EXPECT_EQ(rig.chain.reorder_gain(), 1.0f);
  std::vector<float> joined = before;
  for (std::vector<float>* part : {&down, &up}) joined.insert(joined.end(), part->begin(), part->end());
  EXPECT_LE(largest_step(joined), std::max(largest_step(before), largest_step(up)) * 1.01f);
}

TEST(FxChainTest, OrdersThatArriveWhileFadingOutOnlyChangeWhereItGoes) {
  ReorderRig rig;
  rig.play(100);
  rig.slots = {2, 2, 3, 4, 5, 6, 7, 8};  // half-way through the slot changes: Filter falls to the end
  rig.block();
  rig.play(100);
  rig.slots = {2, 1, 3, 4, 5, 6, 7, 8};
  rig.block();
  rig.play(200);
  EXPECT_EQ(rig.chain.playing_order().at(0), K::Distortion);
  EXPECT_EQ(rig.chain.playing_order().at(1), K::Filter) << "the passing order never played";
  rig.slots = {1, 2, 3, 4, 5, 6, 7, 8};
  rig.block();
  rig.chain.reset();
  EXPECT_EQ(rig.chain.playing_order().at(0), K::Filter) << "a reset takes the pending order at once";
  EXPECT_EQ(rig.chain.reorder_gain(), 1.0f);
}

// A chain left with nothing live, or with a Reverb alone that has come to
// rest, takes a short step while silence comes. It must answer what a chain
// that always takes the full step answers (one prepared before every sample,
// which starts every sample afresh from the flags), through bursts, the long
// silences after them (each type at rest, the Hall and Plate turning their
// modulations), settings that change in a silence, and the Reverb switched
// off and on.
TEST(FxChainTest, QuietStepsAnswerWhatTheFullStepAnswers) {
  constexpr float kRate = 8000.0f;  // tails reach exact zeros in some 13 s
  ChainRig quiet(kRate);
  ChainRig awake(kRate);
  constexpr std::size_t kSegment = 128000;
  std::size_t quiet_samples = 0;
  for (std::size_t i = 0; i < 4 * kSegment; ++i) {
    const std::size_t segment = i / kSegment;
    const std::size_t phase = i % kSegment;
    for (ChainRig* rig : {&quiet, &awake}) {
      // The switches change where both chains are prepared.
      if (i % 64 == 0) rig->on[std::size_t(K::Reverb)] = segment == 3 && phase >= 110000 && phase < 115000 ? 0 : 1;
      rig->s.reverb_type = std::uint8_t(segment % 3);
      rig->s.reverb_size = 0.0f;
      rig->s.reverb_damp = 1.0f;
      rig->s.reverb_mix = phase < 120000 ? 0.3f : 0.45f;
      rig->s.reverb_width = phase < 125000 ? 0.8f : 0.2f;
      if (rig == &awake || i % 64 == 0) rig->block();
    }
    const bool burst = phase >= 1000 && phase < 1064;
    const float x = burst ? float(0.5 * std::sin(0.3 * double(phase))) : (phase % 2 == 0 ? 0.0f : -0.0f);
    const fx::Stereo a = quiet.chain.process({x, x}, quiet.s);
    const fx::Stereo b = awake.chain.process({x, x}, awake.s);
    ASSERT_EQ(std::bit_cast<std::uint32_t>(a.left), std::bit_cast<std::uint32_t>(b.left)) << i;
    ASSERT_EQ(std::bit_cast<std::uint32_t>(a.right), std::bit_cast<std::uint32_t>(b.right)) << i;
    if (quiet.chain.quiet()) ++quiet_samples;
  }
  EXPECT_GT(quiet_samples, 4 * 50000u);  // the quiet steps did happen
}

// A block that reaches a chain at rest wakes it at its first sample that is
// not silent, wherever that lies and whatever its bits, as the samples one
// by one do.
TEST(FxChainTest, ABlockWakesARestingChainAtItsFirstSound) {
  constexpr float kRate = 8000.0f;
  constexpr std::size_t kBlock = 40;
  for (const std::size_t at : {std::size_t(0), std::size_t(7), std::size_t(8), std::size_t(13), kBlock - 1}) {
    for (const float v : {0.5f, -2.0f, 1e-30f, -0.0f}) {
      SCOPED_TRACE(testing::Message() << "sample " << at << " = " << v);
      ChainRig blocks(kRate);
      ChainRig samples(kRate);
      for (ChainRig* rig : {&blocks, &samples}) {
        rig->s.reverb_size = 0.0f;
        rig->s.reverb_mix = 0.3f;
        rig->switch_on(K::Reverb, true);
        for (int i = 0; i < 20000 && !rig->chain.quiet(); ++i) rig->chain.process({0.0f, 0.0f}, rig->s);
        ASSERT_TRUE(rig->chain.quiet());
      }
      std::vector<float> left(kBlock, 0.0f), right(kBlock, -0.0f);
      left[at] = v;
      right[at] = v;
      std::vector<fx::Stereo> expected(kBlock);
      for (std::size_t i = 0; i < kBlock; ++i) expected[i] = samples.chain.process({left[i], right[i]}, samples.s);
      blocks.chain.process_block(left.data(), right.data(), kBlock, blocks.s);
      for (std::size_t i = 0; i < kBlock; ++i) {
        ASSERT_EQ(std::bit_cast<std::uint32_t>(left[i]), std::bit_cast<std::uint32_t>(expected[i].left)) << i;
        ASSERT_EQ(std::bit_cast<std::uint32_t>(right[i]), std::bit_cast<std::uint32_t>(expected[i].right)) << i;
      }
      EXPECT_EQ(blocks.chain.quiet(), samples.chain.quiet());
    }
  }
}
