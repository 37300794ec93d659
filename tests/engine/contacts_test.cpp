// Key contacts, manuals and the engine's construction: wiring, the level's
// motion with and without click, and bad input.

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <random>
#include <vector>

#include "fernhook/effects/numeric.h"
#include "fernhook/simd.h"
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

// Four keys of two contacts: contact 0 of each key feeds a cell of its own on
// bus 0; contact 1 feeds one cell that all four keys share and one of its own
// on bus 1, and key 3's also the shared cell a second time.
ContactWiring shared_wiring(unsigned key, unsigned j) {
  ContactWiring w;
  if (j == 0) {
    w.taps[0] = {60 + static_cast<int>(key), 0};
    w.count = 1;
  } else {
    w.taps[0] = {72, 1};
    w.taps[1] = {84 + static_cast<int>(key), 1};
    w.count = 2;
    if (key == 3) {
      w.taps[2] = {72, 1};
      w.count = 3;
    }
  }
  return w;
}

// The weight of a cell as the sum over its members, in member order.
float member_sum(const Manual& m, std::size_t bus, std::size_t tone) {
  const fernhook::synthesis::BusbarCell cell = m.busbars().cell(bus, tone);
  float w = 0.0f;
  for (std::uint32_t n = cell.start; n < cell.start + cell.count; ++n) {
    const fernhook::synthesis::BusbarMember& member = m.busbars().members()[n];
    const KeyContact& k = m.contacts()[member.contact];
    w += k.level * k.contact_gain * member.gain;
  }
  return w;
}

// Cells of one contact and cells of several: every weight is the sum over its
// members to the bit, the live tones are the tones of the non-zero weights,
// and the bus values are the dot products, while keys are struck, bounce,
// settle and are released at different times.
TEST(Busbars, CellWeightsFollowEveryMember) {
  Manual m(ManualShape{4, 2, 2, 0x74657374, 0x1234567, &shared_wiring});
  ASSERT_EQ(m.busbars().cell(1, 72 - 23).count, 5u);
  ASSERT_EQ(m.busbars().cell(1, 84 - 23).count, 1u);
  fernhook::synthesis::ToneGenerator tones(fernhook::synthesis::kToneGeneratorConfig, 7, kRate);
  const ClickParams click{0.6f, 0.0005f, 0.004f};
  std::size_t live_samples = 0;
  for (int i = 0; i < 3000; ++i) {
    if (i % 150 == 0 && i < 1200) m.key_down(static_cast<unsigned>(i / 150) % 4, click, 0.3f + 0.1f * float(i % 4));
    if (i == 700 || i == 1400) m.key_up(1, click);
    if (i == 1500) m.key_up(3, click);
    m.step_contacts(kDt);
    tones.tick(0.0f);
    fernhook::synthesis::ToneMask live{0, 0};
    for (std::size_t b = 0; b < 2; ++b) {
      for (std::size_t t = 0; t < fernhook::synthesis::kToneCount; ++t) {
        ASSERT_EQ(m.busbars().weight(b, t), member_sum(m, b, t)) << "sample " << i << " bus " << b << " tone " << t;
        if (m.busbars().weight(b, t) != 0.0f) live[t / 64] |= std::uint64_t(1) << (t % 64);
      }
    }
    ASSERT_EQ(m.busbars().live_tone_mask(), live) << "sample " << i;
    std::array<float, 2> buses{};
    m.bus_values(tones, buses);
    const fernhook::synthesis::ToneValues& v = tones.values();
    for (std::size_t b = 0; b < 2; ++b) {
      double expected = 0.0;
      for (std::size_t t = 0; t < fernhook::synthesis::kToneCount; ++t) expected += double(m.busbars().weight(b, t)) * v[t];
      ASSERT_NEAR(buses[b], expected, 1e-5) << "sample " << i;
    }
    if ((live[0] | live[1]) != 0) ++live_samples;
  }
  EXPECT_GT(live_samples, 2000u);
  EXPECT_EQ(m.active_count(), 0u);
  EXPECT_EQ(m.busbars().weight(1, 72 - 23), 2.0f);  // keys 0 and 2 still held, key 3 gone
}

// A run's sums are the sums of its rows, to the bit, at every instruction
// set: on the real manuals' wiring, for chords spread over the compass, for
// every run length, with values in the rows the sums should not read.
TEST(Busbars, RunSumsAreTheSumsOfEachRow) {
  using fernhook::synthesis::kToneRunLength;
  OrganEngine engine(kRate);
  std::mt19937 random(0x72756e73);
  std::uniform_real_distribution<float> value(-1.0f, 1.0f);
  const ClickParams click{0.0f, 0.0005f, 0.004f};
  for (Manual* m : {&engine.continental().manual(), &engine.compact().upper(), &engine.compact().bass()}) {
    const unsigned keys = m == &engine.compact().bass() ? 12u : 61u;
    for (const std::vector<unsigned>& chord : {std::vector<unsigned>{0}, std::vector<unsigned>{5, 29, 33, 60},
                                              std::vector<unsigned>{2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 40}}) {
      m->silence();
      for (unsigned key : chord) m->key_down(key % keys, click, 0.7f);
      for (int i = 0; i < 2000; ++i) m->step_contacts(kDt);
      fernhook::synthesis::ToneRun run;
      for (auto& row : run.rows) {
        for (float& v : row) v = value(random);
      }
      const std::size_t buses = m->bus_count();
      bool heard = false;
      for (const fernhook::SimdLevel level : {fernhook::SimdLevel::Sse2, fernhook::SimdLevel::Avx2}) {
        if (!fernhook::simd_level_available(level)) continue;
        m->set_simd_level(level);
        for (std::size_t n = 1; n <= kToneRunLength; ++n) {
          std::vector<float> sums(buses * kToneRunLength);
          m->busbars().sum_run(run, n, sums.data());
          for (std::size_t k = 0; k < n; ++k) {
            std::vector<float> expected(buses);
            m->busbars().sum(run.rows[k], expected);
            for (std::size_t b = 0; b < buses; ++b) {
              ASSERT_EQ(std::bit_cast<std::uint32_t>(sums[b * kToneRunLength + k]), std::bit_cast<std::uint32_t>(expected[b]))
                  << "level " << int(level) << ", keys " << chord.size() << ", run " << n << ", row " << k << ", bus " << b;
              heard = heard || expected[b] != 0.0f;
            }
          }
        }
      }
      EXPECT_TRUE(heard) << "keys " << chord.size();
    }
  }
}

// Twelve keys of three contacts: contact 0 feeds a cell of its own; contact 1
// one of its own and one that every key shares; contact 2 three of its own
// and one that it shares with the other key of its pair.
ContactWiring mixed_wiring(unsigned key, unsigned j) {
  const int k = static_cast<int>(key);
  ContactWiring w;
  if (j == 0) {
    w.taps[0] = {36 + k, 0};
    w.count = 1;
  } else if (j == 1) {
    w.taps[0] = {48 + k, 1};
    w.taps[1] = {30, 1};
    w.count = 2;
  } else {
    w.taps[0] = {60 + k, 2};
    w.taps[1] = {72 + k, 2};
    w.taps[2] = {50 + k / 2, 3};
    w.taps[3] = {84 + k, 3};
    w.count = 4;
  }
  return w;
}

// The contact step of Part's sequential pass, written out plainly: contacts
// one after the other in active-list order with the step cache, every tap's
// cell summed over its members, a settled contact replaced by the last entry.
struct SequentialContacts {
  std::vector<KeyContact> contacts;
  std::vector<std::uint16_t> active;
  std::vector<float> weights;
  float cache_dt = 0.0f, cache_closing = 0.0f, cache_coef = 1.0f;

  explicit SequentialContacts(const Manual& m)
      : contacts(m.contacts()), weights(m.bus_count() * fernhook::synthesis::kToneCount, 0.0f) {}

  // Takes the timing of contacts the manual has just struck, keeping its own levels.
  void struck(const Manual& m, unsigned key) {
    for (unsigned j = 0; j < m.contacts_per_key(); ++j) {
      const std::size_t c = key * m.contacts_per_key() + j;
      KeyContact k = m.contacts()[c];
      k.level = contacts[c].level;
      k.listed = contacts[c].listed;
      contacts[c] = k;
      if (!k.listed) {
        contacts[c].listed = true;
        active.push_back(static_cast<std::uint16_t>(c));
      }
    }
  }

  static bool step_one(KeyContact& k, float dt, float coef) {
    k.elapsed += dt;
    if (!k.started) {
      if (k.make_delay > k.elapsed) return false;
      k.started = true;
    }
    const float t = k.elapsed - k.make_delay;
    const float target = k.down ? 1.0f : 0.0f;
    const float bounce = k.down ? 1.0f - k.bounce_depth : k.bounce_depth;
    float value = target;
    for (unsigned w = 0; w < k.bounce_count && w < 3; ++w) {
      if (k.bounce_start[w] <= t && t < k.bounce_end[w]) value = bounce;
    }
    k.level = k.level + coef * (value - k.level);
    if (t > 0.0016f && std::fabs(k.level - target) < 0.0001f) {
      k.level = target;
      return true;
    }
    return false;
  }

  void step(const Manual& m, float dt) {
    if (active.empty() || !(dt > 0.0f) || !std::isfinite(dt)) return;
    const fernhook::synthesis::Busbars& bars = m.busbars();
    for (std::size_t i = 0; i < active.size();) {
      KeyContact& k = contacts[active[i]];
      if (k.closing_time != cache_closing || dt != cache_dt) {
        cache_coef = -std::expm1(-dt / std::max(k.closing_time, 0.000045f));
        cache_closing = k.closing_time;
        cache_dt = dt;
      }
      const bool settled = step_one(k, dt, cache_coef);
      if (settled) k.listed = false;
      const ContactTaps& taps = m.taps()[active[i]];
      for (std::uint8_t n = 0; n < taps.count; ++n) {
        const fernhook::synthesis::BusbarCell cell = bars.cell(taps.taps[n].bus, taps.taps[n].tone);
        float w = 0.0f;
        for (std::uint32_t e = cell.start; e < cell.start + cell.count; ++e) {
          const KeyContact& member = contacts[bars.members()[e].contact];
          w += member.level * member.contact_gain * bars.members()[e].gain;
        }
        weights[fernhook::synthesis::Busbars::position(taps.taps[n].bus, taps.taps[n].tone)] = w;
      }
      if (settled) {
        active[i] = active.back();
        active.pop_back();
      } else {
        ++i;
      }
    }
  }
};

std::uint32_t bits_of(float x) { return std::bit_cast<std::uint32_t>(x); }

// Contacts stepped side by side move exactly as one after the other: presses
// and releases without click and at full click (two closing times in one
// sample), releases and presses again while contacts move, a time step that
// changes and one that is not finite; every contact, every weight, the live
// tones and the step cache agree to the bit, at every instruction set.
TEST(KeyContacts, SideBySideStepMatchesOneContactAfterAnother) {
  for (const fernhook::SimdLevel level : {fernhook::SimdLevel::Sse2, fernhook::SimdLevel::Avx2}) {
    if (!fernhook::simd_level_available(level)) continue;
    SCOPED_TRACE(level == fernhook::SimdLevel::Avx2 ? "avx2" : "sse2");
    Manual m(ManualShape{12, 3, 4, 0x6d697864, 0x2545f491, &mixed_wiring});
    m.set_simd_level(level);
    SequentialContacts ref(m);
    // (A strike draws from the random state; a press of a held key or a
    // release of a free one strikes nothing.)
    const auto press = [&](unsigned key, float click, float velocity) {
      const std::uint32_t state = m.random_state();
      m.key_down(key, ClickParams{click, 0.0005f, 0.004f}, velocity);
      if (m.random_state() != state) ref.struck(m, key);
    };
    const auto release = [&](unsigned key, float click) {
      const std::uint32_t state = m.random_state();
      m.key_up(key, ClickParams{click, 0.0005f, 0.004f});
      if (m.random_state() != state) ref.struck(m, key);
    };
    std::size_t most_listed = 0;
    for (int i = 0; i < 4000; ++i) {
      if (i == 0) for (unsigned k = 0; k < 6; ++k) press(k, 0.0f, 0.2f * float(k));
      if (i == 10) for (unsigned k = 6; k < 12; ++k) press(k, 1.0f, 1.0f - 0.15f * float(k - 6));
      if (i == 40) for (unsigned k : {0u, 2u, 4u, 7u}) release(k, 1.0f);
      if (i == 60) for (unsigned k : {0u, 7u}) press(k, 0.4f, 0.7f);
      if (i == 400) for (unsigned k = 6; k < 12; ++k) release(k, 0.0f);
      if (i == 420) press(9, 1.0f, 0.9f);
      if (i == 2000) for (unsigned k = 0; k < 12; ++k) release(k, 0.7f);
      const float dt = i >= 500 && i < 520 ? 2.0f * kDt : i == 700 ? std::nanf("") : kDt;
      m.step_contacts(dt);
      ref.step(m, dt);
      most_listed = std::max(most_listed, m.active_count());

      ASSERT_EQ(m.active_count(), ref.active.size()) << "sample " << i;
      for (std::size_t c = 0; c < ref.contacts.size(); ++c) {
        const KeyContact& a = m.contacts()[c];
        const KeyContact& b = ref.contacts[c];
        ASSERT_EQ(bits_of(a.level), bits_of(b.level)) << "sample " << i << " contact " << c;
        ASSERT_EQ(bits_of(a.elapsed), bits_of(b.elapsed)) << "sample " << i << " contact " << c;
        ASSERT_EQ(a.started, b.started) << "sample " << i << " contact " << c;
        ASSERT_EQ(a.listed, b.listed) << "sample " << i << " contact " << c;
      }
      fernhook::synthesis::ToneMask live{0, 0};
      for (std::size_t b = 0; b < m.bus_count(); ++b) {
        for (std::size_t t = 0; t < fernhook::synthesis::kToneCount; ++t) {
          const float w = ref.weights[fernhook::synthesis::Busbars::position(b, t)];
          ASSERT_EQ(bits_of(m.busbars().weight(b, t)), bits_of(w)) << "sample " << i << " bus " << b << " tone " << t;
          if (w != 0.0f) live[t / 64] |= std::uint64_t(1) << (t % 64);
        }
      }
      ASSERT_EQ(m.busbars().live_tone_mask(), live) << "sample " << i;
      ASSERT_EQ(bits_of(m.step_cache().closing), bits_of(ref.cache_closing)) << "sample " << i;
      ASSERT_EQ(bits_of(m.step_cache().coef), bits_of(ref.cache_coef)) << "sample " << i;
      ASSERT_EQ(bits_of(m.step_cache().dt), bits_of(ref.cache_dt)) << "sample " << i;
    }
    EXPECT_EQ(most_listed, 36u);
    EXPECT_EQ(m.active_count(), 0u);
  }
}

// Weights set by hand, a cell off the wiring among them: the bus values are
// the dot products over every live cell, a bus with none gives exactly 0, and
// the live tones shrink again as cells die.
TEST(Busbars, SumsFollowTheLiveCells) {
  using fernhook::synthesis::Busbars;
  std::vector<fernhook::synthesis::BusbarLink> links;
  for (std::uint8_t t = 30; t < 43; ++t) links.push_back({0, t, 1.0f, t});
  for (std::uint8_t t = 61; t < 73; ++t) links.push_back({2, t, 1.0f, t});
  Busbars bars(3, links);
  fernhook::synthesis::ToneValues tones{};
  std::mt19937 random(5);
  std::uniform_real_distribution<float> value(-1.0f, 1.0f);
  for (float& t : tones) t = value(random);
  const auto check = [&](const char* what) {
    SCOPED_TRACE(what);
    std::array<float, 4> out;
    out.fill(7.0f);
    bars.sum(tones, out);
    for (std::size_t b = 0; b < 3; ++b) {
      double expected = 0.0;
      bool live = false;
      for (std::size_t t = 0; t < fernhook::synthesis::kToneCount; ++t) {
        expected += double(bars.weight(b, t)) * tones[t];
        live |= bars.weight(b, t) != 0.0f;
      }
      if (!live) {
        EXPECT_EQ(out[b], 0.0f);
      } else {
        EXPECT_NEAR(out[b], expected, 1e-5);
      }
    }
    EXPECT_EQ(out[3], 0.0f);  // no such bus
  };
  check("at rest");
  EXPECT_GT(bars.live_tones().first, bars.live_tones().second);

  for (std::uint8_t t = 30; t < 43; ++t) bars.set_weight(Busbars::position(0, t), value(random));
  bars.set_weight(Busbars::position(2, 66), 0.5f);
  bars.set_weight(Busbars::position(1, 20), 0.25f);  // no member: off the wiring
  check("alive");
  EXPECT_EQ(bars.live_tones(), std::make_pair(std::size_t(20), std::size_t(66)));
  EXPECT_EQ(bars.live_tone_mask()[1], std::uint64_t(1) << 2);

  for (std::uint8_t t = 30; t < 42; ++t) bars.set_weight(Busbars::position(0, t), 0.0f);
  bars.set_weight(Busbars::position(1, 20), 0.0f);
  check("dying");
  EXPECT_EQ(bars.live_tones(), std::make_pair(std::size_t(42), std::size_t(66)));

  bars.clear();
  check("cleared");
  EXPECT_EQ(bars.live_tone_mask(), (fernhook::synthesis::ToneMask{0, 0}));
}

// Cells that come alive widen their bus's span at once, or leave it where
// the sum already looks; after each of them and after every death the sums,
// to the bit, and the live tones are those of busbars that take all the
// weights at once.
TEST(Busbars, SpansKeptByCrossingsMatchFreshOnes) {
  using fernhook::synthesis::Busbars;
  std::vector<fernhook::synthesis::BusbarLink> links;
  for (std::uint8_t t = 10; t < 41; ++t) links.push_back({0, t, 1.0f, t});
  for (std::uint8_t t = 50; t < 61; ++t) links.push_back({1, t, 1.0f, t});
  Busbars bars(2, links);
  fernhook::synthesis::ToneValues tones{};
  std::mt19937 random(11);
  std::uniform_real_distribution<float> value(-1.0f, 1.0f);
  for (float& t : tones) t = value(random);
  struct Change {
    std::size_t bus, tone;
    float weight;
  };
  // Bus 0 sums groups of four from tone 10 up to 38, then 38..40 one by one.
  const Change changes[] = {
      {0, 25, 0.5f},  {0, 23, 0.25f}, {0, 24, 0.75f}, {1, 55, 0.5f}, {0, 39, 1.0f}, {0, 38, 0.125f},
      {0, 30, 0.5f},  {1, 52, 0.5f},  {1, 56, 0.5f},  {0, 39, 0.0f}, {0, 39, 0.5f}, {0, 12, 0.5f},
      {0, 24, 0.0f},  {0, 24, 2.0f},  {1, 60, 0.5f},  {0, 40, 0.5f}, {0, 11, 0.5f}, {1, 50, 0.5f},
  };
  std::vector<Change> so_far;
  for (const Change& change : changes) {
    so_far.push_back(change);
    bars.set_weight(Busbars::position(change.bus, change.tone), change.weight);
    Busbars fresh(2, links);
    for (const Change& c : so_far) fresh.set_weight(Busbars::position(c.bus, c.tone), c.weight);
    SCOPED_TRACE(::testing::Message() << "bus " << change.bus << " tone " << change.tone);
    ASSERT_EQ(bars.live_tone_mask(), fresh.live_tone_mask());
    ASSERT_EQ(bars.live_tones(), fresh.live_tones());
    std::array<float, 2> kept, anew;
    bars.sum(tones, kept);
    fresh.sum(tones, anew);
    for (std::size_t b = 0; b < 2; ++b) ASSERT_EQ(bits_of(kept[b]), bits_of(anew[b])) << b;
  }
}

// The tones a manual's buses carry: a held key's seven on the Continental,
// none once nothing sounds.
TEST(Busbars, ManualsTellTheirLiveTones) {
  OrganEngine engine(kRate);
  Manual& m = engine.continental().manual();
  EXPECT_EQ(m.live_tone_mask(), (fernhook::synthesis::ToneMask{0, 0}));
  m.key_down(10, ClickParams{0.0f, 0.0005f, 0.004f}, 1.0f);
  run_contact(m, 40);
  std::uint64_t expected = 0;
  for (unsigned t : {11u, 23u, 35u, 42u, 47u, 51u, 59u}) expected |= std::uint64_t(1) << t;
  EXPECT_EQ(m.live_tone_mask(), (fernhook::synthesis::ToneMask{expected, 0}));
  engine.reset();
  EXPECT_EQ(m.live_tone_mask(), (fernhook::synthesis::ToneMask{0, 0}));
}

// Two manuals must agree to the bit: every contact's motion, every weight,
// the live tones, the random state and the step cache.
void expect_same_manuals(const Manual& a, const Manual& b, int sample) {
  ASSERT_EQ(a.active_count(), b.active_count()) << "sample " << sample;
  ASSERT_EQ(a.random_state(), b.random_state()) << "sample " << sample;
  ASSERT_EQ(a.keys_down(), b.keys_down()) << "sample " << sample;
  for (std::size_t c = 0; c < a.contacts().size(); ++c) {
    const KeyContact& x = a.contacts()[c];
    const KeyContact& y = b.contacts()[c];
    ASSERT_EQ(bits_of(x.level), bits_of(y.level)) << "sample " << sample << " contact " << c;
    ASSERT_EQ(x.listed, y.listed) << "sample " << sample << " contact " << c;
    ASSERT_EQ(x.started, y.started) << "sample " << sample << " contact " << c;
    if (x.listed) {
      ASSERT_EQ(bits_of(x.elapsed), bits_of(y.elapsed)) << "sample " << sample << " contact " << c;
    }
  }
  for (std::size_t bus = 0; bus < a.bus_count(); ++bus) {
    for (std::size_t t = 0; t < fernhook::synthesis::kToneCount; ++t) {
      ASSERT_EQ(bits_of(a.busbars().weight(bus, t)), bits_of(b.busbars().weight(bus, t)))
          << "sample " << sample << " bus " << bus << " tone " << t;
    }
  }
  ASSERT_EQ(a.live_tone_mask(), b.live_tone_mask()) << "sample " << sample;
  ASSERT_EQ(bits_of(a.step_cache().coef), bits_of(b.step_cache().coef)) << "sample " << sample;
}

// The releases of the model a model change leaves only draw: the silence at
// the switch leaves both the contacts and the random states as the plain
// releases followed by that silence would. Without the silence (a change
// undone before any sample) they move exactly as the plain releases, also
// when a key is struck before the next step.
TEST(KeyContacts, UnheardReleasesDrawAsThePlainOnes) {
  const ClickParams click{0.4f, 0.0005f, 0.004f};
  struct Case {
    const char* what;
    bool silenced;
    bool strike_first;
  };
  for (const Case c : {Case{"silenced", true, false}, Case{"stepped on", false, false},
                       Case{"struck first", false, true}}) {
    SCOPED_TRACE(c.what);
    OrganEngine plain_engine(kRate), fast_engine(kRate);
    Manual& plain = plain_engine.continental().manual();
    Manual& fast = fast_engine.continental().manual();
    // Keys held and settled, keys still moving, a key released and moving.
    for (Manual* m : {&plain, &fast}) {
      for (unsigned k : {3u, 12u, 30u, 47u, 60u}) m->key_down(k, click, 0.9f);
      for (int i = 0; i < 2000; ++i) m->step_contacts(kDt);
      m->key_down(20, click, 0.4f);
      m->key_down(21, click, 1.0f);
      m->key_up(47, click);
      for (int i = 0; i < 30; ++i) m->step_contacts(kDt);
    }
    plain.all_keys_off(click);
    fast.all_keys_off_unheard(click);
    EXPECT_EQ(fast.random_state(), plain.random_state());
    EXPECT_EQ(fast.keys_down(), 0u);
    if (c.silenced) {
      plain.silence();
      fast.silence();
      expect_same_manuals(plain, fast, 0);
      EXPECT_FALSE(fast.sounding());
      continue;
    }
    if (c.strike_first) {
      plain.key_down(5, click, 0.7f);
      fast.key_down(5, click, 0.7f);
    }
    for (int i = 0; i < 2000; ++i) {
      plain.step_contacts(kDt);
      fast.step_contacts(kDt);
      expect_same_manuals(plain, fast, i);
    }
  }
}

// A model change on the engine: the Continental's held keys are let go as
// it leaves, the first sample on the Compact silences it, and its random
// state is what plain releases would have left; the Compact plays on.
TEST(KeyContacts, ModelChangeSilencesTheLeavingModel) {
  const ClickParams click{0.4f, 0.0005f, 0.004f};
  OrganEngine engine(kRate);
  OrganEngine reference(kRate);
  EngineSettings continental;
  EngineSettings compact;
  compact.organ.model = CompactSettings{};
  for (OrganEngine* e : {&engine, &reference}) {
    for (unsigned k = 0; k < 10; ++k) e->key_down(false, false, 6 * k, click, 0.8f);
    for (int i = 0; i < 480; ++i) e->render_voice(continental, 1.0f);
  }
  engine.release_for_model_change(true, click);
  reference.continental().all_keys_off(click);
  reference.compact().all_keys_off(click);
  for (OrganEngine* e : {&engine, &reference}) {
    for (unsigned k = 0; k < 10; ++k) e->key_down(true, false, 4 * k, click, 0.8f);
  }
  for (int i = 0; i < 2000; ++i) {
    ASSERT_EQ(bits_of(engine.render_voice(compact, 1.0f)), bits_of(reference.render_voice(compact, 1.0f))) << i;
    if (i == 0) expect_same_manuals(engine.continental().manual(), reference.continental().manual(), i);
  }
  expect_same_manuals(engine.compact().upper(), reference.compact().upper(), 2000);
  EXPECT_FALSE(engine.continental().manual().sounding());
  for (const KeyContact& k : engine.continental().manual().contacts()) {
    EXPECT_EQ(k.level, 0.0f);
    EXPECT_TRUE(k.started);
  }
}

}  // namespace
}  // namespace tolvanel::engine
