// The effects' shortcuts against their plain forms: the per-sample step built
// for AVX2 must answer the SSE2 build's bits, through setting changes,
// channels that part, bad input and a reset; and a reset effect, which keeps
// what it worked out before, must answer a new one's bits.

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <vector>

#include "fernhook/effects/chorus.h"
#include "fernhook/effects/distortion.h"
#include "fernhook/effects/flanger.h"
#include "fernhook/effects/reverb.h"
#include "fernhook/effects/rotary.h"
#include "fernhook/simd.h"

namespace fx = fernhook::effects;
using fernhook::SimdLevel;

namespace {

constexpr float kRate = 48000.0f;
constexpr int kSamples = 24000;

// A settings change at a sample.
struct Edit {
  int at;
  std::function<void(fx::FxSettings&)> apply;
};

float input(int i, bool right) {
  const float t = float(i);
  float x = 0.6f * std::sin(0.031f * t) + 0.25f * std::sin(0.71f * t);
  // Both channels alike at first and after the reset, then apart.
  if (right && i >= 3000 && i < 16000) x = 0.5f * std::sin(0.047f * t) - 0.2f * std::sin(1.3f * t);
  if (i == 5000) x = std::numeric_limits<float>::quiet_NaN();
  if (i == 5001) x = right ? std::numeric_limits<float>::infinity() : -1e30f;
  return x;
}

void expect_same_bits(const fx::Stereo& a, const fx::Stereo& b, int sample) {
  ASSERT_EQ(std::bit_cast<std::uint32_t>(a.left), std::bit_cast<std::uint32_t>(b.left)) << sample;
  ASSERT_EQ(std::bit_cast<std::uint32_t>(a.right), std::bit_cast<std::uint32_t>(b.right)) << sample;
}

template <class Effect>
void expect_levels_agree(fx::FxSettings s, const std::vector<Edit>& edits) {
  if (!fernhook::simd_level_available(SimdLevel::Avx2)) GTEST_SKIP() << "no AVX2 here";
  Effect base(kRate), wide(kRate);
  base.set_simd_level(SimdLevel::Sse2);
  wide.set_simd_level(SimdLevel::Avx2);
  std::size_t next = 0;
  for (int i = 0; i < kSamples; ++i) {
    while (next < edits.size() && edits[next].at == i) edits[next++].apply(s);
    if (i == 16000) {
      base.reset();
      wide.reset();
    }
    const fx::Stereo in{input(i, false), input(i, true)};
    ASSERT_NO_FATAL_FAILURE(expect_same_bits(base.process(in, s), wide.process(in, s), i));
  }
}

TEST(SimdLevels, DistortionAnswersAlike) {
  fx::FxSettings s = fx::kInitFxSettings;
  s.dist_mix = 0.7f;
  s.dist_drive = 6.0f;
  s.dist_pres = 4.0f;
  expect_levels_agree<fx::DistortionFx>(
      s, {{2000, [](auto& s) { s.dist_shape = 1; }},
          {4000, [](auto& s) { s.dist_bias = 0.3f; }},
          {7000, [](auto& s) { s.dist_shape = 2; }},
          {9000, [](auto& s) { s.dist_xover = 400.0f, s.dist_keep = 0.5f, s.dist_lcut = 90.0f; }},
          {12000, [](auto& s) { s.dist_drive = 20.0f, s.dist_pres = 0.0f, s.dist_shape = 0; }},
          {18000, [](auto& s) { s.dist_tone = 0.1f; }}});
}

TEST(SimdLevels, ChorusAnswersAlike) {
  fx::FxSettings s = fx::kInitFxSettings;
  s.chorus_mix = 0.6f;
  s.chorus_voices = 4;
  s.chorus_drift = 0.5f;
  expect_levels_agree<fx::ChorusFx>(
      s, {{2000, [](auto& s) { s.chorus_tone = 5000.0f; }},
          {4000, [](auto& s) { s.chorus_shape = 1, s.chorus_voices = 3; }},
          {8000, [](auto& s) { s.chorus_voices = 1, s.chorus_depth = 30.0f; }},
          {11000, [](auto& s) { s.chorus_shape = 0, s.chorus_voices = 2, s.chorus_spread = 0.3f; }},
          {13000, [](auto& s) { s.chorus_rate = 7.0f, s.chorus_phase = 170.0f, s.chorus_tone = 20000.0f; }}});
}

TEST(SimdLevels, FlangerAnswersAlike) {
  fx::FxSettings s = fx::kInitFxSettings;
  s.flanger_mix = 0.7f;
  s.flanger_fb = 0.9f;
  expect_levels_agree<fx::FlangerFx>(
      s, {{2000, [](auto& s) { s.flanger_damp = 3000.0f; }},
          {6000, [](auto& s) { s.flanger_shape = 1, s.flanger_fb = -0.95f; }},
          {10000, [](auto& s) { s.flanger_rate = 4.0f, s.flanger_depth = 7.0f, s.flanger_damp = 20000.0f; }},
          {17000, [](auto& s) { s.flanger_shape = 0, s.flanger_phase = 30.0f; }}});
}

TEST(SimdLevels, RotaryAnswersAlike) {
  fx::FxSettings s = fx::kInitFxSettings;
  s.rotary_mix = 0.8f;
  s.rotary_speed = std::uint8_t(fx::RotarySpeed::Fast);
  expect_levels_agree<fx::RotaryFx>(
      s, {{3000, [](auto& s) { s.rotary_dist = 2.0f, s.rotary_spread = 180.0f; }},
          {6000, [](auto& s) { s.rotary_brake = 1; }},
          {9000, [](auto& s) { s.rotary_brake = 0, s.rotary_bal = 0.7f; }},
          {14000, [](auto& s) { s.rotary_speed = std::uint8_t(fx::RotarySpeed::Slow), s.rotary_spread = 0.0f; }}});
}

// Every type, the bad input in the Hall, and the Room and the Plate after the
// reset, each taking over while another fades out.
TEST(SimdLevels, ReverbAnswersAlike) {
  fx::FxSettings s = fx::kInitFxSettings;
  s.reverb_mix = 0.5f;
  s.reverb_size = 0.9f;
  expect_levels_agree<fx::ReverbFx>(
      s, {{2000, [](auto& s) { s.reverb_type = 1; }},
          {3500, [](auto& s) { s.reverb_type = 2, s.reverb_damp = 0.9f; }},
          {4500, [](auto& s) { s.reverb_type = 1, s.reverb_size = 0.3f; }},
          {16000, [](auto& s) { s.reverb_type = 0, s.reverb_damp = 0.1f; }},
          {19000, [](auto& s) { s.reverb_type = 2, s.reverb_size = 1.0f; }},
          {22000, [](auto& s) { s.reverb_type = 0; }}});
}

// A reset effect keeps what it has worked out from the rate and the settings
// (the Distortion its rate constants and filter tuning, the Chorus and Flanger
// their plans and coefficients); it must still answer a new effect's bits.
template <class Effect>
void expect_reset_answers_as_new(const fx::FxSettings& played, const fx::FxSettings& s) {
  Effect used(kRate), fresh(kRate);
  for (int i = 0; i < 6000; ++i) used.process({input(i, false), input(i, true)}, played);
  used.reset();
  for (int i = 0; i < 6000; ++i) {
    const fx::Stereo in{input(i, false), input(i, true)};
    ASSERT_NO_FATAL_FAILURE(expect_same_bits(used.process(in, s), fresh.process(in, s), i));
  }
}

TEST(EffectReset, AnswersAsANewEffect) {
  fx::FxSettings s = fx::kInitFxSettings;
  s.dist_mix = s.chorus_mix = s.flanger_mix = 0.7f;
  s.dist_drive = 5.0f;
  s.dist_pres = 3.0f;
  s.chorus_voices = 3;
  s.chorus_tone = 7000.0f;
  s.chorus_drift = 0.4f;
  s.flanger_damp = 4000.0f;
  fx::FxSettings played = s;
  played.dist_shape = 2;
  played.dist_xover = 300.0f;
  played.chorus_voices = 4;
  played.chorus_shape = 1;
  played.flanger_shape = 1;
  for (const fx::FxSettings& before : {s, played}) {
    expect_reset_answers_as_new<fx::DistortionFx>(before, s);
    expect_reset_answers_as_new<fx::ChorusFx>(before, s);
    expect_reset_answers_as_new<fx::FlangerFx>(before, s);
  }
}

}  // namespace
