// Key contacts, manuals and the engine's construction: wiring, the level's
// motion with and without click, and bad input.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "fernhook/effects/numeric.h"
#include "src/engine/organ_engine.h"

namespace tolvanel::engine {
namespace {

constexpr float kRate = 48000.0f;
constexpr float kDt = 1.0f / kRate;

struct Counts {
  std::size_t contacts = 0, taps = 0;
};
Counts count(const Manual& m) {
  Counts c;
  c.contacts = m.contacts().size();
  for (const ContactTaps& t : m.taps()) c.taps += t.count;
  return c;
}

// Non-empty cells of one bus, as the range of tone indices they cover.
std::vector<std::size_t> cells_of(const Manual& m, std::size_t bus) {
  std::vector<std::size_t> tones;
  for (std::size_t t = 0; t < fernhook::synthesis::kToneCount; ++t) {
    if (m.busbars().cell(bus, t).count != 0) tones.push_back(t);
  }
  return tones;
}

TEST(OrganConstruction, ManualsAreWiredAsBuilt) {
  const OrganEngine engine(kRate);
  const Manual& cont = engine.continental().manual();
  const Manual& upper = engine.compact().upper();
  const Manual& bass = engine.compact().bass();
  EXPECT_EQ(count(cont).contacts, 244u);
  EXPECT_EQ(count(cont).taps, 426u);
  EXPECT_EQ(count(upper).contacts, 147u);
  EXPECT_EQ(count(upper).taps, 147u);
  EXPECT_EQ(count(bass).contacts, 12u);
  EXPECT_EQ(count(bass).taps, 12u);
  EXPECT_EQ(cont.taps()[4 * 60 + 3].count, 3u);  // the top key's IV lacks its last rank

  struct BusCase {
    const Manual* manual;
    std::size_t bus, cells, first, last;
  };
  for (const BusCase c : {BusCase{&cont, 0, 61, 1, 61}, BusCase{&cont, 6, 60, 49, 108},
                          BusCase{&upper, 3, 13, 49, 61}, BusCase{&upper, 0, 12, 13, 24},
                          BusCase{&upper, 11, 13, 73, 85}, BusCase{&bass, 0, 12, 13, 24}}) {
    SCOPED_TRACE(c.bus);
    const auto tones = cells_of(*c.manual, c.bus);
    ASSERT_EQ(tones.size(), c.cells);
    EXPECT_EQ(tones.front(), c.first);
    EXPECT_EQ(tones.back(), c.last);
  }
  for (const Manual* m : {&cont, &upper, &bass}) {
    for (std::size_t b = 0; b < m->bus_count(); ++b) {
      for (std::size_t t : {109u, 110u, 111u}) EXPECT_EQ(m->busbars().cell(b, t).count, 0u);
    }
  }
}

// Rates below 8000 Hz or not finite run the engine at 8000 Hz, absurdly high
// ones at 768 kHz, as the effects do; it still plays.
TEST(OrganConstruction, BadRatesRunAtTheEffectsRate) {
  for (float rate : {0.0f, -44100.0f, 1000.0f, std::nanf(""), INFINITY, -INFINITY, 3.0e38f}) {
    SCOPED_TRACE(rate);
    OrganEngine engine(rate);
    const float expected = rate > 1e6f && std::isfinite(rate) ? 768000.0f : 8000.0f;
    EXPECT_EQ(engine.sample_rate(), expected);
    EXPECT_EQ(engine.continental().sample_rate(), expected);
    EXPECT_EQ(engine.compact().contact_time_step(), 1.0f / expected);
    EXPECT_EQ(engine.tone_generator().sample_rate(), double(expected));
    EXPECT_EQ(fernhook::effects::running_rate(rate), expected);  // the effects' rate
    EXPECT_EQ(engine.active_model(), OrganEngine::kNoModel);
    EXPECT_EQ(engine.swell_gain(), 1.0f);
    engine.key_down(false, false, 30, ClickParams{}, 1.0f);
    EngineSettings s;
    double energy = 0.0;
    for (int i = 0; i < 4000; ++i) {
      const float v = engine.render_voice(s, 1.0f);
      ASSERT_TRUE(std::isfinite(v));
      energy += static_cast<double>(v) * v;
    }
    EXPECT_GT(energy, 0.0);
  }
}

// Steps one contact until it settles; answers the samples taken and the levels.
std::vector<float> run_contact(Manual& m, std::size_t c, int max_samples = 48000) {
  std::vector<float> levels;
  for (int i = 0; i < max_samples && m.active_count() != 0; ++i) {
    m.step_contacts(kDt);
    levels.push_back(m.contacts()[c].level);
  }
  return levels;
}

// Without click the level rises as 1 - e^(-t / 3 ms) from the make and lands on
// exactly 1 about 27.6 ms later, leaving the active list.
TEST(KeyContacts, PressWithoutClickClosesWithThreeMilliseconds) {
  OrganEngine engine(kRate);
  Manual& m = engine.continental().manual();
  m.key_down(10, ClickParams{0.0f, 0.0005f, 0.004f}, 1.0f);
  const KeyContact& k = m.contacts()[41];
  EXPECT_EQ(k.bounce_count, 0u);
  EXPECT_FLOAT_EQ(k.closing_time, 0.003f);
  const float make = k.make_delay;
  EXPECT_LE(make, 0.00055f);
  const auto levels = run_contact(m, 41);
  const std::size_t make_sample = static_cast<std::size_t>(std::ceil(make * kRate));
  const std::size_t probe = make_sample + 144;  // 3 ms after the make
  EXPECT_NEAR(levels[probe], 1.0f - std::exp(-(static_cast<float>(probe + 1) * kDt - make) / 0.003f), 0.01f);
  EXPECT_EQ(levels.back(), 1.0f);
  EXPECT_NEAR(static_cast<double>(levels.size()) / kRate - make, 0.0276, 0.0006);
  EXPECT_FALSE(m.contacts()[41].listed);
}

// At full click the contact closes in 0.045 ms, bounces back toward 1 - depth
// (depth 0.5..1) within 1.5 ms of the make and settles just after 1.6 ms.
TEST(KeyContacts, FullClickBouncesAndSettlesFast) {
  OrganEngine engine(kRate);
  Manual& m = engine.continental().manual();
  const ClickParams click{1.0f, 0.0005f, 0.004f};
  for (unsigned key = 0; key < 20; ++key) m.key_down(key, click, 1.0f);
  for (const KeyContact& k : m.contacts()) {
    if (!k.listed) continue;
    EXPECT_GE(k.bounce_depth, 0.5f);
    EXPECT_LE(k.bounce_depth, 1.0f);
    EXPECT_LE(k.bounce_count, 3u);
    for (std::uint8_t w = 0; w < k.bounce_count; ++w) {
      EXPECT_LE(k.bounce_start[w], 0.0011f);
      EXPECT_LE(k.bounce_end[w], k.bounce_start[w] + 0.0004f + 1e-7f);
    }
  }
  int samples = 0;
  while (m.active_count() != 0 && samples < 48000) {
    m.step_contacts(kDt);
    ++samples;
  }
  EXPECT_LT(samples, static_cast<int>(0.0025 * kRate));
  EXPECT_GT(samples, static_cast<int>(0.0016 * kRate));
  for (unsigned key = 0; key < 20; ++key) m.key_up(key, click);
  for (const KeyContact& k : m.contacts()) {
    if (k.listed) {
      EXPECT_GE(k.bounce_depth, 0.25f);
      EXPECT_LE(k.bounce_depth, 0.5f);
    }
  }
}

// A release during the travel of a press restarts the timing from the current
// level: the level never jumps.
TEST(KeyContacts, ReleaseDuringTravelContinuesFromTheLevel) {
  OrganEngine engine(kRate);
  Manual& m = engine.continental().manual();
  const ClickParams click{0.0f, 0.0005f, 0.004f};
  m.key_down(5, click, 0.0f);
  float last = 0.0f, biggest_step = 0.0f;
  for (int i = 0; i < 400; ++i) {
    if (i == 200) m.key_up(5, click);
    m.step_contacts(kDt);
    const float level = m.contacts()[21].level;
    biggest_step = std::max(biggest_step, std::fabs(level - last));
    last = level;
  }
  EXPECT_LT(biggest_step, 0.01f);
  run_contact(m, 21);
  EXPECT_EQ(m.contacts()[21].level, 0.0f);
}

// Pressing a held key strikes nothing; releasing a free key strikes nothing; the
// keys-down count never goes below 0.
TEST(KeyContacts, WholeKeysAreStruckOnce) {
  OrganEngine engine(kRate);
  Manual& m = engine.compact().upper();
  const ClickParams click{0.5f, 0.0005f, 0.004f};
  m.key_down(3, click, 1.0f);
  const std::uint32_t state = m.random_state();
  m.key_down(3, click, 1.0f);
  EXPECT_EQ(m.random_state(), state);
  EXPECT_EQ(m.keys_down(), 1u);
  m.key_up(4, click);
  EXPECT_EQ(m.random_state(), state);
  m.key_up(3, click);
  m.key_up(3, click);
  EXPECT_EQ(m.keys_down(), 0u);
  engine.key_down(true, false, 49, click, 1.0f);  // beyond the upper manual
  engine.key_down(true, true, 12, click, 1.0f);   // beyond the bass
  engine.key_down(false, false, 61, click, 1.0f);
  EXPECT_EQ(m.keys_down() + engine.compact().bass().keys_down() +
                engine.continental().manual().keys_down(),
            0u);
}

// A click amount or velocity that is not a number can neither leave a contact NaN
// nor keep it moving for ever.
TEST(KeyContacts, NonFiniteClickOrVelocityStillSettles) {
  const float nan = std::nanf("");
  struct Case {
    float click, velocity;
  };
  for (const Case c : {Case{nan, 1.0f}, Case{0.4f, nan}, Case{nan, nan}, Case{INFINITY, -INFINITY},
                       Case{-INFINITY, INFINITY}}) {
    SCOPED_TRACE(testing::Message() << c.click << " " << c.velocity);
    OrganEngine engine(kRate);
    const ClickParams click{c.click, 0.0005f, 0.004f};
    engine.key_down(false, false, 30, click, c.velocity);
    EngineSettings s;
    for (int i = 0; i < 4800; ++i) ASSERT_TRUE(std::isfinite(engine.render_voice(s, 1.0f)));
    const Manual& m = engine.continental().manual();
    EXPECT_EQ(m.active_count(), 0u);
    for (unsigned j = 0; j < 4; ++j) EXPECT_EQ(m.contacts()[4 * 30 + j].level, 1.0f);
    engine.key_up(false, false, 30, click);
    for (int i = 0; i < 4800; ++i) engine.render_voice(s, 1.0f);
    EXPECT_EQ(m.active_count(), 0u);
    EXPECT_EQ(m.contacts()[4 * 30].level, 0.0f);
  }
}

// Reset silences both models at once; the buses stay 0 until the next press.
TEST(KeyContacts, ResetSilencesEverything) {
  OrganEngine engine(kRate);
  const ClickParams click{0.4f, 0.0005f, 0.004f};
  for (unsigned k = 0; k < 10; ++k) engine.key_down(false, false, k * 6, click, 1.0f);
  EngineSettings s;
  for (int i = 0; i < 480; ++i) engine.render_voice(s, 1.0f);
  engine.reset();
  EXPECT_EQ(engine.continental().manual().keys_down(), 0u);
  EXPECT_FALSE(engine.continental().manual().sounding());
  for (int i = 0; i < 480; ++i) EXPECT_EQ(engine.render_voice(s, 1.0f), 0.0f);
}

}  // namespace
}  // namespace tolvanel::engine
