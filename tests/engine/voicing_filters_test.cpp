// The voicing circuits measured through the voicings: the flute ladder's corner
// and its glitch-free retuning, the round ladders' scaling, and the guards that
// keep a non-finite value from settling in a filter.

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <complex>
#include <cstdint>
#include <numbers>
#include <vector>

#include "src/engine/organ_engine.h"
#include "fernhook/effects/svf_filter.h"
#include "src/engine/one_pole.h"
#include "src/engine/rc_network.h"
#include "src/engine/smooth_toward.h"
#include "src/engine/tpt_svf.h"
#include "support/tone_analysis.h"

namespace tolvanel::engine {
namespace {

constexpr float kRate = 48000.0f;

float sine(double hz, std::size_t n) {
  return static_cast<float>(std::sin(2.0 * std::numbers::pi * hz * static_cast<double>(n) / kRate));
}

// The flute path alone (~ at 8, M at 0, no low cut) fed a sine on the 8' bus;
// answers the ladder's gain at hz, the fixed path gains divided out.
double flute_gain_at(float corner_hz, double hz) {
  ContinentalOrgan organ(kRate);
  ContinentalSettings s;
  s.sliders = {0, 8, 0, 0, 8, 0};
  s.low_cut_hz = 0.0f;
  s.flute_corner_hz = corner_hz;
  std::vector<float> out;
  for (std::size_t n = 0; n < 48000; ++n) {
    std::array<float, 7> buses{};
    buses[1] = sine(hz, n);
    const float v = organ.voice(s, buses, 0);
    if (n >= 9600) out.push_back(v);
  }
  const double path = 0.015 * std::pow(10.0, 19.0 / 20.0);
  return tolvanel::test::tone_amplitude(out, kRate, hz) / path;
}

TEST(FluteNetwork, CornerIsMinusThreeDecibels) {
  for (float corner : {150.0f, 1000.0f, 5000.0f}) {
    SCOPED_TRACE(corner);
    EXPECT_NEAR(tolvanel::test::to_db(flute_gain_at(corner, corner)), -3.01, 0.1);
    EXPECT_NEAR(tolvanel::test::to_db(flute_gain_at(corner, corner / 8.0)), 0.0, 0.2);
  }
}

// Retuning the flute corner moves the ladder's coefficients with its capacitor
// currents carried over: a steady input keeps a steady output through every
// change. A NaN corner leaves the ladder as it was.
TEST(FluteNetwork, RetuningIsContinuous) {
  ContinentalOrgan organ(kRate);
  ContinentalSettings s;
  s.sliders = {0, 8, 0, 0, 8, 0};
  s.low_cut_hz = 0.0f;
  std::array<float, 7> buses{};
  buses[1] = 0.5f;
  float steady = 0.0f;
  for (int n = 0; n < 48000; ++n) steady = organ.voice(s, buses, 0);
  for (float corner : {1000.0f, 40.0f, 12000.0f, 150.0f}) {
    s.flute_corner_hz = corner;
    for (int n = 0; n < 100; ++n) EXPECT_NEAR(organ.voice(s, buses, 0), steady, 1e-6f) << corner;
  }
  const auto before = organ.flute_network().c;
  s.flute_corner_hz = std::nanf("");
  organ.voice(s, buses, 0);
  EXPECT_EQ(organ.flute_network().c, before);
}

// The round path alone (MTB On, 8' booster, no lift) fed a sine on the 8'
// section-0 bus; answers the output amplitude.
double round_level(float scale, double hz) {
  CompactOrgan organ(kRate);
  CompactSettings s;
  s.tabs = {};
  s.mtb_on = true;
  s.booster_8 = true;
  s.round_scale = scale;
  std::vector<float> out;
  for (std::size_t n = 0; n < 48000; ++n) {
    std::array<float, 12> buses{};
    buses[4] = sine(hz, n);
    const float v = organ.voice(s, buses, 0.0f, 0);
    if (n >= 9600) out.push_back(v);
  }
  return tolvanel::test::tone_amplitude(out, kRate, hz);
}

// Capacitances scale with "Round Filter Scale" (clamped to 0.25..4): four times
// the scale moves the response down by a factor of four.
TEST(RoundNetworks, ScaleMovesTheCorner) {
  const double at_2k = round_level(1.0f, 2000.0);
  EXPECT_NEAR(tolvanel::test::to_db(round_level(4.0f, 500.0) / at_2k), 0.0, 0.15);
  EXPECT_NEAR(tolvanel::test::to_db(round_level(0.25f, 1000.0) / round_level(1.0f, 250.0)), 0.0,
              0.15);
  EXPECT_NEAR(round_level(9.0f, 700.0), round_level(4.0f, 700.0), 1e-7);
  // Far below every corner the normalised ladder passes the trimmed 8' tone:
  // 0.02 output scale, -1.96 dB round gain, +4.04 dB trim of circuit 1.
  EXPECT_NEAR(round_level(1.0f, 20.0), 0.02 * std::pow(10.0, (-1.96 + 4.04) / 20.0), 2e-4);
}

// The analogue response the editor plots is the ladder the audio runs: a sine
// through the ticking round ladder comes out at the level the formula gives,
// below the band where the trapezoidal rule warps. The response and its
// magnitude, worked out from the ladder once, agree with the one-call form;
// a frequency that is not a number answers not a number.
TEST(RoundNetworks, AnalogueResponseIsTheTickingLadders) {
  RcNetwork<3> ladder;
  wire_round_circuit(ladder, 2, 1.0f);
  ladder.fs = kRate;
  ladder.update();
  const AnalogLadder<3> analogue = ladder.analog_ladder();
  for (const double hz : {50.0, 440.0, 1500.0}) {
    SCOPED_TRACE(hz);
    RcNetwork<3> running = ladder;
    std::vector<float> out;
    for (std::size_t n = 0; n < 48000; ++n) {
      const float v = running.tick(sine(hz, n));
      if (n >= 9600) out.push_back(v);
    }
    EXPECT_NEAR(tolvanel::test::to_db(tolvanel::test::tone_amplitude(out, kRate, hz) / analogue.magnitude(hz)), 0.0,
                0.05);
  }
  for (const double hz : {0.0, 20.0, 1000.0, 20000.0}) {
    const std::complex<double> h = ladder.analog_response(hz);
    EXPECT_NEAR(std::abs(analogue.response(hz) - h), 0.0, 1e-12 * std::abs(h)) << hz;
    EXPECT_NEAR(analogue.magnitude(hz), std::abs(h), 1e-12 * std::abs(h)) << hz;
  }
  EXPECT_TRUE(std::isnan(analogue.magnitude(std::nan(""))));
  EXPECT_TRUE(std::isnan(ladder.analog_response(std::nan("")).real()));
}

// The Booster amount: nothing without MTB On; else Booster Sharpness plus the knee
// lever, capped at 1, or full with All Booster.
TEST(CompactBooster, AmountFromSharpnessKneeAndAllBooster) {
  struct Case {
    bool mtb, all;
    float sharpness, knee, expected;
  };
  for (const Case c : {Case{false, true, 1.0f, 1.0f, 0.0f}, Case{true, false, 0.0f, 0.0f, 0.0f},
                       Case{true, false, 0.0f, 1.0f, 1.0f}, Case{true, false, 0.5f, 0.7f, 1.0f},
                       Case{true, false, 0.3f, 0.2f, 0.5f}, Case{true, true, 0.0f, 0.0f, 1.0f},
                       Case{true, false, std::nanf(""), 0.25f, 0.25f}}) {
    SCOPED_TRACE(testing::Message() << c.mtb << c.all << " " << c.sharpness << " " << c.knee);
    CompactOrgan organ(kRate);
    CompactSettings s;
    s.mtb_on = c.mtb;
    s.all_booster = c.all;
    s.booster_sharpness = c.sharpness;
    s.knee_lever = c.knee;
    const std::array<float, 12> buses{};
    for (int n = 0; n < 19200; ++n) organ.voice(s, buses, 0.0f, 0);
    // The float glide stops within a few ulps of its target.
    EXPECT_NEAR(organ.booster_amount(), c.expected, 1e-4f);
  }
}

// At full Booster the round voices' treble rises toward four times its level
// while the low end stays; MTB On without a booster footage silences the upper
// manual whatever the tabs say.
TEST(CompactBooster, TrebleLiftAndSilentWithoutFootage) {
  const auto level = [](bool all_booster, bool footage, double hz) {
    CompactOrgan organ(kRate);
    CompactSettings s;
    s.tabs = {true, true, true, true, true, true, true};
    s.mtb_on = true;
    s.booster_4 = footage;
    s.all_booster = all_booster;
    s.round_scale = 0.25f;  // the widest round circuits
    std::vector<float> out;
    for (std::size_t n = 0; n < 48000; ++n) {
      std::array<float, 12> buses{};
      buses[11] = sine(hz, n);  // 4', top section
      const float v = organ.voice(s, buses, 0.0f, 0);
      if (n >= 9600) out.push_back(v);
    }
    return tolvanel::test::tone_amplitude(out, kRate, hz);
  };
  EXPECT_NEAR(tolvanel::test::to_db(level(true, true, 60.0) / level(false, true, 60.0)), 0.0, 0.2);
  EXPECT_NEAR(level(true, true, 15000.0) / level(false, true, 15000.0), 4.0, 0.35);
  EXPECT_LT(level(true, false, 1000.0), 1e-9);
}

// A non-finite input counts as 0 and a non-finite state restarts from 0: the
// reed, Booster and bass low-passes cannot stick at NaN.
TEST(FilterGuards, NoNonFiniteValueSettles) {
  OnePole lp;
  lp.process(1.0f, 0.5f);
  EXPECT_EQ(lp.process(std::nanf(""), 0.5f), 0.25f);
  lp.state = std::nanf("");
  EXPECT_EQ(lp.process(1.0f, 0.5f), 0.5f);
  lp.state = INFINITY;
  EXPECT_EQ(lp.process(0.0f, 0.5f), 0.0f);

  fernhook::effects::SvfFilter svf;
  svf.step(std::nanf(""), 1000.0f, kRate, 1.0f);
  const fernhook::effects::SvfTaps out = svf.step(1.0f, 1000.0f, kRate, 1.0f);
  EXPECT_TRUE(std::isfinite(out.bp) && std::isfinite(out.lp));

  RcNetwork<3> ladder;
  ladder.fs = kRate;
  ladder.r_series = {33e3, 15e3, 33e3};
  ladder.r_source = 47e3;
  ladder.r_load = 15e3;
  ladder.c = {1e-9, 1e-9, 1e-9};
  ladder.update();
  EXPECT_EQ(ladder.tick(std::nanf("")), 0.0f);
  EXPECT_EQ(ladder.tick(INFINITY), 0.0f);
  float y = 0.0f;
  for (int i = 0; i < 48000; ++i) y = ladder.tick(1.0f);
  EXPECT_NEAR(y, 15.0 / 143.0, 1e-6);  // the ladder's gain at 0 Hz
}

// The round circuits run side by side in a bank; every lane must answer what
// its own ladder answers, sample for sample and to the bit, through silences
// (where the bank skips its solve), bad inputs and a retuning, on every
// instruction set the processor runs.
TEST(RcBank, EveryLaneAnswersAsItsOwnLadder) {
  for (const fernhook::SimdLevel level : {fernhook::SimdLevel::Sse2, fernhook::SimdLevel::Avx2}) {
    if (!fernhook::simd_level_available(level)) continue;
    SCOPED_TRACE(level == fernhook::SimdLevel::Avx2 ? "avx2" : "sse2");
    std::array<RcNetwork<3>, 6> ladders;
    RcBank<3, 6> bank;
    bank.set_simd_level(level);
    const auto tune = [&](float scale) {
      for (std::size_t i = 0; i < 6; ++i) {
        bank.store_state(i, ladders[i]);
        ladders[i].fs = kRate;
        wire_round_circuit(ladders[i], i, scale);
        ladders[i].update();
        bank.load(i, ladders[i]);
      }
    };
    tune(1.0f);
    std::uint32_t noise = 12345;
    const auto next = [&noise] {
      noise = noise * 1664525u + 1013904223u;
      return float(noise >> 8) / float(1u << 24) * 2.0f - 1.0f;
    };
    for (int n = 0; n < 6000; ++n) {
      if (n == 3000) tune(0.52f);
      RcBank<3, 6>::Samples x{};
      const bool quiet = (n / 500) % 3 == 2;  // stretches of silence, long enough to come to rest
      for (std::size_t i = 0; i < 6; ++i) {
        if (!quiet && (i + std::size_t(n / 700)) % 4 != 0) x[i] = next();
      }
      if (n == 100) x[2] = std::nanf("");
      if (n == 101) x[4] = -INFINITY;
      if (n == 102) x[1] = 3e38f;
      RcBank<3, 6>::Samples out;
      bank.tick(x, out);
      for (std::size_t i = 0; i < 6; ++i) {
        const float expected = ladders[i].tick(x[i]);
        ASSERT_EQ(std::bit_cast<std::uint32_t>(out[i]), std::bit_cast<std::uint32_t>(expected)) << n << " " << i;
      }
    }
    EXPECT_TRUE(bank.at_rest() == std::all_of(ladders.begin(), ladders.end(), [](const auto& l) { return l.at_rest(); }));
  }
}

// The formants run side by side too: every lane must answer what its own
// state-variable filter answers (the step, then the tiny-state flush), to
// the bit, through rests, states that are not finite and a retuning.
TEST(SvfBank3, EveryLaneAnswersAsItsOwnFilter) {
  std::array<fernhook::effects::SvfFilter, 3> filters;
  SvfBank3 bank;
  std::array<float, 3> cutoff = {689.0f, 420.0f, 450.0f};
  std::array<float, 3> k = {1.0f / 2.74f, 1.0f / 3.22f, 1.0f / 4.47f};
  for (std::size_t f = 0; f < 3; ++f) bank.tune(f, cutoff[f], kRate, k[f]);
  std::uint32_t noise = 777;
  const auto next = [&noise] {
    noise = noise * 1664525u + 1013904223u;
    return float(noise >> 8) / float(1u << 24) * 2.0f - 1.0f;
  };
  for (int n = 0; n < 8000; ++n) {
    if (n == 4000) {
      cutoff = {1378.0f, 840.0f, 900.0f};
      for (std::size_t f = 0; f < 3; ++f) bank.tune(f, cutoff[f], kRate, k[f]);
    }
    alignas(16) std::array<float, 4> x{};
    for (std::size_t f = 0; f < 3; ++f) {
      // Each lane falls silent for its own stretches, long enough to flush to rest.
      if (((n + 1300 * int(f)) / 1500) % 2 == 0) x[f] = next();
    }
    if (n == 200) x[1] = std::nanf("");
    if (n == 201) x[2] = INFINITY;
    std::array<float, 4> band;
    _mm_storeu_ps(band.data(), bank.step_band(_mm_loadu_ps(x.data())));
    for (std::size_t f = 0; f < 3; ++f) {
      const float expected = filters[f].step(x[f], cutoff[f], kRate, k[f]).bp;
      filters[f].flush_tiny();
      ASSERT_EQ(std::bit_cast<std::uint32_t>(band[f]), std::bit_cast<std::uint32_t>(expected)) << n << " " << f;
      ASSERT_EQ(std::bit_cast<std::uint32_t>(bank.s1()[f]), std::bit_cast<std::uint32_t>(filters[f].s1)) << n << " " << f;
      ASSERT_EQ(std::bit_cast<std::uint32_t>(bank.s2()[f]), std::bit_cast<std::uint32_t>(filters[f].s2)) << n << " " << f;
    }
  }
  EXPECT_EQ(bank.at_rest(), std::all_of(filters.begin(), filters.end(), [](const auto& f) { return f.s1 == 0.0f && f.s2 == 0.0f; }));
}

// Two one-poles side by side answer what each answers alone, bad inputs and
// states and the flush to 0 included.
TEST(OnePolePair, EachLaneStepsAsItsOwnFilter) {
  const float nan = std::nanf("");
  struct Step {
    float xa, xb;
  };
  const Step steps[] = {{1.0f, -2.0f}, {nan, 0.5f}, {INFINITY, -INFINITY}, {0.0f, 0.0f}, {3e38f, 1e-30f}};
  OnePole a{0.3f}, b{nan}, lone_a{0.3f}, lone_b{nan};
  for (int round = 0; round < 400; ++round) {
    for (const Step& s : steps) {
      const __m128 both = process_pair(a, round < 100 ? s.xa : 0.0f, 0.2f, b, round < 100 ? s.xb : 0.0f, 0.9f);
      const float ea = lone_a.process(round < 100 ? s.xa : 0.0f, 0.2f);
      const float eb = lone_b.process(round < 100 ? s.xb : 0.0f, 0.9f);
      ASSERT_EQ(std::bit_cast<std::uint32_t>(a.state), std::bit_cast<std::uint32_t>(ea)) << round;
      ASSERT_EQ(std::bit_cast<std::uint32_t>(b.state), std::bit_cast<std::uint32_t>(eb)) << round;
      ASSERT_EQ(std::bit_cast<std::uint32_t>(_mm_cvtss_f32(both)), std::bit_cast<std::uint32_t>(ea));
      ASSERT_EQ(std::bit_cast<std::uint32_t>(_mm_cvtss_f32(_mm_shuffle_ps(both, both, 1))), std::bit_cast<std::uint32_t>(eb));
    }
  }
  EXPECT_EQ(a.state, 0.0f);  // flushed once the input stopped
}

// The vector step of the smoothed gains against the scalar one, lane by lane:
// non-finite targets and states, steps that snap, steps too small to move.
TEST(SmoothAllToward, EveryLaneStepsAsTheScalarStep) {
  const float nan = std::nanf("");
  const std::array<float, 8> states = {0.0f, 1.0f, nan, INFINITY, 0.5f, 8.913f, -0.0f, 3e38f};
  const std::array<float, 8> targets = {1.0f, 1.0f + 5e-8f, 0.3f, 1.0f, nan, std::nextafter(8.913f, 9.0f), 0.0f, -3e38f};
  std::array<float, 8> vector = states;
  EXPECT_FALSE(smooth_all_toward(vector, targets, 0.002f));
  for (std::size_t i = 0; i < 8; ++i) {
    const float scalar = smooth_toward(states[i], targets[i], 0.002f);
    EXPECT_EQ(std::bit_cast<std::uint32_t>(vector[i]), std::bit_cast<std::uint32_t>(scalar)) << i;
  }
  // Where every step leaves its value as it is, the step says so; 8.913 sits
  // one ulp below its target and stays there.
  std::array<float, 4> still = {1.0f, 8.913f, 0.0f, 0.25f};
  const std::array<float, 4> aims = {1.0f, std::nextafter(8.913f, 9.0f), 0.0f, 0.25f};
  EXPECT_TRUE(smooth_all_toward(still, aims, 0.002f));
  EXPECT_EQ(still[1], 8.913f);
}

// Only the vectors asked for step, and the step tells which of them moved.
TEST(SmoothAllToward, StepsOnlyTheMovingVectors) {
  std::array<float, 12> state = {0.0f, 0.0f, 0.0f, 0.0f, 0.5f, 0.5f, 0.5f, 0.5f, 1.0f, 1.0f, 1.0f, 1.0f};
  std::array<float, 12> target = state;
  target[0] = 1.0f;  // vector 0 moves
  target[9] = 0.0f;  // vector 2 would move, but is not asked for
  const std::array<float, 12> before = state;
  EXPECT_EQ(smooth_moving_toward(state, target, 0.002f, 0b011u), 0b001u);
  EXPECT_EQ(state[0], smooth_toward(before[0], target[0], 0.002f));
  EXPECT_EQ(state[9], before[9]);
  EXPECT_EQ(smooth_moving_toward(state, target, 0.002f, 0b110u), 0b100u);
  EXPECT_EQ(state[9], smooth_toward(before[9], target[9], 0.002f));
}

}  // namespace
}  // namespace tolvanel::engine
