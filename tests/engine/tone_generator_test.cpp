// The tone bank: table sizing, the fast sawtooth series against the direct sum,
// note mapping and how settings are taken over.

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

#include "fernhook/synthesis/tone_generator.h"

namespace fernhook::synthesis {
namespace {

constexpr std::uint64_t kSeed = 0x746f6c76;

// Harmonics and table lengths per octave for a few rates; 0 and non-finite rates
// run at 8000 Hz.
TEST(ToneGeneratorTables, SizedForTheRate) {
  struct Case {
    float rate;
    std::vector<std::uint32_t> harmonics;
    std::vector<std::uint32_t> lengths;
  };
  const std::vector<std::uint32_t> lengths_high = {16384, 8192, 4096, 2048, 2048, 2048, 2048, 2048, 2048};
  const std::vector<std::uint32_t> lengths_8k(9, 2048);
  const std::vector<std::uint32_t> h8k = {47, 23, 11, 5, 2, 1, 1, 1, 1};
  const std::vector<Case> cases = {
      {44100.0f, {260, 130, 65, 32, 16, 8, 4, 2, 1}, lengths_high},
      {48000.0f, {262, 131, 65, 32, 16, 8, 4, 2, 1}, lengths_high},
      {96000.0f, {262, 131, 65, 32, 16, 8, 4, 2, 1}, lengths_high},
      {8000.0f, h8k, lengths_8k},
      {0.0f, h8k, lengths_8k},
      {std::nanf(""), h8k, lengths_8k},
      {INFINITY, h8k, lengths_8k},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rate);
    const ToneGenerator gen(kToneGeneratorConfig, kSeed, c.rate);
    ASSERT_EQ(gen.tables().size(), 9u);
    for (std::size_t o = 0; o < 9; ++o) {
      EXPECT_EQ(gen.tables()[o].harmonics, c.harmonics[o]) << o;
      EXPECT_EQ(gen.tables()[o].length, c.lengths[o]) << o;
    }
  }
}

// The table-driven series must equal sum sin(2 pi j i / L) / j evaluated directly.
TEST(ToneGeneratorTables, SawSeriesMatchesTheDirectSum) {
  struct Case {
    std::uint32_t harmonics, length;
  };
  for (const Case c : {Case{262, 16384}, Case{65, 4096}, Case{1, 2048}}) {
    SCOPED_TRACE(c.length);
    const std::vector<float> table = saw_table_values(c.harmonics, c.length);
    ASSERT_EQ(table.size(), c.length);
    for (std::uint32_t i = 0; i < c.length; i += 97) {
      double sum = 0.0;
      for (std::uint32_t j = 1; j <= c.harmonics; ++j) {
        sum += std::sin(2.0 * std::numbers::pi * j * i / c.length) / j;
      }
      const float direct = static_cast<float>(-2.0 / std::numbers::pi * sum);
      EXPECT_NEAR(table[i], direct, 2e-6f) << i;
    }
  }
}

TEST(ToneGeneratorNotes, MidiNoteToToneIndex) {
  EXPECT_EQ(ToneGenerator::note_index(kToneGeneratorConfig, 24), 1);
  EXPECT_EQ(ToneGenerator::note_index(kToneGeneratorConfig, 69), 46);
  EXPECT_EQ(ToneGenerator::note_index(kToneGeneratorConfig, 131), 108);
  EXPECT_FALSE(ToneGenerator::note_index(kToneGeneratorConfig, 23));
  EXPECT_FALSE(ToneGenerator::note_index(kToneGeneratorConfig, 132));
  EXPECT_FALSE(ToneGenerator::note_index(kToneGeneratorConfig, -2147483647 - 1));
}

TEST(ToneGeneratorSettings, ClampsAndIgnoresWhatCannotBeUsed) {
  ToneGenerator gen(kToneGeneratorConfig, kSeed, 48000.0f);
  gen.set_tuning(500.0f);
  EXPECT_EQ(gen.tuning(), 480.0);
  gen.set_tuning(INFINITY);
  EXPECT_EQ(gen.tuning(), 480.0);
  gen.set_edge(2000.0f);
  EXPECT_EQ(gen.edge_ratio(), 1000.0f);
  gen.set_edge(-1.0f);
  EXPECT_FALSE(gen.edge_on());
  gen.set_duty(0.5f, 0.0f);
  for (std::uint32_t d : gen.duties()) EXPECT_EQ(d, 2147483648u);
  gen.set_duty(std::nanf(""), 0.0f);
  EXPECT_EQ(gen.duties()[0], 2147483648u);
  gen.set_detune({99.0f, std::nanf(""), -99.0f});
  EXPECT_EQ(gen.detune()[0], 50.0f);
  EXPECT_EQ(gen.detune()[1], 0.0f);
  EXPECT_EQ(gen.detune()[2], -50.0f);
}

// The first record pushes everything; a tuning that is not a number is offered
// again on every call and always ignored, the previous tuning staying.
TEST(ToneGeneratorSettings, ApplySettingsPushesChangesOnly) {
  ToneGenerator gen(kToneGeneratorConfig, kSeed, 48000.0f);
  std::optional<ToneSettings> cached;
  ToneSettings s;
  s.tuning_hz = 442.0f;
  s.pulse_width = 0.49f;
  s.edge_ratio = 2.7f;
  gen.apply_settings(cached, s);
  ASSERT_TRUE(cached);
  EXPECT_EQ(gen.tuning(), 442.0);
  EXPECT_TRUE(gen.edge_on());
  // Before the first tick every tone is 0, and so the Edge filters start from 0.
  for (const float v : gen.values()) EXPECT_EQ(v, 0.0f);
  const auto inc = gen.increments();

  s.tuning_hz = std::nanf("");
  s.edge_ratio = INFINITY;  // cleaned to 0: the filter goes off
  gen.apply_settings(cached, s);
  gen.apply_settings(cached, s);
  EXPECT_EQ(gen.tuning(), 442.0);
  EXPECT_EQ(gen.increments(), inc);
  EXPECT_FALSE(gen.edge_on());
  EXPECT_EQ(cached->edge_ratio, 0.0f);
}

// The Edge coefficients are worked out again or taken from an earlier answer
// for the same ratio, tuning and detune: either way they are those a new
// generator works out for the settings.
TEST(ToneGeneratorSettings, EdgeCoefficientsFollowRatioTuningAndDetune) {
  struct Settings {
    float edge, tuning, detune;
  };
  const auto fresh = [](const Settings& s) {
    ToneGenerator g(kToneGeneratorConfig, kSeed, 48000.0f);
    g.set_tuning(s.tuning);
    g.set_detune({s.detune, 0.0f, -s.detune});
    g.set_edge(s.edge);
    return g.edge_coefficients();
  };
  ToneGenerator gen(kToneGeneratorConfig, kSeed, 48000.0f);
  // Back and forth as a model switch goes, then tuning and detune.
  for (const Settings s : {Settings{2.7f, 440.0f, 0.0f}, Settings{0.0f, 440.0f, 0.0f}, Settings{0.6f, 440.0f, 0.0f},
                           Settings{2.7f, 440.0f, 0.0f}, Settings{2.7f, 445.0f, 0.0f}, Settings{2.7f, 445.0f, 12.0f},
                           Settings{2.7f, 440.0f, 0.0f}, Settings{0.6f, 440.0f, 0.0f}}) {
    SCOPED_TRACE(s.edge);
    gen.set_tuning(s.tuning);
    gen.set_detune({s.detune, 0.0f, -s.detune});
    gen.set_edge(s.edge);
    for (int i = 0; i < 10; ++i) gen.tick(0.0f);
    if (s.edge <= 0.0f) continue;
    EXPECT_EQ(gen.edge_coefficients(), fresh(s)) << s.tuning << " Hz, " << s.detune << " cents";
  }
}

// Switching the Edge filter on starts it from the tones as they are: no jump.
TEST(ToneGeneratorSettings, EdgeSwitchesOnWithoutAJump) {
  ToneGenerator gen(kToneGeneratorConfig, kSeed, 48000.0f);
  for (int i = 0; i < 1000; ++i) gen.tick(0.0f);
  const ToneValues before = gen.values();
  gen.set_edge(0.5f);
  gen.tick(0.0f);
  const ToneValues& after = gen.values();
  for (std::size_t t = 1; t <= 108; ++t) {
    // The filtered tone moves at most by its coefficient's share of the step.
    EXPECT_LE(std::fabs(after[t] - before[t]), gen.edge_coefficients()[t] * 2.5f + 1e-6f) << t;
  }
  EXPECT_EQ(after[0], 0.0f);
  EXPECT_EQ(after[109], 0.0f);
}

}  // namespace
}  // namespace fernhook::synthesis

namespace fernhook::synthesis {
namespace {

// A generator that nobody hears rests its Edge filters; when heard again it
// must answer what one that never rested answers.
TEST(ToneGeneratorRest, AWokenGeneratorMatchesOneThatNeverRested) {
  struct Case {
    const char* what;
    int unheard;      // samples nobody hears
  };
  // What lies beyond a filter's memory has decayed below 1e-9 of its input:
  // the two agree to float rounding.
  constexpr float kTolerance = 1e-6f;
  const Case cases[] = {
      {"a rest within the slowest filter's memory", 500},
      {"a long rest, beyond every filter's memory", 20000},
  };
  for (const Case& c : cases) {
    ToneGenerator rested(kToneGeneratorConfig, kSeed, 48000.0f);
    ToneGenerator awake(kToneGeneratorConfig, kSeed, 48000.0f);
    awake.set_rest_allowed(false);
    for (ToneGenerator* g : {&rested, &awake}) {
      g->set_edge(2.7f);
      g->set_duty(0.49f, 0.0f);
      for (int i = 0; i < 3000; ++i) g->tick(0.0f);
    }
    for (int i = 0; i < c.unheard; ++i) {
      rested.tick(0.0f);
      awake.tick(0.0f);
    }
    for (int i = 0; i < 64; ++i) {
      rested.tick(0.0f);
      awake.tick(0.0f);
      const ToneValues& a = rested.values();
      const ToneValues& b = awake.values();
      for (std::size_t t = 0; t < a.size(); ++t) ASSERT_NEAR(a[t], b[t], kTolerance) << c.what << ", tone " << t;
    }
  }
}

TEST(ToneGeneratorRest, ABentPitchAndNewSettingsReplayToo) {
  ToneGenerator rested(kToneGeneratorConfig, kSeed, 48000.0f);
  ToneGenerator awake(kToneGeneratorConfig, kSeed, 48000.0f);
  awake.set_rest_allowed(false);
  for (ToneGenerator* g : {&rested, &awake}) {
    g->set_edge(2.7f);
    for (int i = 0; i < 3000; ++i) g->tick(0.0f);
  }
  for (int i = 0; i < 2000; ++i) {
    const float vibrato = 0.002f * std::sin(0.003f * float(i));  // a vibrato keeps bending the pitch
    rested.tick(vibrato);
    awake.tick(vibrato);
    if (i == 120) {
      rested.set_tuning(441.0f);
      awake.set_tuning(441.0f);
    }
  }
  const ToneValues& a = rested.values();
  const ToneValues& b = awake.values();
  for (std::size_t t = 0; t < a.size(); ++t) ASSERT_NEAR(a[t], b[t], 1e-6f) << t;
}

}  // namespace
}  // namespace fernhook::synthesis

namespace fernhook::synthesis {
namespace {

// Blocks of tones rest while nobody reads them and wake when read: every tone
// read must answer what a generator that never rests answers, whatever the
// pattern of reads, pauses, vibrato and setting changes (the tuning and the
// detune among them, now and then in consecutive samples or two in one, and
// once in every sample of a stretch). The replays reach far enough back to
// land on the very bits. The resting generator takes each stretch nobody
// hears in one tick_run.
TEST(ToneGeneratorRest, TonesReadAfterTheirBlockRestedMatchOnesThatNeverRested) {
  ToneGenerator rested(kToneGeneratorConfig, kSeed, 48000.0f);
  ToneGenerator awake(kToneGeneratorConfig, kSeed, 48000.0f);
  awake.set_rest_allowed(false);
  for (ToneGenerator* g : {&rested, &awake}) g->set_edge(2.7f);
  std::uint32_t x = 12345;
  const auto next = [&x] {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    return x;
  };
  std::vector<float> unheard;
  const auto hear = [&] {
    rested.tick_run(unheard.data(), unheard.size());
    unheard.clear();
  };
  for (int i = 0; i < 40000; ++i) {
    const float vibrato = (i / 5000) % 2 ? 0.003f * std::sin(0.002f * float(i)) : 0.0f;
    const bool changes = i % 7000 == 3500 || i % 9000 == 100 || i % 5500 == 2000 || i % 5500 == 2001 ||
                         (i >= 24100 && i < 24164) || i % 6500 == 2001 || i % 6500 == 4700;
    if (changes) hear();
    if (i % 7000 == 3500) {
      const float edge = (i / 7000) % 2 ? 0.9f : 4.0f;
      for (ToneGenerator* g : {&rested, &awake}) g->set_edge(edge);
    }
    if (i % 9000 == 100) {
      for (ToneGenerator* g : {&rested, &awake}) g->set_duty(0.3f + 0.1f * float(i / 9000), 0.0f);
    }
    const bool retune = i % 5500 == 2000 || i % 5500 == 2001 || (i >= 24100 && i < 24164);
    if (retune) {
      for (ToneGenerator* g : {&rested, &awake}) g->set_tuning(436.0f + 0.37f * float(i % 29));
    }
    if (i % 6500 == 2001 || i % 6500 == 4700) {
      const float cents = float(i % 13) - 6.0f;
      for (ToneGenerator* g : {&rested, &awake}) g->set_detune({cents, 0.0f, -cents, 3.0f, 0.0f, 0.0f, 9.0f});
    }
    // Stretches of silence, of a few tones and of many.
    const int phase = (i / 1500) % 4;
    const bool heard = phase != 0;
    awake.tick(vibrato);
    if (!heard) {
      unheard.push_back(vibrato);
      continue;
    }
    hear();
    rested.tick(vibrato);
    std::array<std::uint64_t, 2> mask{};
    const int tones = phase == 1 ? 2 : phase == 2 ? 10 : 40;
    if (next() % 16 != 0) {
      std::uint32_t y = 7 * std::uint32_t(i / 300);
      for (int n = 0; n < tones; ++n) {
        y = y * 1103515245u + 12345u;
        const std::size_t t = 1 + (y >> 16) % 108;
        mask[t / 64] |= std::uint64_t(1) << (t % 64);
      }
    }
    const ToneValues& a = rested.values(mask);
    const ToneValues& b = awake.values(mask);
    for (std::size_t t = 1; t < kToneCount; ++t) {
      if ((mask[t / 64] >> (t % 64)) & 1) {
        ASSERT_EQ(a[t], b[t]) << "sample " << i << ", tone " << t;
      }
    }
  }
}

// Settings that change while blocks rest apply from their sample on: a block
// woken later steps the samples it missed before a change with the duty and
// coefficients they had, and those after it with the new ones. Every tone
// read afterwards answers what a generator that never rested answers, to
// float rounding (what lies beyond a filter's memory, below 1e-11, may move a
// value by an ulp; a wrong duty or coefficient for a stretch moves it by far
// more).
TEST(ToneGeneratorRest, ChangesDuringARestApplyFromTheirSampleOn) {
  using Change = void (*)(ToneGenerator&);
  struct Step {
    int at;  // sample of the rest
    Change change;
  };
  struct Case {
    const char* what;
    int rest;
    std::vector<Step> steps;
  };
  const Change duty = [](ToneGenerator& g) { g.set_duty(0.3f, 0.0f); };
  const Change sharper = [](ToneGenerator& g) { g.set_edge(3.5f); };
  const Change slower = [](ToneGenerator& g) { g.set_edge(0.6f); };  // lower blocks start to run
  const Change tuning = [](ToneGenerator& g) { g.set_tuning(446.0f); };
  const Change off = [](ToneGenerator& g) { g.set_edge(0.0f); };
  const Change on = [](ToneGenerator& g) { g.set_edge(2.7f); };
  const Change detune = [](ToneGenerator& g) { g.set_detune({10.0f, -20.0f, 0.0f, 5.0f}); };
  const std::vector<Case> cases = {
      {"one duty change", 1000, {{100, duty}}},
      {"two changes within the filters' memory", 1000, {{100, duty}, {160, sharper}}},
      {"two changes in one sample", 1000, {{100, duty}, {100, sharper}}},
      {"three changes, far apart", 3000, {{100, duty}, {900, tuning}, {2000, sharper}}},
      {"slower filters, and blocks that start to run", 1000, {{300, slower}, {700, duty}}},
      {"a change just before the read", 1000, {{990, detune}, {999, duty}}},
      {"Edge off and on again", 1000, {{100, off}, {400, on}, {600, duty}}},
      {"a rest longer than the ring", 6000, {{2500, tuning}, {5000, duty}, {5500, sharper}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ToneGenerator rested(kToneGeneratorConfig, kSeed, 48000.0f);
    ToneGenerator awake(kToneGeneratorConfig, kSeed, 48000.0f);
    awake.set_rest_allowed(false);
    for (ToneGenerator* g : {&rested, &awake}) {
      g->set_edge(2.7f);
      g->set_duty(0.49f, 0.0f);
    }
    int n = 0;
    const auto tick = [&] {
      const float vibrato = 0.004f * std::sin(0.002f * float(n++));
      rested.tick(vibrato);
      awake.tick(vibrato);
    };
    // Before the rest a few blocks are read, so the blocks fall behind from
    // different samples.
    for (int i = 0; i < 3000; ++i) {
      tick();
      if (i % 700 < 400) rested.values(std::size_t(1 + (i / 700) * 25), std::size_t(12 + (i / 700) * 25));
    }
    for (int i = 0; i < c.rest; ++i) {
      for (const Step& step : c.steps) {
        if (step.at == i) {
          step.change(rested);
          step.change(awake);
        }
      }
      tick();
      if (i == 250) rested.values(60, 70);  // one block woken in the middle of the rest
    }
    for (int i = 0; i < 32; ++i) {
      tick();
      // The top half first, then all of it.
      const ToneValues& a = i < 8 ? rested.values(50, 108) : rested.values();
      const ToneValues& b = awake.values();
      for (std::size_t t = i < 8 ? 50 : 0; t < kToneCount; ++t) {
        ASSERT_NEAR(a[t], b[t], 1e-6f) << "sample " << i << ", tone " << t;
      }
    }
  }
}

// Each master phase steps by inc + trunc(float(inc) x offset), the product
// saturating at the int32 limits and NaN giving 0, for ordinary offsets and
// for those that only a faulty caller would pass.
TEST(ToneGeneratorPhases, StepByTheBentIncrement) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  for (const float offset : {0.0f, 0.05f, -0.1f, 1e-7f, nan, 1e12f, -1e12f, INFINITY}) {
    SCOPED_TRACE(offset);
    ToneGenerator gen(kToneGeneratorConfig, kSeed, 48000.0f);
    const auto before = gen.phases();
    gen.tick(offset);
    for (std::size_t k = 0; k < kPitchClasses; ++k) {
      const std::uint32_t inc = gen.increments()[k];
      const float x = static_cast<float>(inc) * offset;
      std::int32_t bend = 0;
      if (x >= 2147483648.0f) {
        bend = std::numeric_limits<std::int32_t>::max();
      } else if (x <= -2147483648.0f) {
        bend = std::numeric_limits<std::int32_t>::min();
      } else if (x == x) {
        bend = static_cast<std::int32_t>(x);
      }
      EXPECT_EQ(gen.phases()[k], before[k] + inc + static_cast<std::uint32_t>(bend)) << "pitch class " << k;
    }
  }
}

// The SSE2 and AVX2 kernels answer the same bits: raw pulses, Edge filters
// and their catch-ups, with a vibrato bending the pitch, some blocks read
// alone and a duty, a tuning and a detune change in silences.
TEST(ToneGeneratorKernels, EveryLevelAnswersTheBaselineBits) {
  if (!simd_level_available(SimdLevel::Avx2)) GTEST_SKIP() << "no AVX2 here";
  ToneGenerator base(kToneGeneratorConfig, kSeed, 44100.0f);
  ToneGenerator wide(kToneGeneratorConfig, kSeed, 44100.0f);
  base.set_simd_level(SimdLevel::Sse2);
  wide.set_simd_level(SimdLevel::Avx2);
  for (int i = 0; i < 6000; ++i) {
    if (i == 2000 || i == 4000) {
      for (ToneGenerator* g : {&base, &wide}) g->set_edge(i == 2000 ? 3.0f : 0.0f);
    }
    if (i == 2500) {
      for (ToneGenerator* g : {&base, &wide}) g->set_duty(0.4f, 0.0f);  // in a silence
    }
    if (i == 2600) {
      for (ToneGenerator* g : {&base, &wide}) g->set_tuning(443.0f);
    }
    if (i == 3400) {
      for (ToneGenerator* g : {&base, &wide}) g->set_detune({4.0f, 0.0f, -7.0f});
    }
    const float vibrato = 0.01f * std::sin(0.01f * float(i));
    // Every third stretch of 300 samples nobody listens, and the filters rest.
    const bool heard = (i / 300) % 3 != 2;
    base.tick(vibrato);
    wide.tick(vibrato);
    if (!heard) continue;
    // Now and then only some of the tones.
    const std::size_t first = i % 5 == 0 ? std::size_t(1 + (i / 5) % 100) : 1;
    const std::size_t last = i % 5 == 0 ? std::min<std::size_t>(first + (i / 7) % 40, 108) : 108;
    const ToneValues& a = base.values(first, last);
    const ToneValues& b = wide.values(first, last);
    for (std::size_t t = first; t <= last; ++t) {
      ASSERT_EQ(std::bit_cast<std::uint32_t>(a[t]), std::bit_cast<std::uint32_t>(b[t])) << "sample " << i << ", tone " << t;
    }
  }
}

}  // namespace
}  // namespace fernhook::synthesis
