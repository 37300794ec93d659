// Filter, EQ, their designs and the response functions the displays draw.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "fernhook/effects/eq.h"
#include "fernhook/effects/filter.h"
#include "fernhook/effects/response.h"
#include "fernhook/effects/svf_filter.h"
#include "support/tone_analysis.h"

namespace fx = fernhook::effects;
namespace ts = tolvanel::test;
using fx::EqBandKind;

namespace {

// Every test runs at this rate, so the 4800-sample tails below span 0.1 s and any frequency that
// is a multiple of 10 Hz fits whole cycles in them.
constexpr float kRate = 48000.0f;

// Runs a mono signal through an effect on both channels; returns the left.
template <typename Fx>
std::vector<float> run(Fx& effect, const std::vector<float>& in, const fx::FxSettings& s) {
  // Only the left output is kept; the right channel is processed and thrown away, so the tests
  // check the left path alone.
  std::vector<float> out(in.size());
  for (std::size_t i = 0; i < in.size(); ++i) out[i] = effect.process({in[i], in[i]}, s).left;
  return out;
}

// Steady-state gain of an effect at one frequency (whole cycles in 0.1 s).
template <typename Fx>
double measured_gain(Fx& effect, const fx::FxSettings& s, double freq) {
  // Half a second of sine, of which only the last 4800 samples are measured; the first 19200 let
  // the filter's transient die away.
  const std::vector<float> x = ts::sine(24000, kRate, freq, 0.5);
  const std::vector<float> y = run(effect, x, s);
  const std::vector<float> tail_x(x.end() - 4800, x.end());
  const std::vector<float> tail_y(y.end() - 4800, y.end());
  // The gain is output amplitude over input amplitude in the same bin, so the 0.5 input level
  // cancels out.
  return ts::bin_amplitude(tail_y, kRate, freq) / ts::bin_amplitude(tail_x, kRate, freq);
}

fx::FxSettings filter_settings(fx::FilterMode mode, float cutoff, float res) {
  // Starting from the initial settings leaves every other effect's fields at their defaults; mix 1
  // makes the output fully filtered.
  fx::FxSettings s = fx::kInitFxSettings;
  s.filter_mode = std::uint8_t(mode);
  s.filter_cutoff = cutoff;
  s.filter_res = res;
  s.filter_mix = 1.0f;
  return s;
}

TEST(FilterFxTest, GainAtCutoffFollowsResonance) {
  struct Case {
    fx::FilterMode mode;
    float res;
    double gain;  // Q = 1 / (2 (1 - r)) for the three taps, a null for the notch
  };
  const Case cases[] = {
      {fx::FilterMode::Lowpass, 0.0f, 0.5},  {fx::FilterMode::Lowpass, 0.5f, 1.0},
      {fx::FilterMode::Highpass, 0.75f, 2.0}, {fx::FilterMode::Bandpass, 0.9f, 5.0},
      {fx::FilterMode::Notch, 0.0f, 0.0},
  };
  for (const Case& c : cases) {
    fx::FilterFx f(kRate);
    // Worked value: res 0.75 gives Q = 1 / (2 × 0.25) = 2, so the gain at 1 kHz must land within 2
    // ± 0.02.
    const double g = measured_gain(f, filter_settings(c.mode, 1000.0f, c.res), 1000.0);
    // A gain of 0 marks the notch, whose null is checked against a dB floor because a 1% tolerance
    // on zero would demand an exact zero.
    if (c.gain == 0.0) {
      EXPECT_LT(ts::to_db(g), -60.0);
    } else {
      EXPECT_NEAR(g, c.gain, 0.01 * c.gain) << int(c.mode) << " " << c.res;
    }
  }
}

TEST(FilterFxTest, OutOfRangeSettingsActAsTheirLimits) {
  struct Case {
    fx::FxSettings a;
    fx::FxSettings b;
  };
  const auto lp = [](float cutoff, float res) { return filter_settings(fx::FilterMode::Lowpass, cutoff, res); };
  fx::FxSettings bad_mode = lp(800.0f, 0.3f);
  bad_mode.filter_mode = 9;
  // Each pair sets an out-of-range value beside the limit it should act as: 5 Hz and NaN cutoff as
  // 20 Hz, 30000 Hz as 21600 (0.45 × 48000), res 1 as 0.99, NaN res as 0, and mode 9 as the
  // lowpass.
  const Case cases[] = {
      {lp(5.0f, 0.2f), lp(20.0f, 0.2f)},          {lp(NAN, 0.2f), lp(20.0f, 0.2f)},
      {lp(30000.0f, 0.2f), lp(21600.0f, 0.2f)},   {lp(1000.0f, 1.0f), lp(1000.0f, 0.99f)},
      {lp(1000.0f, NAN), lp(1000.0f, 0.0f)},      {bad_mode, lp(800.0f, 0.3f)},
  };
  const std::vector<float> x = ts::sine(2000, kRate, 440.0, 0.7);
  for (const Case& c : cases) {
    fx::FilterFx fa(kRate);
    fx::FilterFx fb(kRate);
    // Vector equality compares every sample exactly, so a limit must replace the value itself
    // before any coefficient is worked out.
    EXPECT_EQ(run(fa, x, c.a), run(fb, x, c.b));
  }
}

TEST(FilterFxTest, MixZeroOrNanReturnsInputAndBadStateRecovers) {
  const std::vector<float> x = ts::sine(512, kRate, 3000.0, 0.9);
  // Zero, NaN and infinite mix must all hand the input back bit for bit.
  for (float mix : {0.0f, NAN, INFINITY}) {
    fx::FilterFx f(kRate);
    fx::FxSettings s = filter_settings(fx::FilterMode::Bandpass, 3000.0f, 0.9f);
    s.filter_mix = mix;
    EXPECT_EQ(run(f, x, s), x);
  }
  fx::FilterFx f(kRate);
  const fx::FxSettings s = filter_settings(fx::FilterMode::Lowpass, 3000.0f, 0.5f);
  // One frame of NaN and infinity goes in; every later output must still be finite, so bad state
  // cannot stay stuck in the filter.
  f.process({NAN, INFINITY}, s);
  for (float y : run(f, x, s)) ASSERT_TRUE(std::isfinite(y));
}

TEST(FilterFxTest, RunningFilterMatchesItsDrawnResponse) {
  struct Case {
    fx::FilterMode mode;
    float cutoff, res, freq;
  };
  const Case cases[] = {
      {fx::FilterMode::Lowpass, 1000.0f, 0.0f, 300.0f},    {fx::FilterMode::Lowpass, 1000.0f, 0.9f, 1000.0f},
      {fx::FilterMode::Lowpass, 2000.0f, 0.5f, 9000.0f},   {fx::FilterMode::Highpass, 400.0f, 0.7f, 150.0f},
      {fx::FilterMode::Bandpass, 3000.0f, 0.95f, 3300.0f}, {fx::FilterMode::Notch, 800.0f, 0.2f, 1200.0f},
      {fx::FilterMode::Lowpass, 5.0f, 0.3f, 40.0f},        // held to 20 Hz
      {fx::FilterMode::Bandpass, 1000.0f, 1.0f, 1000.0f},  // held to 0.99: Q 50
      {fx::FilterMode::Highpass, 30000.0f, 0.3f, 15000.0f},  // held to 0.45 rate
  };
  for (const Case& c : cases) {
    fx::FilterFx f(kRate);
    const double g = measured_gain(f, filter_settings(c.mode, c.cutoff, c.res), c.freq);
    // The drawn response gets the raw, unheld settings, so it must apply the same limits as the
    // running filter for the last three cases to agree.
    const float drawn = fx::filter_response_magnitude(c.mode, c.cutoff, c.res, c.freq, kRate);
    EXPECT_NEAR(ts::to_db(g), ts::to_db(drawn), 0.1) << int(c.mode) << " " << c.cutoff << " " << c.res << " at "
                                                      << c.freq;
  }
  EXPECT_EQ(fx::filter_response_magnitude(fx::FilterMode::Notch, 1000.0f, 0.5f, 1000.0f, kRate), 0.0f);
}

// The filter keeps its tangent and gains with the cutoff, rate and damping
// they were made for. Whatever changes from one sample to the next (one input
// or several, back to an earlier value or on to a new one), each step answers
// what a step worked out from scratch answers, to the bit.
TEST(SvfFilterTest, CachedGainsMatchAFreshStepWhateverChanges) {
  struct Input {
    float cutoff, rate, k;
  };
  const Input inputs[] = {
      {1000.0f, kRate, 1.4142135f}, {1000.0f, kRate, 1.4142135f}, {1000.0f, kRate, 0.3f},
      {1000.0f, kRate, 0.3f},       {2500.0f, kRate, 0.3f},       {2500.0f, 44100.0f, 0.3f},
      {2500.0f, 44100.0f, 2.0f},    {1000.0f, kRate, 1.4142135f}, {1000.0f, kRate, 0.02f},
      {7000.0f, kRate, 0.02f},      {7000.0f, kRate, 0.02f},      {1000.0f, kRate, 0.3f},
  };
  fx::SvfFilter cached;
  float s1 = 0.0f;
  float s2 = 0.0f;
  const std::vector<float> x = ts::sine(600, kRate, 700.0, 0.8);
  for (std::size_t n = 0; n < x.size(); ++n) {
    // Inputs change every 5 samples and cycle through all 12 entries ten times over the 600
    // samples; repeated entries check that an unchanged input reuses gains that still fit, and
    // returns to earlier values check that stale gains are not kept.
    const Input& in = inputs[(n / 5) % std::size(inputs)];
    const fx::SvfTaps t = cached.step(x[n], in.cutoff, in.rate, in.k);
    // The reference works out the tangent and the three gains from scratch on every sample, with
    // no caching.
    const float g = std::tan(in.cutoff * fx::kPi / in.rate);
    const float a1 = 1.0f / ((in.k + g) * g + 1.0f);
    const float a2 = g * a1;
    const float a3 = g * a2;
    const float d = x[n] - s2;
    const float bp = a1 * s1 + a2 * d;
    const float lp = s2 + a2 * s1 + a3 * d;
    // Trapezoidal integrator update: each state becomes twice the new output minus the old state.
    s1 = 2.0f * bp - s1;
    s2 = 2.0f * lp - s2;
    ASSERT_EQ(t.lp, lp) << n;
    ASSERT_EQ(t.bp, bp) << n;
    // The highpass tap is whatever remains of the input after the damped bandpass and the lowpass
    // are taken away.
    ASSERT_EQ(t.hp, x[n] - in.k * bp - lp) << n;
  }
}

// A filter tuned once (the Rotary's fixed sections) steps as one given the
// same corner, rate and damping every sample, bit for bit: through bursts,
// silence at rest, a signed zero and states that are not finite.
TEST(SvfFilterTest, TunedOnceStepsLikeTheGeneralStep) {
  constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
  constexpr float kInf = std::numeric_limits<float>::infinity();
  // Comparing bytes treats two NaNs with the same bits as equal and tells −0 from +0, which ==
  // would not.
  const auto same = [](float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; };
  struct Section {
    float cutoff, rate, k;
  };
  const Section sections[] = {{800.0f, kRate, 2.0f},
                              {200.0f, 8000.0f, 2.0f},
                              {fx::svf_held_cutoff(5500.0f, 8000.0f), 8000.0f, fx::svf_damping(0.29289323f)},
                              {3000.0f, 44100.0f, 0.02f}};
  for (const Section& sec : sections) {
    fx::SvfFilter tuned;
    tuned.tune(sec.cutoff, sec.rate, sec.k);
    fx::SvfFilter general;
    std::uint32_t seed = 7;
    for (std::size_t i = 0; i < 20000; ++i) {
      // Linear congruential step; the sequence is fixed by the seed, so each run sees the same
      // bursts.
      seed = seed * 1664525u + 1013904223u;
      // Each 5000-sample cycle is a 1000-sample noise burst then silence, with NaN forced into s1
      // at 2500, infinity into s2 at 3000 and a negative zero input at 4000.
      const std::size_t phase = i % 5000;
      // Scales the signed 32-bit value into roughly −1 to 1.
      float x = phase < 1000 ? float(std::int32_t(seed)) * 4.656613e-10f : 0.0f;  // bursts, then silence
      if (phase == 4000) x = -0.0f;
      if (phase == 2500) tuned.s1 = general.s1 = kNaN;
      if (phase == 3000) tuned.s2 = general.s2 = kInf;
      const fx::SvfTaps a = tuned.step_tuned(x);
      const fx::SvfTaps b = general.step(x, sec.cutoff, sec.rate, sec.k);
      // Both filters are flushed after every step, so the state comparison below also covers the
      // flushing.
      tuned.flush_tiny();
      general.flush_tiny();
      ASSERT_TRUE(same(a.lp, b.lp) && same(a.bp, b.bp) && same(a.hp, b.hp)) << sec.cutoff << " " << i;
      ASSERT_TRUE(same(tuned.s1, general.s1) && same(tuned.s2, general.s2)) << sec.cutoff << " " << i;
    }
  }
}

fx::EqValues flat() { return fx::EqValues{}; }

TEST(EqBandsTest, SwitchThresholdsAndLimits) {
  struct Case {
    fx::EqValues v;
    std::size_t slot;
    fx::EqBand expected;
  };
  const auto with = [](auto edit) {
    fx::EqValues v = flat();
    edit(v);
    return v;
  };
  const fx::EqBand none{};
  // Thresholds and limits: a low cut at 20 Hz is off while 20.5 is on, a low gain of 0.01 is off
  // while 0.011 is on, gains are held to ±30 dB, Q to 0.1 .. 20, a high cut at 20000 is off, and a
  // NaN or infinite value removes the band.
  const Case cases[] = {
      {with([](auto& v) { v.lcut = 20.0f; }), 0, none},
      {with([](auto& v) { v.lcut = 20.5f; }), 0, {EqBandKind::LowCut, 20.5f, 0, 0}},
      {with([](auto& v) { v.lcut = NAN; }), 0, none},
      {with([](auto& v) { v.lgain = 0.01f; }), 1, none},
      {with([](auto& v) { v.lgain = 0.011f; }), 1, {EqBandKind::LowShelf, 120.0f, 0.011f, 0}},
      {with([](auto& v) { v.lgain = -45.0f; }), 1, {EqBandKind::LowShelf, 120.0f, -30.0f, 0}},
      {with([](auto& v) { v.mgain = 40.0f; v.mq = 0.05f; }), 2, {EqBandKind::Peak, 1000.0f, 30.0f, 0.1f}},
      {with([](auto& v) { v.mgain = 3.0f; v.mq = 50.0f; }), 2, {EqBandKind::Peak, 1000.0f, 3.0f, 20.0f}},
      {with([](auto& v) { v.mgain = 3.0f; v.mq = NAN; }), 2, none},
      {with([](auto& v) { v.hgain = -6.0f; v.hfreq = INFINITY; }), 3, none},
      {with([](auto& v) { v.hcut = 20000.0f; }), 4, none},
      {with([](auto& v) { v.hcut = 19999.0f; }), 4, {EqBandKind::HighCut, 19999.0f, 0, 0}},
  };
  for (const Case& c : cases) {
    const auto bands = fx::eq_bands(c.v);
    EXPECT_EQ(bands[c.slot].kind, c.expected.kind) << c.slot;
    // Absent bands are compared by kind only, so their other fields are free.
    if (c.expected.present()) {
      EXPECT_TRUE(bands[c.slot] == c.expected) << c.slot;
    }
  }
}

TEST(EqDesignTest, MatchedBandsHitTheirAnalogTargets) {
  struct Case {
    fx::EqValues v;
    float freq;
    float db;
  };
  const auto with = [](auto edit) {
    fx::EqValues v = flat();
    edit(v);
    return v;
  };
  const fx::EqValues peak = with([](auto& v) { v.mfreq = 1000.0f; v.mgain = 6.0f; v.mq = 1.0f; });
  const fx::EqValues high_peak = with([](auto& v) { v.mfreq = 10000.0f; v.mgain = -12.0f; v.mq = 2.0f; });
  const fx::EqValues low_shelf = with([](auto& v) { v.lfreq = 120.0f; v.lgain = 6.0f; });
  const fx::EqValues high_shelf = with([](auto& v) { v.hfreq = 6000.0f; v.hgain = -12.0f; });
  const fx::EqValues high_cut = with([](auto& v) { v.hcut = 12000.0f; });
  const fx::EqValues low_cut = with([](auto& v) { v.lcut = 100.0f; });
  // Targets: a shelf is at half its gain in dB at its corner (3 of 6, −6 of −12), and a cut is at
  // −3.0103 dB, half power, at its corner; 1 Hz and 23999 Hz check the ends near DC and Nyquist.
  const Case cases[] = {
      {peak, 1000.0f, 6.0f},        {peak, 1.0f, 0.0f},          {peak, 23999.0f, 0.0f},
      {high_peak, 10000.0f, -12.0f},
      {low_shelf, 1.0f, 6.0f},      {low_shelf, 120.0f, 3.0f},   {low_shelf, 23999.0f, 0.0f},
      {high_shelf, 1.0f, 0.0f},     {high_shelf, 6000.0f, -6.0f},
      {high_cut, 12000.0f, -3.0103f}, {high_cut, 1.0f, 0.0f},
      {low_cut, 100.0f, -3.0103f},  {low_cut, 20000.0f, 0.0f},
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(fx::eq_response_db(c.v, c.freq, kRate), c.db, 0.05f) << c.freq;
  }
  EXPECT_EQ(fx::eq_response_db(flat(), 1000.0f, kRate), 0.0f);
  // The high shelf approaches its full cut towards Nyquist; the matched high
  // cut keeps an analog-like slope there instead of the bilinear zero.
  EXPECT_NEAR(fx::eq_response_db(high_shelf, 23999.0f, kRate), -12.0f, 0.6f);
  EXPECT_GT(fx::eq_response_db(high_cut, 23999.0f, kRate), -12.0f);
}

TEST(EqDesignTest, ZeroGainShelfIsIdentityAndBadRatesAreSafe) {
  // A 0 dB shelf must come out as exact identity coefficients.
  const auto c = fx::matched_shelf_design(true, 3000.0f, 0.0f, kRate);
  ASSERT_TRUE(c.has_value());
  EXPECT_EQ(c->b0, 1.0);
  EXPECT_EQ(c->b1, 0.0);
  EXPECT_EQ(c->a2, 0.0);
  const fx::EqBand peak{EqBandKind::Peak, 1000.0f, 6.0f, 1.0f};
  // A zero, too-low or NaN rate falls back to a pass-through biquad instead of producing
  // non-finite coefficients.
  for (float rate : {0.0f, 10.0f, NAN}) {
    const fx::BiquadCoefs d = fx::matched_biquad_design(peak, rate);
    EXPECT_EQ(d.b0, 1.0);
    EXPECT_EQ(d.a1, 0.0);
  }
  // The plain design also falls back to identity when the gain is NaN.
  const fx::BiquadCoefs nan_gain = fx::biquad_design({EqBandKind::HighShelf, 3000.0f, NAN, 0.0f}, kRate);
  EXPECT_EQ(nan_gain.b0, 1.0);
}

fx::FxSettings eq_settings(const fx::EqValues& v, float mix = 1.0f) {
  fx::FxSettings s = fx::kInitFxSettings;
  s.eq_lcut = v.lcut;
  s.eq_lfreq = v.lfreq;
  s.eq_lgain = v.lgain;
  s.eq_mfreq = v.mfreq;
  s.eq_mgain = v.mgain;
  s.eq_mq = v.mq;
  s.eq_hfreq = v.hfreq;
  s.eq_hgain = v.hgain;
  s.eq_hcut = v.hcut;
  s.eq_mix = mix;
  return s;
}

TEST(EqFxTest, RunningEqMatchesItsDrawnCurve) {
  fx::EqValues v = flat();
  v.lcut = 40.0f;
  v.lfreq = 200.0f;
  v.lgain = 4.0f;
  v.mfreq = 2500.0f;
  v.mgain = -7.0f;
  v.mq = 3.0f;
  v.hfreq = 8000.0f;
  v.hgain = 5.0f;
  v.hcut = 16000.0f;
  // Every frequency gets a fresh EQ, so no state carries over between measurements.
  for (double freq : {50.0, 200.0, 1000.0, 2500.0, 7000.0, 12000.0, 18000.0}) {
    fx::EqFx eq(kRate);
    const double measured = ts::to_db(measured_gain(eq, eq_settings(v), freq));
    EXPECT_NEAR(measured, fx::eq_response_db(v, float(freq), kRate), 0.02) << freq;
  }
}

TEST(EqFxTest, FlatEqReturnsCleanedInputAtAnyMix) {
  for (float mix : {0.0f, 0.3f, 1.0f, NAN}) {
    fx::EqFx eq(kRate);
    const fx::FxSettings s = eq_settings(flat(), mix);
    // A flat EQ passes ordinary input unchanged at every mix, NaN included.
    EXPECT_EQ(eq.process({0.25f, -0.5f}, s).left, 0.25f);
    // Input beyond ±100 is held to ±100, on both channels.
    EXPECT_EQ(eq.process({150.0f, -150.0f}, s).left, 100.0f);
    EXPECT_EQ(eq.process({150.0f, -150.0f}, s).right, -100.0f);
    // NaN or infinite input comes out as 0.
    EXPECT_EQ(eq.process({NAN, INFINITY}, s).left, 0.0f);
  }
}

TEST(EqFxTest, BandsFadeInAndOutOverTenMilliseconds) {
  fx::EqFx eq(kRate);
  fx::EqValues v = flat();
  // The first sample runs flat, so the middle band starts out absent before its gain is raised.
  eq.process({0.1f, 0.1f}, eq_settings(v));
  v.mgain = 6.0f;
  for (int i = 0; i < 240; ++i) eq.process({0.1f, 0.1f}, eq_settings(v));
  // The fade lasts 10 ms, 480 samples at 48 kHz, so after 240 samples the weight is halfway.
  EXPECT_NEAR(eq.slots()[2].weight, 0.5, 1e-9);
  for (int i = 0; i < 240; ++i) eq.process({0.1f, 0.1f}, eq_settings(v));
  EXPECT_NEAR(eq.slots()[2].weight, 1.0, 1e-9);

  v.mgain = 0.0f;
  // Fading out takes the same 480 samples; the band is still held at 479 and gone by 481, with its
  // weight back to exactly 0.
  for (int i = 0; i < 479; ++i) eq.process({0.1f, 0.1f}, eq_settings(v));
  EXPECT_TRUE(eq.slots()[2].band.present());
  for (int i = 0; i < 2; ++i) eq.process({0.1f, 0.1f}, eq_settings(v));
  EXPECT_FALSE(eq.slots()[2].band.present());
  EXPECT_EQ(eq.slots()[2].weight, 0.0);
}

TEST(ResponseTest, DisplayCurvesAtTheirCorners) {
  const auto x = fx::butterworth_magnitude(150.0f, 150.0f, kRate);
  // Both halves of the crossover sit at 0.5, −6 dB, at the corner.
  EXPECT_NEAR(x.low, 0.5f, 1e-5f);
  EXPECT_NEAR(x.high, 0.5f, 1e-5f);
  // A single-corner filter is at −3 dB, 1/√2, at its corner.
  EXPECT_NEAR(fx::filter_magnitude(200.0f, 200.0f, kRate), 0.70710678f, 1e-5f);
  EXPECT_NEAR(fx::filter_magnitude(5.0f, 20.0f, kRate), 0.70710678f, 1e-5f);  // corner at least 20 Hz
  EXPECT_NEAR(fx::one_pole_magnitude(3000.0f, 0.0f, kRate), 1.0f, 1e-6f);
  // With tone 1 and no presence the tone stage is flat; with tone 0 it still passes DC at unity.
  EXPECT_NEAR(fx::svf_magnitude(1.0f, 0.0f, 5000.0f, kRate), 1.0f, 1e-5f);
  EXPECT_NEAR(fx::svf_magnitude(0.0f, 0.0f, 0.0f, kRate), 1.0f, 1e-5f);
  // Full tone with 12 dB presence reaches about +12 dB at 20 kHz.
  EXPECT_NEAR(ts::to_db(fx::svf_magnitude(1.0f, 12.0f, 20000.0f, kRate)), 12.0, 0.3);
}

}  // namespace
