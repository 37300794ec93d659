// The Distortion: its transfer against the drawn curve, the oversampled path's
// latency, aliasing, and the limits on its settings.

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <vector>

#include "fernhook/effects/distortion.h"
#include "fernhook/effects/response.h"
#include "fernhook/random.h"
#include "support/tone_analysis.h"

namespace fx = fernhook::effects;
namespace ts = tolvanel::test;
using fx::DistShape;

namespace {

constexpr float kRate = 48000.0f;

fx::FxSettings dist(DistShape shape, float drive, float bias = 0.0f, float mix = 1.0f) {
  fx::FxSettings s = fx::kInitFxSettings;
  s.dist_shape = std::uint8_t(shape);
  s.dist_drive = drive;
  s.dist_bias = bias;
  s.dist_mix = mix;
  s.dist_tone = 1.0f;  // flat
  s.dist_xover = 60.0f;
  return s;
}

std::vector<float> run(fx::DistortionFx& d, const std::vector<float>& in, const fx::FxSettings& s) {
  std::vector<float> out(in.size());
  for (std::size_t i = 0; i < in.size(); ++i) out[i] = d.process({in[i], in[i]}, s).left;
  return out;
}

std::vector<float> tail(const std::vector<float>& x, std::size_t n) { return {x.end() - long(n), x.end()}; }

// Harmonic k relative to the fundamental, in dB.
double harmonic_db(const std::vector<float>& x, double f0, int k) {
  return ts::to_db(ts::bin_amplitude(x, kRate, f0 * k) / ts::bin_amplitude(x, kRate, f0));
}

TEST(DistortionTest, HarmonicsFollowTheStaticCurve) {
  struct Case {
    DistShape shape;
    float drive;
    float bias;
  };
  const Case cases[] = {
      {DistShape::Soft, 3.0f, 0.0f}, {DistShape::Soft, 2.0f, 0.4f}, {DistShape::Hard, 2.5f, 0.0f},
      {DistShape::Hard, 1.5f, -0.3f}, {DistShape::Fold, 6.0f, 0.0f}, {DistShape::Fold, 4.0f, 0.2f},
  };
  constexpr double f0 = 250.0;  // whole cycles in 4800 samples, harmonics too
  for (const Case& c : cases) {
    const std::vector<float> x = ts::sine(48000, kRate, f0, 0.5);
    fx::DistortionFx d(kRate);
    const std::vector<float> y = tail(run(d, x, dist(c.shape, c.drive, c.bias)), 4800);
    std::vector<float> curve(4800);
    for (std::size_t i = 0; i < curve.size(); ++i) curve[i] = fx::shaper_curve(c.shape, c.drive, c.bias, x[i]);
    for (int k = 2; k <= 5; ++k) {
      const double expected = harmonic_db(curve, f0, k);
      if (expected < -60.0) continue;
      EXPECT_NEAR(harmonic_db(y, f0, k), expected, 0.5) << int(c.shape) << " drive " << c.drive << " H" << k;
    }
  }
}

// At Mix 0 the output is the input through the low cut and the crossover's
// allpass sum, exactly 31 samples late.
TEST(DistortionTest, DryPathIsTheCleanSignal31SamplesLate) {
  const fx::FxSettings s = dist(DistShape::Hard, 12.0f, 0.3f, 0.0f);
  const std::vector<float> x = ts::sine(2000, kRate, 1234.0, 0.8);
  fx::DistortionFx d(kRate);
  const std::vector<float> y = run(d, x, s);
  fx::SvfFilter cut;
  fx::SvfFilter a;
  fx::SvfFilter b;
  for (std::size_t n = 0; n + fx::kDistortionLatency < x.size(); ++n) {
    const float hp = cut.butterworth(x[n], 20.0f, kRate).hp;
    const fx::SvfTaps t = a.butterworth(hp, 60.0f, kRate);
    b.butterworth(t.lp, 60.0f, kRate);
    ASSERT_EQ(y[n + fx::kDistortionLatency], hp - 2.0f * 1.4142135f * t.bp) << n;
  }
}

// In its linear range the oversampled wet path lines up with the delayed dry
// path (the antiderivative step adds a quarter sample) at the same level.
// Above a few kHz the crossover's allpass and the DC blocker add little phase.
TEST(DistortionTest, WetPathHasTheSameConstantDelay) {
  for (double freq : {3000.0, 6000.0, 9000.0}) {
    const std::vector<float> x = ts::sine(24000, kRate, freq, 0.3);
    fx::DistortionFx wet_fx(kRate);
    fx::DistortionFx dry_fx(kRate);
    const std::vector<float> wet = tail(run(wet_fx, x, dist(DistShape::Hard, 1.0f, 0.0f, 1.0f)), 4800);
    const std::vector<float> dry = tail(run(dry_fx, x, dist(DistShape::Hard, 1.0f, 0.0f, 0.0f)), 4800);
    const std::vector<float> ref = tail(x, 4800);
    const double dry_delay = ts::phase_delay(ref, dry, kRate, freq, 31.0);
    const double wet_delay = ts::phase_delay(ref, wet, kRate, freq, 31.0);
    EXPECT_NEAR(dry_delay, 31.0, 0.2) << freq;
    EXPECT_NEAR(wet_delay - dry_delay, 0.25, 0.05) << freq;
    EXPECT_NEAR(ts::to_db(ts::bin_amplitude(wet, kRate, freq) / ts::bin_amplitude(dry, kRate, freq)), 0.0, 0.3) << freq;
  }
}

// A high sine's third and fifth harmonics lie above the base rate's Nyquist
// frequency at the doubled rate; the decimator must reject their images.
TEST(DistortionTest, AliasesOfAHighSineStayBelowTheStopband) {
  constexpr double f0 = 11000.0;
  const std::vector<float> x = ts::sine(48000, kRate, f0, 0.5);
  fx::DistortionFx d(kRate);
  const std::vector<float> y = tail(run(d, x, dist(DistShape::Soft, 3.0f)), 4800);
  const double fundamental = ts::bin_amplitude(y, kRate, f0);
  for (double alias : {96000.0 - 3 * f0 - 48000.0, 5 * f0 - 48000.0}) {  // 15 kHz and 7 kHz
    EXPECT_LT(ts::to_db(ts::bin_amplitude(y, kRate, alias) / fundamental), -85.0) << alias;
  }
}

// The resampling filters read their history four taps at a time; each sum
// must be the plain tap-by-tap sum, to the bit, at every ring position, with
// values of very different sizes and signed zeros in the history.
TEST(DistortionTest, HalfBandSumIsThePlainTapByTapSum) {
  fx::HalfBandRing ring;
  std::uint32_t seed = 0x2545f491u;
  for (int n = 0; n < 200; ++n) {
    const float u = fernhook::unit_fraction(fernhook::xorshift32(seed)) * 2.0f - 1.0f;
    const float v = n % 7 == 3 ? -0.0f : (n % 5 == 1 ? u * 1e-20f : (n % 11 == 4 ? u * 1e6f : u));
    ring.push(v);
    float expected = 0.0f;
    for (unsigned k = 0; k < 16; ++k) expected += fx::kHalfBandTaps[k] * (ring.back(15 - k) + ring.back(16 + k));
    ASSERT_EQ(std::bit_cast<std::uint32_t>(fx::half_band(ring)), std::bit_cast<std::uint32_t>(expected)) << n;
  }
}

// The effect keeps the controls of the settings it last saw. Settings that
// change every few samples, one at a time, to other values, NaN, infinity or
// zero of the other sign, give what a channel stepped with freshly made
// controls on every sample gives, to the bit.
TEST(DistortionTest, KeptControlsAnswerAsFreshOnes) {
  fx::FxSettings s = dist(DistShape::Soft, 4.0f, 0.1f, 0.7f);
  s.dist_pres = 3.0f;
  fx::DistortionFx d(kRate);
  fx::DistortionChannel ch;
  const std::vector<float> x = ts::sine(3000, kRate, 330.0, 0.6);
  for (std::size_t n = 0; n < x.size(); ++n) {
    const int step = int(n / 7);
    float* fields[] = {&s.dist_drive, &s.dist_tone, &s.dist_mix, &s.dist_bias,
                       &s.dist_lcut,  &s.dist_pres, &s.dist_xover, &s.dist_keep};
    if (n % 7 == 0) {
      float& f = *fields[step % 8];
      const float changes[] = {f * 1.5f + 0.01f, NAN, -0.0f, INFINITY, 0.0f, 0.3f};
      f = changes[(step / 8) % 6];
      if (step % 13 == 5) s.dist_shape = std::uint8_t((s.dist_shape + 1) % 3);
    }
    const float expected = fx::DistortionFx::process_channel(ch, fx::distortion_controls(s), x[n], kRate);
    ASSERT_EQ(std::bit_cast<std::uint32_t>(d.process({x[n], x[n]}, s).left), std::bit_cast<std::uint32_t>(expected))
        << n;
  }
}

TEST(DistortionTest, SettingsActAsTheirLimits) {
  struct Case {
    fx::FxSettings a;
    fx::FxSettings b;
  };
  const auto with = [](auto edit) {
    fx::FxSettings s = dist(DistShape::Soft, 4.0f, 0.1f, 0.8f);
    s.dist_tone = 0.3f;
    edit(s);
    return s;
  };
  const Case cases[] = {
      {with([](auto& s) { s.dist_drive = 0.5f; }), with([](auto& s) { s.dist_drive = 1.0f; })},
      {with([](auto& s) { s.dist_drive = NAN; }), with([](auto& s) { s.dist_drive = 1.0f; })},
      {with([](auto& s) { s.dist_pres = 12.3f; }), with([](auto& s) { s.dist_pres = 12.0f; })},
      {with([](auto& s) { s.dist_pres = 0.024f; }), with([](auto& s) { s.dist_pres = 0.0f; })},
      {with([](auto& s) { s.dist_pres = 0.026f; }), with([](auto& s) { s.dist_pres = 0.05f; })},
      {with([](auto& s) { s.dist_shape = 7; }), with([](auto& s) { s.dist_shape = 0; })},
      {with([](auto& s) { s.dist_mix = NAN; }), with([](auto& s) { s.dist_mix = 0.0f; })},
      {with([](auto& s) { s.dist_tone = INFINITY; }), with([](auto& s) { s.dist_tone = 0.5f; })},
      {with([](auto& s) { s.dist_xover = NAN; }), with([](auto& s) { s.dist_xover = 150.0f; })},
      {with([](auto& s) { s.dist_lcut = 3.0f; }), with([](auto& s) { s.dist_lcut = 20.0f; })},
      {with([](auto& s) { s.dist_bias = 4.0f; }), with([](auto& s) { s.dist_bias = 1.0f; })},
  };
  const std::vector<float> x = ts::sine(3000, kRate, 700.0, 0.6);
  for (const Case& c : cases) {
    fx::DistortionFx a(kRate);
    fx::DistortionFx b(kRate);
    EXPECT_EQ(run(a, x, c.a), run(b, x, c.b));
  }
  EXPECT_EQ(fx::shaper_curve(DistShape::Fold, 20.0f, 0.0f, 0.3f), std::sin(3.14159265f / 2.0f * 8.0f * 0.3f));
  EXPECT_EQ(fx::shaper_curve(DistShape::Soft, 0.2f, 0.0f, 0.5f), std::tanh(0.5f));
}

TEST(DistortionTest, ShaperSteps) {
  for (DistShape shape : {DistShape::Soft, DistShape::Hard, DistShape::Fold}) {
    for (float v : {-2.5f, -0.4f, 0.0f, 0.7f, 1.6f}) {
      EXPECT_NEAR(fx::adaa_shape(shape, v, v), fx::shaper_curve(shape, 1.0f, 0.0f, v), 1e-6f);
    }
  }
  EXPECT_EQ(fx::adaa_shape(DistShape::Hard, 1.5f, 3.0f), 1.0f);
  EXPECT_EQ(fx::adaa_shape(DistShape::Hard, -1.5f, -3.0f), -1.0f);
  // Mean of the clipper over a step crossing the knee: (1/2 + 1) / 2 over 0 .. 2.
  EXPECT_NEAR(fx::adaa_shape(DistShape::Hard, 2.0f, 0.0f), 0.75f, 1e-6f);
}

TEST(DistortionTest, SilenceAndBiasStaySilentAndBadInputRecovers) {
  fx::DistortionFx d(kRate);
  const fx::FxSettings s = dist(DistShape::Fold, 9.0f, 0.7f);
  for (int i = 0; i < 2000; ++i) ASSERT_EQ(d.process({0.0f, 0.0f}, s).left, 0.0f);
  d.process({NAN, INFINITY}, s);
  for (int i = 0; i < 2000; ++i) ASSERT_TRUE(std::isfinite(d.process({0.1f, -0.1f}, s).right));
}

TEST(DistortionTest, ShapeChangeCrossfadesOverTenMilliseconds) {
  fx::DistortionFx d(kRate);
  const std::vector<float> x = ts::sine(1000, kRate, 300.0, 0.5);
  run(d, x, dist(DistShape::Soft, 5.0f));
  run(d, std::vector<float>(240, 0.2f), dist(DistShape::Fold, 5.0f));
  EXPECT_NEAR(d.left().crossfade, 0.5f, 1e-4f);
  EXPECT_EQ(d.left().outgoing_shape, DistShape::Soft);
  run(d, std::vector<float>(241, 0.2f), dist(DistShape::Fold, 5.0f));
  EXPECT_EQ(d.left().crossfade, 1.0f);
}

// A heavily driven sine comes out near the level that entered the shaper, and
// a sudden drop of more than 6 dB resets the slow level followers.
TEST(DistortionTest, LevelCompensationTracksTheShaperInput) {
  fx::DistortionFx d(kRate);
  const std::vector<float> x = ts::sine(48000, kRate, 500.0, 0.5);
  const std::vector<float> y = tail(run(d, x, dist(DistShape::Hard, 20.0f)), 4800);
  double power = 0.0;
  for (float v : y) power += double(v) * v;
  EXPECT_NEAR(ts::to_db(std::sqrt(power / double(y.size())) / (0.5 / std::sqrt(2.0))), 0.0, 0.5);

  const fx::DistortionChannel before = d.left();
  ASSERT_GT(before.slow_in, 0.25f * before.fast_in);
  run(d, ts::sine(480, kRate, 500.0, 0.05), dist(DistShape::Hard, 20.0f));
  EXPECT_LT(d.left().slow_in, 0.3f * before.slow_in);  // a 50 ms follower alone would still be near 0.8
}

// Tone and presence as the display draws them: with a linear shaper the ratio
// of two tones' levels follows svf_magnitude (the level compensation scales
// both alike), apart from the antiderivative step's two-point average at the
// doubled rate, |cos(pi f / 2 rate)|.
TEST(DistortionTest, ToneAndPresenceMatchTheDrawnCurve) {
  struct Case {
    float tone;
    float presence;
  };
  constexpr double lo = 250.0;
  constexpr double hi = 6000.0;
  for (const Case& c : {Case{0.0f, 0.0f}, Case{0.4f, 6.0f}, Case{1.0f, 12.0f}, Case{0.7f, -8.0f}}) {
    fx::FxSettings s = dist(DistShape::Hard, 1.0f);
    s.dist_tone = c.tone;
    s.dist_pres = c.presence;
    std::vector<float> x = ts::sine(24000, kRate, lo, 0.2);
    const std::vector<float> x2 = ts::sine(24000, kRate, hi, 0.2);
    for (std::size_t i = 0; i < x.size(); ++i) x[i] += x2[i];
    fx::DistortionFx d(kRate);
    const std::vector<float> y = tail(run(d, x, s), 4800);
    const double measured = ts::to_db(ts::bin_amplitude(y, kRate, hi) / ts::bin_amplitude(y, kRate, lo));
    const double drawn = ts::to_db(fx::svf_magnitude(c.tone, c.presence, float(hi), kRate) /
                                   fx::svf_magnitude(c.tone, c.presence, float(lo), kRate));
    const double average = ts::to_db(std::cos(ts::kTwoPi * hi / (4.0 * kRate)) / std::cos(ts::kTwoPi * lo / (4.0 * kRate)));
    EXPECT_NEAR(measured, drawn + average, 0.03) << c.tone << " " << c.presence;
  }
}

// Low keep 1 takes the band below the crossover out of the shaper and adds it
// back clean: a driven bass note stays almost undistorted.
TEST(DistortionTest, LowKeepPassesTheBassClean) {
  constexpr double f0 = 50.0;
  const auto third = [&](float keep) {
    fx::FxSettings s = dist(DistShape::Hard, 20.0f);
    s.dist_xover = 500.0f;
    s.dist_keep = keep;
    fx::DistortionFx d(kRate);
    return harmonic_db(tail(run(d, ts::sine(48000, kRate, f0, 0.5), s), 4800), f0, 3);
  };
  EXPECT_GT(third(0.0f), -15.0);
  EXPECT_LT(third(1.0f), -40.0);
}

}  // namespace
