// The organ judged by its rendered audio: pitch, pulse shape, mixing, envelopes,
// swell, sag, low cut, bass and model switching.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "engine/organ_rig.h"
#include "support/tone_analysis.h"

namespace tolvanel::engine::test {
namespace {

using tolvanel::test::note_hz;
using tolvanel::test::rms;
using tolvanel::test::to_db;
using tolvanel::test::tone_amplitude;

std::span<const float> tail(const std::vector<float>& x, double from_s) {
  const auto from = static_cast<std::size_t>(from_s * kRate);
  return std::span<const float>(x).subspan(std::min(from, x.size()));
}

double amplitude_at(std::span<const float> x, double hz) { return tone_amplitude(x, kRate, hz); }

struct PitchCase {
  std::string name;
  EngineSettings settings;
  unsigned key;
  bool bass;
  std::vector<double> notes;  // MIDI notes that must sound
};

EngineSettings compact_booster(bool b16, bool b8, bool b4) {
  EngineSettings s = bare_compact();
  auto& c = compact_of(s);
  c.mtb_on = true;
  c.booster_16 = b16;
  c.booster_8 = b8;
  c.booster_4 = b4;
  return s;
}

std::vector<PitchCase> pitch_cases() {
  std::vector<PitchCase> cases;
  for (unsigned k : {0u, 29u, 60u}) {
    const auto n = static_cast<double>(k);
    const std::string key = " key " + std::to_string(k);
    cases.push_back({"Continental 16'" + key, plain_continental({8, 0, 0, 0}), k, false, {n + 24}});
    cases.push_back({"Continental 8'" + key, plain_continental({0, 8, 0, 0}), k, false, {n + 36}});
    cases.push_back({"Continental 4'" + key, plain_continental({0, 0, 8, 0}), k, false, {n + 48}});
    std::vector<double> iv{n + 55, n + 60, n + 64};
    if (k + 72 <= 131) iv.push_back(n + 72);  // the top key's last rank has no tone
    cases.push_back({"Continental IV" + key, plain_continental({0, 0, 0, 8}), k, false, iv});
  }
  for (unsigned u : {0u, 20u, 48u}) {
    const auto n = static_cast<double>(u);
    const std::string key = " key " + std::to_string(u);
    cases.push_back({"Compact 16'" + key, compact_booster(true, false, false), u, false, {n + 36}});
    cases.push_back({"Compact 8'" + key, compact_booster(false, true, false), u, false, {n + 48}});
    cases.push_back({"Compact 4'" + key, compact_booster(false, false, true), u, false, {n + 60}});
    EngineSettings bass16 = bare_compact();
    compact_of(bass16).tabs[0] = true;
    cases.push_back({"Compact tab Bass 16'" + key, bass16, u, false, {n + 36}});
  }
  for (unsigned b : {0u, 11u}) {
    cases.push_back({"Compact bass key " + std::to_string(b), bare_compact(), b, true,
                     {36.0 + static_cast<double>(b)}});
  }
  return cases;
}

// Every footage, rank and manual sounds at its equal-tempered pitch: a strong
// line at each expected note, nothing a semitone either side, and nothing an
// octave below the lowest.
TEST(OrganPitch, EveryFootageSoundsItsEqualTemperedNote) {
  for (const PitchCase& c : pitch_cases()) {
    SCOPED_TRACE(c.name);
    OrganRig rig(c.settings);
    rig.press(c.key, 1.0f, c.bass);
    const auto x = rig.render(2.1);
    const auto w = tail(x, 0.1);
    const double level = rms(w);
    ASSERT_GT(level, 1e-5);
    const double lowest = *std::min_element(c.notes.begin(), c.notes.end());
    for (double note : c.notes) {
      const double a = amplitude_at(w, note_hz(note));
      EXPECT_GT(a, 0.25 * level) << "note " << note;
      for (double side : {-1.0, 1.0}) {
        EXPECT_LT(amplitude_at(w, note_hz(note + side)), 0.1 * a) << "note " << note << side;
      }
    }
    EXPECT_LT(amplitude_at(w, note_hz(lowest - 12)), 0.02 * amplitude_at(w, note_hz(lowest)));
  }
}

// The second harmonic of a pulse of duty d stands |sin(2 pi d) / 2| / |sin(pi d)|
// below the fundamental: -30.06 dB at the Continental's 0.49, none for a square,
// -4.62 dB at the Compact's 0.7.
TEST(OrganPitch, PulseWidthSetsTheEvenHarmonics) {
  struct Case {
    float width;
    double expected_db;
  };
  for (const Case c : {Case{0.49f, -30.06}, Case{0.7f, -4.62}, Case{0.5f, -200.0}}) {
    SCOPED_TRACE(c.width);
    EngineSettings s = plain_continental({0, 8, 0, 0});
    s.tone.pulse_width = c.width;
    OrganRig rig(s);
    rig.press(33);  // A4
    const auto x = rig.render(1.1);
    const auto w = tail(x, 0.1);
    const double ratio_db = to_db(amplitude_at(w, 880.0) / amplitude_at(w, 440.0));
    if (c.expected_db < -100.0) {
      EXPECT_LT(ratio_db, -60.0);
    } else {
      EXPECT_NEAR(ratio_db, c.expected_db, 0.3);
    }
  }
}

// Key 0's 4' and key 24's 16' read the same tone: together they add in phase,
// doubling its amplitude rather than adding power.
TEST(OrganMix, SharedTonesAddCoherently) {
  const EngineSettings s = plain_continental({8, 0, 8, 0});
  const double shared = note_hz(48);

  OrganRig one(s);
  one.press(24);
  const auto x1 = one.render(1.1);

  OrganRig both(s);
  both.press(24);
  both.press(0);
  const auto x2 = both.render(1.1);

  const double ratio = amplitude_at(tail(x2, 0.1), shared) / amplitude_at(tail(x1, 0.1), shared);
  EXPECT_NEAR(ratio, 2.0, 0.08);
}

// Envelope of a rendered signal: RMS over a centred 1 ms window.
std::vector<double> envelope(const std::vector<float>& x) {
  const std::size_t half = static_cast<std::size_t>(0.0005 * kRate);
  std::vector<double> env(x.size(), 0.0);
  for (std::size_t i = half; i + half < x.size(); ++i) {
    env[i] = rms(std::span<const float>(x).subspan(i - half, 2 * half));
  }
  return env;
}

double time_to_reach(const std::vector<double>& env, double level) {
  for (std::size_t i = 0; i < env.size(); ++i) {
    if (env[i] >= level) return static_cast<double>(i) / kRate;
  }
  return 1e9;
}

// Without click the contact closes with a 3 ms time constant (90 % after about
// 7 ms); at full click it snaps shut within the bounce time.
TEST(OrganEnvelope, AttackFollowsKeyClick) {
  struct Case {
    float click;
    double min_s, max_s;
  };
  for (const Case c : {Case{0.0f, 0.0055, 0.009}, Case{1.0f, 0.0, 0.0025}}) {
    SCOPED_TRACE(c.click);
    OrganRig rig(plain_continental({0, 8, 0, 0}));
    rig.click.amount = c.click;
    rig.run(0.1);  // the voicing's gains glide in from construction first
    rig.press(48);
    const auto x = rig.render(0.3);
    const double steady = rms(tail(x, 0.15));
    const double t90 = time_to_reach(envelope(x), 0.9 * steady);
    EXPECT_GE(t90, c.min_s);
    EXPECT_LE(t90, c.max_s);
  }
}

// A released contact settles at exactly 0 within its travel plus the settling
// time (about 28 ms without click, about 3 ms at full click); the plain reed path
// then gives exact silence. It is not cut off at once either.
TEST(OrganEnvelope, ReleaseEndsWithinItsBound) {
  struct Case {
    float click;
    double silent_after_s;
  };
  for (const Case c : {Case{0.0f, 0.030}, Case{1.0f, 0.0035}}) {
    SCOPED_TRACE(c.click);
    OrganRig rig(plain_continental({0, 8, 0, 0}));
    rig.click.amount = c.click;
    rig.press(48);
    rig.run(0.1);
    rig.release(48);
    const auto x = rig.render(0.06);
    const auto early = std::span<const float>(x).first(static_cast<std::size_t>(0.001 * kRate));
    EXPECT_GT(rms(early), 0.0);
    const auto late = tail(x, c.silent_after_s);
    EXPECT_EQ(*std::max_element(late.begin(), late.end()), 0.0f);
    EXPECT_EQ(*std::min_element(late.begin(), late.end()), 0.0f);
    EXPECT_EQ(rig.engine.continental().manual().active_count(), 0u);
  }
}

// Velocity only changes how fast the key travels, never how loud it sounds.
TEST(OrganEnvelope, VelocityDoesNotChangeLevel) {
  std::vector<double> levels;
  for (float velocity : {0.05f, 0.5f, 1.0f}) {
    OrganRig rig(plain_continental({8, 8, 8, 8}));
    rig.press(30, velocity);
    levels.push_back(rms(tail(rig.render(0.4), 0.2)));
  }
  for (double l : levels) EXPECT_NEAR(to_db(l / levels.back()), 0.0, 0.01);
}

// The swell pedal spans 40 dB: controller 11 at 0 leaves the organ at -40 dB,
// not silent; at 0.5 it sits at -20 dB.
TEST(OrganSwell, ExpressionFollowsTheFortyDecibelLaw) {
  OrganRig reference(plain_continental({0, 8, 0, 0}));
  reference.press(40);
  const double full = rms(tail(reference.render(0.3), 0.1));
  struct Case {
    float expression;
    double expected_db;
  };
  for (const Case c : {Case{0.0f, -40.0}, Case{0.5f, -20.0}, Case{0.75f, -10.0}}) {
    SCOPED_TRACE(c.expression);
    OrganRig rig(plain_continental({0, 8, 0, 0}));
    rig.expression = c.expression;
    rig.press(40);
    EXPECT_NEAR(to_db(rms(tail(rig.render(0.3), 0.1)) / full), c.expected_db, 0.02);
  }
  // A non-finite expression value leaves the organ at full level.
  OrganRig nan_rig(plain_continental({0, 8, 0, 0}));
  nan_rig.expression = std::nanf("");
  nan_rig.press(40);
  EXPECT_NEAR(to_db(rms(tail(nan_rig.render(0.3), 0.1)) / full), 0.0, 0.02);
}

// Key-count sag at the voicing's amount 0.4: two keys -0.464 dB, ten -2.0 dB. The
// Compact's manual bass is neither counted nor lowered.
TEST(OrganSag, MoreKeysSagTheUpperVoices) {
  struct Case {
    std::string name;
    EngineSettings settings;
    unsigned probe;      // the key whose fundamental is measured
    bool probe_bass;
    double probe_note;
    unsigned extra_keys;  // further upper keys held above the probe
    unsigned first_extra;
    double expected_db;
  };
  EngineSettings cont = plain_continental({0, 8, 0, 0});
  continental_of(cont).key_count_amount = 0.4f;
  EngineSettings comp = compact_booster(false, true, false);
  compact_of(comp).key_count_amount = 0.4f;
  const std::vector<Case> cases = {
      {"Continental 2 keys", cont, 33, false, 69, 1, 34, -0.4639},
      {"Continental 10 keys", cont, 33, false, 69, 9, 34, -1.9999},
      {"Compact 10 keys", comp, 21, false, 69, 9, 22, -1.9999},
      {"Compact bass under 10 keys", comp, 0, true, 36, 10, 22, 0.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OrganRig alone(c.settings);
    alone.press(c.probe, 1.0f, c.probe_bass);
    const double a1 = amplitude_at(tail(alone.render(1.1), 0.1), note_hz(c.probe_note));

    OrganRig crowd(c.settings);
    crowd.press(c.probe, 1.0f, c.probe_bass);
    for (unsigned k = 0; k < c.extra_keys; ++k) crowd.press(c.first_extra + k);
    const double a2 = amplitude_at(tail(crowd.render(1.1), 0.1), note_hz(c.probe_note));
    EXPECT_NEAR(to_db(a2 / a1), c.expected_db, 0.03);
  }
}

// The low cut is a second-order Butterworth high-pass: -3 dB at its corner,
// -12.3 dB an octave below; below 20 Hz it is off, above 1000 Hz it acts as 1000.
TEST(OrganLowCut, CornerAndLimits) {
  const double probe = note_hz(57);  // 220 Hz, key 21 at 8'
  OrganRig open(plain_continental({0, 8, 0, 0}));
  open.press(21);
  const double reference = amplitude_at(tail(open.render(1.1), 0.1), probe);
  struct Case {
    float low_cut;
    double expected_db;
  };
  const auto butterworth_db = [&](double fc) {
    const double r = probe / fc;
    return to_db(r * r / std::sqrt(1.0 + r * r * r * r));
  };
  for (const Case c : {Case{220.0f, butterworth_db(220.0)}, Case{440.0f, butterworth_db(440.0)},
                       Case{19.9f, 0.0}, Case{2000.0f, butterworth_db(1000.0)}}) {
    SCOPED_TRACE(c.low_cut);
    EngineSettings s = plain_continental({0, 8, 0, 0});
    continental_of(s).low_cut_hz = c.low_cut;
    OrganRig rig(s);
    rig.press(21);
    const double a = amplitude_at(tail(rig.render(1.1), 0.1), probe);
    EXPECT_NEAR(to_db(a / reference), c.expected_db, 0.05);
  }
}

// The manual bass has 12 keys (C2..B2) and the Bass Level choices p, mf and f at
// 5.0, 8.2 and 13.3 dB; it sounds without any tab.
TEST(OrganBass, LevelsAndRange) {
  const auto bass_level = [](std::uint8_t choice, bool tabs) {
    EngineSettings s = bare_compact();
    auto& c = compact_of(s);
    c.bass_choice = choice;
    if (tabs) c.tabs = {true, true, true, true, true, true, true};
    OrganRig rig(s);
    rig.press(0, 1.0f, true);
    return amplitude_at(tail(rig.render(1.1), 0.1), note_hz(36));
  };
  const double p = bass_level(0, false);
  ASSERT_GT(p, 0.0);
  EXPECT_NEAR(to_db(bass_level(1, false) / p), 3.2, 0.01);
  EXPECT_NEAR(to_db(bass_level(2, false) / p), 8.3, 0.01);
  EXPECT_NEAR(to_db(bass_level(2, true) / bass_level(2, false)), 0.0, 0.01);
  EXPECT_NEAR(bass_level(7, false), p, 1e-9);  // an unknown choice plays p

  OrganRig rig(bare_compact());
  rig.press(12, 1.0f, true);  // beyond the bass manual
  EXPECT_EQ(rig.engine.compact().bass().keys_down(), 0u);
}

// A model switch silences the model that stops sounding at once; coming back,
// it starts silent with its sag level at rest.
TEST(OrganModel, SwitchSilencesTheOldModel) {
  OrganRig rig(plain_continental({8, 8, 8, 8}));
  for (unsigned k = 0; k < 12; ++k) rig.press(k * 5);
  rig.run(0.2);
  ASSERT_GT(rms(rig.render(0.05)), 1e-3);

  const EngineSettings continental = rig.settings;
  rig.settings = bare_compact();
  const auto after = rig.render(0.05);
  EXPECT_EQ(rms(after), 0.0);
  EXPECT_EQ(rig.engine.continental().manual().keys_down(), 0u);
  EXPECT_EQ(rig.engine.continental().manual().active_count(), 0u);

  rig.settings = continental;
  EXPECT_EQ(rms(rig.render(0.05)), 0.0);
  EXPECT_EQ(rig.engine.continental().key_count_gain(), 1.0f);
  rig.press(30);
  EXPECT_GT(rms(tail(rig.render(0.1), 0.05)), 1e-3);
}

// Two fresh engines fed the same events at the same samples give the same output,
// bounces and all.
TEST(OrganEngineDeterminism, SameEventsSameSamples) {
  for (bool compact : {false, true}) {
    SCOPED_TRACE(compact);
    EngineSettings s = compact ? compact_booster(true, true, true) : plain_continental({8, 8, 8, 8});
    if (compact) compact_of(s).tabs = {true, true, true, true, true, true, true};
    OrganRig a(s), b(s);
    std::vector<float> xa, xb;
    for (OrganRig* r : {&a, &b}) {
      r->click.amount = 0.8f;
      std::vector<float>& out = r == &a ? xa : xb;
      for (unsigned k = 0; k < 6; ++k) {
        r->press(k * 7, 0.3f + 0.1f * static_cast<float>(k));
        const auto part = r->render(0.01);
        out.insert(out.end(), part.begin(), part.end());
      }
      r->release(14);
      const auto part = r->render(0.05);
      out.insert(out.end(), part.begin(), part.end());
    }
    ASSERT_EQ(xa.size(), xb.size());
    EXPECT_TRUE(std::equal(xa.begin(), xa.end(), xb.begin()));
    EXPECT_GT(rms(xa), 1e-4);
  }
}

}  // namespace
}  // namespace tolvanel::engine::test
