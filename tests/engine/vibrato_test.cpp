// The vibrato of both models, measured on the rendered audio through the
// parameter block, and how the settings follow the "Model" choice.

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <string>
#include <vector>

#include "engine/organ_rig.h"
#include "src/params/tolvanel_params.h"
#include "support/tone_analysis.h"

namespace tolvanel::engine::test {
namespace {

struct Vibrato {
  double rate_hz;
  double depth_cents;
};

// Demodulates the fundamental at f0, unwraps its phase, removes the carrier's
// linear drift and finds the sinusoid that best explains what is left: its rate
// and, from the phase swing A at rate r, the frequency swing A r.
Vibrato measure_vibrato(const std::vector<float>& x, double rate, double f0) {
  const std::size_t box = static_cast<std::size_t>(0.005 * rate);
  std::vector<std::complex<double>> z(x.size());
  for (std::size_t n = 0; n < x.size(); ++n) {
    const double w = -2.0 * std::numbers::pi * f0 * static_cast<double>(n) / rate;
    z[n] = static_cast<double>(x[n]) * std::complex<double>(std::cos(w), std::sin(w));
  }
  for (int pass = 0; pass < 2; ++pass) {  // two running means reject the harmonics
    std::vector<std::complex<double>> y(z.size());
    std::complex<double> acc = 0.0;
    for (std::size_t n = 0; n < z.size(); ++n) {
      acc += z[n];
      if (n >= box) acc -= z[n - box];
      y[n] = acc / static_cast<double>(box);
    }
    z = std::move(y);
  }
  std::vector<double> t, phase;
  double last = 0.0, unwrapped = 0.0;
  // The phase moves slowly: one reading per millisecond is plenty.
  const std::size_t hop = static_cast<std::size_t>(0.001 * rate);
  for (std::size_t n = 2 * box; n < z.size(); n += hop) {
    const double a = std::arg(z[n]);
    double d = a - last;
    while (d > std::numbers::pi) d -= 2.0 * std::numbers::pi;
    while (d < -std::numbers::pi) d += 2.0 * std::numbers::pi;
    unwrapped += d;
    last = a;
    t.push_back(static_cast<double>(n) / rate);
    phase.push_back(unwrapped);
  }
  // Least-squares line through the phase.
  double st = 0, sp = 0, stt = 0, stp = 0;
  const double m = static_cast<double>(t.size());
  for (std::size_t i = 0; i < t.size(); ++i) {
    st += t[i], sp += phase[i], stt += t[i] * t[i], stp += t[i] * phase[i];
  }
  const double slope = (m * stp - st * sp) / (m * stt - st * st);
  const double offset = (sp - slope * st) / m;
  Vibrato best{0.0, 0.0};
  double best_amp = -1.0;
  for (double r = 2.0; r <= 9.0; r += 0.005) {
    double c = 0, s = 0;
    for (std::size_t i = 0; i < t.size(); ++i) {
      const double dev = phase[i] - (offset + slope * t[i]);
      c += dev * std::cos(2.0 * std::numbers::pi * r * t[i]);
      s += dev * std::sin(2.0 * std::numbers::pi * r * t[i]);
    }
    const double amp = 2.0 * std::hypot(c, s) / m;
    if (amp > best_amp) {
      best_amp = amp;
      best.rate_hz = r;
    }
  }
  const double swing_hz = best_amp * best.rate_hz;
  best.depth_cents = 1200.0 * std::log2(1.0 + swing_hz / f0);
  return best;
}

struct VibratoCase {
  std::string name;
  bool compact;
  bool fast, heavy;
  float rate, depth;  // the Continental's knobs
  Vibrato expected;
};

// A4 at 8' on either model, the Compact through its round 8' path.
std::vector<float> render_a4(params::TolvanelParams& p, bool compact) {
  OrganEngine engine(kRate);
  const ClickParams click{0.0f, 0.0005f, 0.004f};
  engine.key_down(compact, false, compact ? 21 : 33, click, 1.0f);
  std::vector<float> out(static_cast<std::size_t>(2.3 * kRate));
  for (float& v : out) v = engine.render_voice(p, 0.0f, 1.0f);
  return std::vector<float>(out.begin() + static_cast<std::ptrdiff_t>(0.3 * kRate), out.end());
}

void voice_for_vibrato(params::TolvanelParams& p, bool compact) {
  p.model.set_plain_value(compact ? 1 : 0);
  p.vib_on.set_plain_value(true);
  p.oct_tone.set_plain_value(0.0f);
  p.low_cut.set_plain_value(0.0f);
  p.reed_tilt.set_plain_value(0.0f);
  for (auto& t : p.tabs) t.set_plain_value(false);
  p.boosters[1].set_plain_value(true);  // 8'
  p.boosters[4].set_plain_value(true);  // MTB On
}

TEST(OrganVibrato, RateAndDepthOfBothModels) {
  const float nan = std::nanf("");
  const std::vector<VibratoCase> cases = {
      {"Continental knobs", false, false, false, 6.0f, 50.0f, {6.0, 50.0}},
      {"Continental slow and light", false, true, true, 2.5f, 10.0f, {2.5, 10.0}},
      {"Continental rate not finite", false, false, false, nan, 30.0f, {4.5, 30.0}},
      {"Compact plain", true, false, false, 11.0f, 90.0f, {4.9, 8.8}},
      {"Compact fast heavy", true, true, true, 11.0f, 90.0f, {5.9, 17.6}},
      {"Compact fast", true, true, false, 11.0f, 90.0f, {5.9, 8.8}},
  };
  for (const VibratoCase& c : cases) {
    SCOPED_TRACE(c.name);
    auto p = std::make_unique<params::TolvanelParams>();
    voice_for_vibrato(*p, c.compact);
    p->vib_fast.set_plain_value(c.fast);
    p->vib_heavy.set_plain_value(c.heavy);
    p->vib_rate.set_plain_value(c.rate);
    p->vib_depth.set_plain_value(c.depth);
    const Vibrato v = measure_vibrato(render_a4(*p, c.compact), kRate, 440.0);
    EXPECT_NEAR(v.rate_hz, c.expected.rate_hz, 0.03);
    EXPECT_NEAR(v.depth_cents, c.expected.depth_cents, 0.04 * c.expected.depth_cents);
  }
}

// No vibrato without its switch, and none for a depth that is not finite.
TEST(OrganVibrato, OffOrNonFiniteDepthLeavesThePitchAlone) {
  for (bool switch_on : {false, true}) {
    SCOPED_TRACE(switch_on);
    auto p = std::make_unique<params::TolvanelParams>();
    voice_for_vibrato(*p, false);
    p->vib_on.set_plain_value(switch_on);
    p->vib_depth.set_plain_value(switch_on ? std::nanf("") : 80.0f);
    EXPECT_LT(measure_vibrato(render_a4(*p, false), kRate, 440.0).depth_cents, 0.05);
  }
}

// Switching the vibrato on fades it in from phase 0 (5 ms); switching it off
// fades it out (10 ms) and puts the phase back to 0.
TEST(OrganVibrato, SwitchFadesAndRestartsThePhase) {
  OrganEngine engine(kRate);
  float level_after_5ms = 0.0f;
  for (int i = 0; i < 240; ++i) engine.vibrato_step(6.0f, 50.0f, true);
  level_after_5ms = engine.vibrato_level();
  EXPECT_NEAR(level_after_5ms, 1.0f - std::exp(-1.0f), 0.01f);
  EXPECT_NEAR(engine.vibrato_phase(), 240.0 * 6.0 / 48000.0, 1e-9);
  for (int i = 0; i < 480; ++i) engine.vibrato_step(6.0f, 50.0f, false);
  EXPECT_NEAR(engine.vibrato_level(), level_after_5ms * std::exp(-1.0f) + 0.0f, 0.02f);
  for (int i = 0; i < 48000; ++i) engine.vibrato_step(6.0f, 50.0f, false);
  EXPECT_EQ(engine.vibrato_level(), 0.0f);
  EXPECT_EQ(engine.vibrato_phase(), 0.0);
}

// The settings follow "Model": only 1 selects the Compact, with its pulse width,
// no Edge filter and its Bass Level (p for a stored value outside 0..2).
TEST(OrganSettingsFromParams, ModelSelectsTheRecord) {
  auto p = std::make_unique<params::TolvanelParams>();
  p->pulse.set_plain_value(0.3f);
  p->c_pulse.set_plain_value(0.8f);
  p->oct_tone.set_plain_value(5.0f);

  struct Case {
    std::int32_t model;
    std::int32_t bass_level;
    bool compact;
    float pulse;
    float edge;
    std::uint8_t bass_choice;
  };
  for (const Case c : {Case{0, 1, false, 0.3f, 5.0f, 0}, Case{7, 1, false, 0.3f, 5.0f, 0},
                       Case{1, 1, true, 0.8f, 0.0f, 1}, Case{1, 2, true, 0.8f, 0.0f, 2},
                       Case{1, 5, true, 0.8f, 0.0f, 0}, Case{1, -1, true, 0.8f, 0.0f, 0}}) {
    SCOPED_TRACE(c.model * 10 + c.bass_level);
    p->model.set_plain_value(c.model);
    p->bass_level.set_plain_value(c.bass_level);
    const EngineSettings s = EngineSettings::from_params(*p, 0.25f);
    ASSERT_EQ(s.organ.is_compact(), c.compact);
    EXPECT_EQ(s.tone.pulse_width, c.pulse);
    EXPECT_EQ(s.tone.edge_ratio, c.edge);
    if (c.compact) {
      const auto& cs = std::get<CompactSettings>(s.organ.model);
      EXPECT_EQ(cs.bass_choice, c.bass_choice);
      EXPECT_EQ(cs.knee_lever, 0.25f);
    }
  }
}

}  // namespace
}  // namespace tolvanel::engine::test
