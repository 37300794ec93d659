// Chorus and Flanger: voice delays, rates and shapes, pans, drift, tone and
// feedback limits.
//
// Delays are measured with a ramp input: a line read at delay d of x[n] = n/1024
// returns (n - d)/1024 exactly (the cubic read is exact on straight lines), so
// every output sample tells the delay it was read at.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "fernhook/effects/chorus.h"
#include "fernhook/effects/flanger.h"
#include "fernhook/effects/lfo.h"
#include "fernhook/effects/response.h"
#include "support/tone_analysis.h"

namespace fx = fernhook::effects;
namespace ts = tolvanel::test;

namespace {

// The effects run at 48 kHz in every test here, so one millisecond is 48 samples and 12 ms is 576.
constexpr float kRate = 48000.0f;
// Sample i of the ramp is i/1024, so dividing an output by kSlope gives the index of the input
// sample that was read.
constexpr double kSlope = 1.0 / 1024.0;

// Measured read delay of each output sample of a ramp through the effect.
template <typename Fx>
std::vector<fx::Stereo> ramp_delays(Fx& effect, const fx::FxSettings& s, std::size_t n) {
  // One measured delay per output sample, left and right apart; both channels are fed the same
  // ramp value.
  std::vector<fx::Stereo> d(n);
  for (std::size_t i = 0; i < n; ++i) {
    const float x = float(double(i) * kSlope);
    const fx::Stereo y = effect.process({x, x}, s);
    // The delay is the current index minus the index read back: at i = 2000, an output of
    // 1424/1024 means a delay of 576 samples.
    d[i] = {float(double(i) - y.left / kSlope), float(double(i) - y.right / kSlope)};
  }
  return d;
}

// Phases may be passed past 1 (base phase plus a voice offset) and are narrowed to float before
// reaching the shape helper.
double lfo(bool triangle, double phase) {
  return triangle ? fx::lfo_triangle(float(phase)) : fx::lfo_sine(float(phase));
}

// Mix 1 makes each output sample the delayed ramp alone, which ramp_delays needs; spread 1 sets
// the widest voice pans.
fx::FxSettings chorus(std::uint8_t voices, fx::LfoShape shape, float rate, float depth_ms, float delay_ms,
                      float phase_deg) {
  fx::FxSettings s = fx::kInitFxSettings;
  s.chorus_voices = voices;
  s.chorus_shape = std::uint8_t(shape);
  s.chorus_rate = rate;
  s.chorus_depth = depth_ms;
  s.chorus_delay = delay_ms;
  s.chorus_phase = phase_deg;
  s.chorus_spread = 1.0f;
  s.chorus_mix = 1.0f;
  return s;
}

TEST(ChorusTest, VoiceDelaysFollowTheLfo) {
  using fx::LfoShape;
  const fx::FxSettings cases[] = {
      chorus(1, LfoShape::Sine, 0.6f, 4.0f, 12.0f, 90.0f),
      chorus(2, LfoShape::Triangle, 2.0f, 3.0f, 8.0f, 90.0f),
      chorus(2, LfoShape::Sine, 5.0f, 1.0f, 20.0f, 180.0f),
      chorus(1, LfoShape::Sine, 1.0f, 15.0f, 1.0f, 0.0f),  // depth held so the shortest delay is 1 sample
  };
  for (const fx::FxSettings& s : cases) {
    fx::ChorusFx c(kRate);
    const auto d = ramp_delays(c, s, 24000);
    // Delay centre in samples, e.g. 12 ms gives 576.
    const double centre = s.chorus_delay * kRate / 1000.0;
    // Depth is capped at centre minus one so the shortest delay is one sample: in the last case
    // the centre is 48 and the depth 720 is cut to 47, so the delay swings from 1 to 95.
    const double depth = std::min(s.chorus_depth * kRate / 1000.0, centre - 1.0);
    // In these expectations a shape byte of 1 means triangle; anything else is checked against the
    // sine.
    const bool triangle = s.chorus_shape == 1;
    // The second voice's offset in cycles, e.g. 90 degrees is 0.25; a single voice gives both
    // channels the same phase.
    const double voice1 = s.chorus_voices == 2 ? s.chorus_phase / 360.0 : 0.0;
    double phase = 0.0;
    for (std::size_t i = 0; i < d.size(); ++i) {
      // The phase steps before sample i is checked, so the expected value for sample 0 already
      // uses one step of the LFO.
      phase += s.chorus_rate / kRate;
      phase -= std::floor(phase);
      if (i < 2000) continue;  // past the input fade-in and the longest delay
      ASSERT_NEAR(d[i].left, centre + depth * lfo(triangle, phase), 0.02) << i;
      ASSERT_NEAR(d[i].right, centre + depth * lfo(triangle, phase + voice1), 0.02) << i;
    }
  }
}

TEST(ChorusTest, VoicePansAndGains) {
  struct Case {
    std::uint8_t count;
    float spread;
    std::array<float, 8> gains;
  };
  // Equal-power share of a centred voice, 1/sqrt(2).
  constexpr float h = 0.70710677f;
  // These gains fit equal-power panning (left cos, right sin of (pan + 1)·π/4) scaled by
  // sqrt(2/count). With 4 voices, pan -1/3 gives 0.866 × 0.707 = 0.612; count 1 scales the centred
  // h by sqrt(2) to 1; count 0 gives silence.
  const Case cases[] = {
      {0, 1.0f, {}},
      {1, 0.3f, {1, 1, 0, 0, 0, 0, 0, 0}},
      {2, 1.0f, {1, 0, 0, 1, 0, 0, 0, 0}},
      {2, 0.0f, {h, h, h, h, 0, 0, 0, 0}},
      {4, 1.0f, {h, 0, 0.6123724f, 0.35355338f, 0.35355338f, 0.6123724f, 0, h}},
  };
  for (const Case& c : cases) {
    const auto g = fx::ChorusFx::voice_gains(c.count, c.spread);
    for (std::size_t i = 0; i < 8; ++i) EXPECT_NEAR(g[i], c.gains[i], 1e-6f) << int(c.count) << " " << i;
  }
  // Four voices at full spread sit evenly from -1 to 1.
  const float pans[] = {-1.0f, -1.0f / 3.0f, 1.0f / 3.0f, 1.0f};
  for (unsigned i = 0; i < 4; ++i) EXPECT_NEAR(fx::voice_pan(4, i, 1.0f), pans[i], 1e-6f);
  EXPECT_EQ(fx::voice_pan(1, 0, 1.0f), 0.0f);
  // Voice 2 of 3 would sit at 1 with full spread; a spread of 0.5 halves it.
  EXPECT_NEAR(fx::voice_pan(3, 2, 0.5f), 0.5f, 1e-6f);
}

TEST(ChorusTest, DriftWandersWithinItsRoomAndRepeatsAfterReset) {
  // Depth 0 leaves drift as the only thing that moves the delay.
  fx::FxSettings s = chorus(1, fx::LfoShape::Sine, 0.5f, 0.0f, 12.0f, 0.0f);
  s.chorus_drift = 1.0f;
  fx::ChorusFx c(kRate);
  const auto first = ramp_delays(c, s, 96000);
  float lo = 1e9f;
  float hi = -1e9f;
  for (std::size_t i = 2000; i < first.size(); ++i) {
    lo = std::min({lo, first[i].left, first[i].right});
    hi = std::max({hi, first[i].left, first[i].right});
  }
  EXPECT_GE(lo, 576.0f - 76.8f - 0.02f);  // 12 ms, drift up to 1.6 ms
  EXPECT_LE(hi, 576.0f + 76.8f + 0.02f);
  // The drift must actually move the delay, by more than five samples over the two seconds.
  EXPECT_GT(hi - lo, 5.0f);
  // After reset the drift must repeat its first run exactly; every 97th sample is compared.
  c.reset();
  const auto again = ramp_delays(c, s, 96000);
  for (std::size_t i = 0; i < first.size(); i += 97) ASSERT_EQ(again[i].left, first[i].left) << i;

  // With the depth using all the room there is, the drift has none left.
  fx::FxSettings full = chorus(1, fx::LfoShape::Sine, 0.5f, 15.0f, 2.0f, 0.0f);
  // A 2 ms centre is 96 samples, and the 15 ms depth is cut to 95, so the depth fills all the
  // room; switching drift on must then change nothing, to the bit.
  fx::FxSettings full_drift = full;
  full_drift.chorus_drift = 1.0f;
  fx::ChorusFx a(kRate);
  fx::ChorusFx b(kRate);
  const auto da = ramp_delays(a, full, 4000);
  const auto db = ramp_delays(b, full_drift, 4000);
  for (std::size_t i = 0; i < da.size(); ++i) ASSERT_EQ(da[i].left, db[i].left);
}

TEST(ChorusTest, ToneFilterMatchesItsCurveAndSwitchesInWithoutAStep) {
  fx::FxSettings s = chorus(1, fx::LfoShape::Sine, 0.5f, 0.0f, 5.0f, 0.0f);
  s.chorus_tone = 3000.0f;
  for (double freq : {500.0, 3000.0, 10000.0}) {
    fx::ChorusFx c(kRate);
    // A 0.3 s sine is measured over its last 0.1 s, which holds whole cycles of 500, 3000 and
    // 10000 Hz.
    const std::vector<float> x = ts::sine(14400, kRate, freq, 0.5);
    std::vector<float> y(x.size());
    for (std::size_t i = 0; i < x.size(); ++i) y[i] = c.process({x[i], x[i]}, s).left;
    const double gain = ts::bin_amplitude({y.end() - 4800, y.end()}, kRate, freq) / 0.5;
    EXPECT_NEAR(ts::to_db(gain), ts::to_db(fx::one_pole_magnitude(3000.0f, float(freq), kRate)), 0.02) << freq;
  }

  fx::FxSettings off = s;
  // A 20 kHz tone is the setting the filter is switched in from at sample 3000.
  off.chorus_tone = 20000.0f;
  fx::ChorusFx c(kRate);
  const std::vector<float> x = ts::sine(4800, kRate, 440.0, 0.5);
  float last = 0.0f;
  for (std::size_t i = 0; i < x.size(); ++i) {
    const float y = c.process({x[i], x[i]}, i < 3000 ? off : s).left;
    if (i == 3000) {
      EXPECT_LT(std::fabs(y - last), 0.05f);  // a 440 Hz sine at 0.5 moves at most 0.03 per sample
    }
    last = y;
  }
}

TEST(ChorusTest, VoiceCountShapeAndInputFades) {
  struct Same {
    std::uint8_t a;
    std::uint8_t b;
  };
  // Voice counts out of range act as the nearest valid count: 0 plays as 1, and 5 or 200 play as
  // 4.
  for (const Same& c : {Same{0, 1}, Same{5, 4}, Same{200, 4}}) {
    fx::ChorusFx x(kRate);
    fx::ChorusFx y(kRate);
    fx::FxSettings sa = chorus(c.a, fx::LfoShape::Sine, 1.0f, 3.0f, 10.0f, 90.0f);
    fx::FxSettings sb = sa;
    sb.chorus_voices = c.b;
    EXPECT_EQ(ramp_delays(x, sa, 3000)[2999].left, ramp_delays(y, sb, 3000)[2999].left);
  }

  fx::ChorusFx c(kRate);
  fx::FxSettings s = chorus(2, fx::LfoShape::Sine, 1.0f, 3.0f, 10.0f, 90.0f);
  c.process({0.1f, 0.1f}, s);
  for (int i = 0; i < 239; ++i) c.process({0.1f, 0.1f}, s);
  // The input fade is halfway after 240 samples.
  EXPECT_NEAR(c.input_ramp(), 0.5f, 1e-4f);
  s.chorus_voices = 3;
  s.chorus_shape = std::uint8_t(fx::LfoShape::Triangle);
  for (int i = 0; i < 240; ++i) c.process({0.1f, 0.1f}, s);
  // After the same 240 samples, the voice fade is halfway but the shape blend is only a quarter of
  // the way, so shape changes move at half the speed.
  EXPECT_NEAR(c.voice_fade(), 0.5f, 1e-4f);
  EXPECT_NEAR(c.shape_blend(), 0.25f, 1e-4f);
  EXPECT_EQ(c.voice_count(), 3);

  // Right after a reset the shape applies at once.
  c.reset();
  c.process({0.1f, 0.1f}, s);
  EXPECT_EQ(c.shape_blend(), 1.0f);
}

fx::FxSettings flanger(fx::LfoShape shape, float rate, float depth_ms, float delay_ms, float phase_deg) {
  fx::FxSettings s = fx::kInitFxSettings;
  s.flanger_shape = std::uint8_t(shape);
  s.flanger_rate = rate;
  s.flanger_depth = depth_ms;
  s.flanger_delay = delay_ms;
  s.flanger_phase = phase_deg;
  // Feedback 0 keeps the loop out of the delay measurement.
  s.flanger_fb = 0.0f;
  s.flanger_mix = 1.0f;
  return s;
}

TEST(FlangerTest, ChannelDelaysFollowTheLfo) {
  using fx::LfoShape;
  const fx::FxSettings cases[] = {
      flanger(LfoShape::Sine, 0.25f, 2.0f, 3.0f, 180.0f),
      flanger(LfoShape::Triangle, 3.0f, 0.5f, 1.0f, 90.0f),
      flanger(LfoShape::Sine, 7.0f, 7.0f, 1.0f, 0.0f),  // dips below 1 sample: held at 1
  };
  for (const fx::FxSettings& s : cases) {
    fx::FlangerFx f(kRate);
    const auto d = ramp_delays(f, s, 24000);
    const bool triangle = s.flanger_shape == 1;
    const double centre = s.flanger_delay * kRate / 1000.0;
    // Unlike the chorus, depth is not capped; the delay itself is floored at one sample below.
    const double depth = s.flanger_depth * kRate / 1000.0;
    double phase = 0.0;
    for (std::size_t i = 0; i < d.size(); ++i) {
      phase += s.flanger_rate / kRate;
      phase -= std::floor(phase);
      if (i < 1500) continue;
      const double dl = std::max(centre + depth * lfo(triangle, phase), 1.0);
      const double dr = std::max(centre + depth * lfo(triangle, phase + s.flanger_phase / 360.0), 1.0);
      ASSERT_NEAR(d[i].left, dl + 1.0, 0.02) << i;  // read before the write: one sample more
      ASSERT_NEAR(d[i].right, dr + 1.0, 0.02) << i;
    }
  }
}

TEST(FlangerTest, FeedbackStaysBoundedAndDampingActsOnlyInTheLoop) {
  // 40 is far outside the usual feedback range; it and both signs near 1 must all keep the loop
  // bounded.
  for (float fb : {0.95f, -0.95f, 40.0f}) {
    fx::FlangerFx f(kRate);
    fx::FxSettings s = flanger(fx::LfoShape::Sine, 0.3f, 1.0f, 2.0f, 90.0f);
    s.flanger_fb = fb;
    float peak = 0.0f;
    for (int i = 0; i < 48000; ++i) {
      const fx::Stereo y = f.process({i == 100 ? NAN : 8.0f, -8.0f}, s);
      if (i == 100) continue;  // the NaN itself passes as dry; the line took a 0
      ASSERT_TRUE(std::isfinite(y.left) && std::isfinite(y.right)) << i;
      peak = std::max({peak, std::fabs(y.left), std::fabs(y.right)});
    }
    EXPECT_LE(peak, 32.0f * 1.25f);  // lines within +-32; a cubic read overshoots by at most 1/4
  }

  const std::vector<float> x = ts::sine(4000, kRate, 900.0, 0.5);
  const auto run = [&](float fb, float damp) {
    fx::FxSettings s = flanger(fx::LfoShape::Sine, 0.3f, 1.0f, 2.0f, 90.0f);
    s.flanger_fb = fb;
    s.flanger_damp = damp;
    fx::FlangerFx f(kRate);
    std::vector<float> y(x.size());
    for (std::size_t i = 0; i < x.size(); ++i) y[i] = f.process({x[i], x[i]}, s).left;
    return y;
  };
  // With no feedback, damping has no path to act on, so the outputs are equal to the bit; with
  // feedback they differ.
  EXPECT_EQ(run(0.0f, 1500.0f), run(0.0f, 20000.0f));
  EXPECT_NE(run(0.7f, 1500.0f), run(0.7f, 20000.0f));
}

// The comb the Flanger display draws is the one the effect plays: with the
// LFO standing at 0 the line is read at the centre delay, and a sine comes out
// of the loop scaled by flanger_comb_db at that delay, peaks, notches, damping
// and mix included.
TEST(FlangerTest, ASteadySineComesOutAsTheCombResponseSays) {
  struct Case {
    float fb, mix, damp;
  };
  const Case cases[] = {{0.6f, 0.5f, 20000.0f}, {-0.7f, 1.0f, 3000.0f}, {0.9f, 0.7f, 6000.0f}};
  // kSettle is 0.4 s, so the loop has settled before measuring.
  constexpr std::size_t kSettle = 19200, kBlock = 4800;  // the block holds whole cycles of multiples of 10 Hz
  for (const Case& c : cases) {
    fx::FxSettings s = flanger(fx::LfoShape::Sine, 0.0f, 2.0f, 3.0f, 0.0f);  // rate 0: the LFO stays at 0
    s.flanger_fb = c.fb;
    s.flanger_mix = c.mix;
    s.flanger_damp = c.damp;
    // Centre 144 samples and depth 96 samples with the LFO at 0 give the delay the comb display
    // uses.
    const float delay = fx::flanger_tap_delay(3.0f * kRate / 1000.0f, 2.0f * kRate / 1000.0f, 0.0f);
    for (const double hz : {120.0, 170.0, 1230.0, 4170.0, 9000.0}) {
      fx::FlangerFx f(kRate);
      const std::vector<float> x = ts::sine(kSettle + kBlock, kRate, hz, 0.25);
      std::vector<float> y(x.size());
      for (std::size_t i = 0; i < x.size(); ++i) y[i] = f.process({x[i], x[i]}, s).left;
      const double gain = ts::bin_amplitude(std::span(y).subspan(kSettle), kRate, hz) / 0.25;
      const double drawn = std::pow(10.0, fx::flanger_comb_db({c.fb, c.mix, c.damp}, float(hz), delay, kRate) / 20.0);
      // The tolerance is 0.2 % of the drawn gain, but never less than 2e-3 absolute, so deep
      // notches are not held to a near-zero bound.
      EXPECT_NEAR(gain, drawn, 2e-3 * std::max(drawn, 1.0)) << c.fb << " " << c.mix << " " << c.damp << " " << hz;
    }
  }
}

TEST(ModulationRateTest, LfoPhasesAdvanceAtTheirRates) {
  fx::ChorusFx c(kRate);
  fx::FlangerFx f(kRate);
  fx::FxSettings s = fx::kInitFxSettings;
  s.chorus_rate = 0.6f;
  s.flanger_rate = 2.5f;
  for (int i = 0; i < 12000; ++i) {
    c.process({0, 0}, s);
    f.process({0, 0}, s);
  }
  // 12000 × 0.6 / 48000 = 0.15 cycles; for the flanger, 12000 × 2.5 / 48000 = 0.625.
  EXPECT_NEAR(c.lfo_phase(), std::fmod(12000.0 * 0.6 / 48000.0, 1.0), 1e-6);
  EXPECT_NEAR(f.lfo_phase(), std::fmod(12000.0 * 2.5 / 48000.0, 1.0), 1e-6);
  // A non-finite rate must leave each phase where it was for that sample, not push it into NaN.
  s.chorus_rate = NAN;
  s.flanger_rate = INFINITY;
  c.process({0, 0}, s);
  f.process({0, 0}, s);
  EXPECT_NEAR(c.lfo_phase(), 0.15, 1e-6);
  EXPECT_NEAR(f.lfo_phase(), 0.625, 1e-6);
}

}  // namespace
