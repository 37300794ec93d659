// Runs against samples: an effect's block step over a run of samples, and the
// chain's over a run through every live position, must answer the bits of
// the same samples taken one at a time, through setting changes between runs,
// channels that part, bad input, resets and the chain's switches and fades.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "fernhook/effects/chain.h"
#include "fernhook/effects/chorus.h"
#include "fernhook/effects/delay.h"
#include "fernhook/effects/distortion.h"
#include "fernhook/effects/eq.h"
#include "fernhook/effects/filter.h"
#include "fernhook/effects/flanger.h"
#include "fernhook/effects/reverb.h"
#include "fernhook/effects/rotary.h"
#include "fernhook/simd.h"

namespace fx = fernhook::effects;
using fx::EffectKind;

namespace {

constexpr float kRate = 48000.0f;
// Run lengths in turn: whole runs, single samples and odd lengths.
constexpr std::size_t kRuns[] = {64, 1, 17, 64, 5, 33, 64, 2, 63, 64, 64, 31, 8, 64};

float input(std::size_t i, bool right) {
  const float t = float(i);
  float x = 0.6f * std::sin(0.031f * t) + 0.25f * std::sin(0.71f * t);
  // Both channels alike at first and after the reset, then apart.
  if (right && i >= 3000 && i < 16000) x = 0.5f * std::sin(0.047f * t) - 0.2f * std::sin(1.3f * t);
  if (i == 5000) x = std::numeric_limits<float>::quiet_NaN();
  if (i == 5001) x = right ? std::numeric_limits<float>::infinity() : -1e30f;
  // A stretch of silence on both sides.
  if (i >= 19000 && i < 21000) x = 0.0f;
  return x;
}

// A settings change that takes effect with the first run from sample `at` on.
struct Edit {
  std::size_t at;
  std::function<void(fx::FxSettings&)> apply;
};

// The same, and what is done then to both copies of the effect besides, if
// anything (with the settings as changed).
template <class Effect>
struct EffectEdit {
  std::size_t at;
  std::function<void(fx::FxSettings&)> apply;
  std::function<void(Effect&, const fx::FxSettings&)> to_effect;
};

void expect_same_bits(float a, float b, std::size_t sample, const char* side) {
  ASSERT_EQ(std::bit_cast<std::uint32_t>(a), std::bit_cast<std::uint32_t>(b)) << side << " sample " << sample;
}

// What a Reverb's run leaves besides its output, where it can be seen: the
// same as the samples leave.
void expect_same_state(const fx::ReverbFx& one, const fx::ReverbFx& runs, std::size_t sample) {
  ASSERT_EQ(one.resting(), runs.resting()) << "run from " << sample;
  for (std::size_t t = 0; t < fx::ReverbFx::kTypeCount; ++t) {
    ASSERT_EQ(one.type_active(t), runs.type_active(t)) << "type " << t << " run from " << sample;
    ASSERT_NO_FATAL_FAILURE(expect_same_bits(one.type_weight(t), runs.type_weight(t), sample, "weight"));
  }
  ASSERT_EQ(one.room().stillness.still, runs.room().stillness.still) << "run from " << sample;
  ASSERT_EQ(one.hall().stillness.still, runs.hall().stillness.still) << "run from " << sample;
  ASSERT_EQ(one.plate().stillness.still, runs.plate().stillness.still) << "run from " << sample;
  ASSERT_EQ(one.predelay_left().write_pos(), runs.predelay_left().write_pos()) << "run from " << sample;
}

// An input signal: sample i of the left or the right channel.
using Input = float (*)(std::size_t i, bool right);

// Plays `samples` samples of `in` through two copies of one effect, one
// sample at a time and in runs, and compares every output (and the state
// after each run, for an effect that shows it).
template <class Effect, class E = Edit, class... Args>
void expect_runs_answer_as_samples(Input in, fx::FxSettings s, const std::vector<E>& edits, std::size_t samples,
                                   Args... args) {
  Effect one(args...), runs(args...);
  std::size_t next_edit = 0;
  std::size_t run = 0;
  std::array<float, fx::kMaxRun> in_l{}, in_r{}, out_l{}, out_r{};
  for (std::size_t i = 0; i < samples;) {
    for (; next_edit < edits.size() && edits[next_edit].at <= i; ++next_edit) {
      const E& edit = edits[next_edit];
      edit.apply(s);
      if constexpr (requires { edit.to_effect; }) {
        if (edit.to_effect) {
          edit.to_effect(one, s);
          edit.to_effect(runs, s);
        }
      }
    }
    if (i >= 16000 && i - 16000 < fx::kMaxRun) {
      one.reset();
      runs.reset();
    }
    const std::size_t n = std::min(kRuns[run++ % std::size(kRuns)], samples - i);
    for (std::size_t k = 0; k < n; ++k) {
      in_l[k] = in(i + k, false);
      in_r[k] = in(i + k, true);
    }
    if constexpr (requires { runs.process_block(in_l.data(), in_r.data(), out_l.data(), out_r.data(), n, s); }) {
      runs.process_block(in_l.data(), in_r.data(), out_l.data(), out_r.data(), n, s);
    } else {
      GTEST_SKIP() << "the effect has no block step";
    }
    for (std::size_t k = 0; k < n; ++k) {
      const fx::Stereo y = one.process({in_l[k], in_r[k]}, s);
      ASSERT_NO_FATAL_FAILURE(expect_same_bits(y.left, out_l[k], i + k, "left"));
      ASSERT_NO_FATAL_FAILURE(expect_same_bits(y.right, out_r[k], i + k, "right"));
    }
    if constexpr (requires { expect_same_state(one, runs, i); }) {
      ASSERT_NO_FATAL_FAILURE(expect_same_state(one, runs, i));
    }
    i += n;
  }
}

// The same with input().
template <class Effect, class E = Edit, class... Args>
void expect_runs_answer_as_samples(fx::FxSettings s, const std::vector<E>& edits, std::size_t samples,
                                   Args... args) {
  expect_runs_answer_as_samples<Effect>(input, s, edits, samples, args...);
}

constexpr std::size_t kSamples = 24000;

}  // namespace

// ---- Each effect ----------------------------------------------------------------

TEST(EffectRuns, FilterAnswersAsSamples) {
  fx::FxSettings s = fx::kInitFxSettings;
  s.filter_mix = 0.8f;
  s.filter_res = 0.7f;
  std::vector<Edit> edits = {
      {1500, [](auto& s) { s.filter_cutoff = 500.0f; }},
      {3000, [](auto& s) { s.filter_mode = 1; }},
      {5000, [](auto& s) { s.filter_cutoff = 5.0f, s.filter_res = 2.0f; }},
      {7000, [](auto& s) { s.filter_mode = 2, s.filter_cutoff = 3000.0f; }},
      {8000, [](auto& s) { s.filter_cutoff = 40000.0f, s.filter_res = std::numeric_limits<float>::quiet_NaN(); }},
      {9000, [](auto& s) { s.filter_mode = 9, s.filter_cutoff = std::numeric_limits<float>::quiet_NaN(); }},
      {9500, [](auto& s) { s.filter_mix = std::numeric_limits<float>::infinity(); }},
      {10000, [](auto& s) { s.filter_mode = 3, s.filter_cutoff = 12000.0f, s.filter_res = 0.0f, s.filter_mix = 1.0f; }},
      // A filter come to rest in the silence, retuned while it rests.
      {20000, [](auto& s) { s.filter_mode = 0, s.filter_cutoff = 300.0f; }},
  };
  // A cutoff that moves from run to run, across the parting and the reset.
  for (std::size_t at = 13000; at < 18000; at += 70) {
    edits.push_back({at, [at](auto& s) { s.filter_cutoff = 100.0f + 0.5f * float(at % 9000); }});
  }
  expect_runs_answer_as_samples<fx::FilterFx>(s, edits, kSamples, kRate);
}

namespace {

// The Distortion at one instruction set, for its block step built for each.
template <fernhook::SimdLevel kLevel>
struct DistortionAt : fx::DistortionFx {
  explicit DistortionAt(float rate) : fx::DistortionFx(rate) { set_simd_level(kLevel); }
};

}  // namespace

TEST(EffectRuns, DistortionAnswersAsSamplesOfEveryShape) {
  fx::FxSettings s = fx::kInitFxSettings;
  s.dist_mix = 0.7f;
  s.dist_drive = 6.0f;
  s.dist_pres = 4.0f;
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  // Each shape change fades over 480 samples, across runs; the reset finds
  // Fold, so its first sample starts a fade from the new channel's Soft.
  const std::vector<Edit> edits = {
      {2000, [](auto& s) { s.dist_shape = 1; }},
      {4000, [](auto& s) { s.dist_bias = 0.3f; }},
      {7000, [](auto& s) { s.dist_shape = 2; }},
      {7200, [](auto& s) { s.dist_shape = 0; }},  // before the fade to Fold ends
      {9000, [](auto& s) { s.dist_xover = 400.0f, s.dist_keep = 0.5f, s.dist_lcut = 90.0f; }},
      {12000, [](auto& s) { s.dist_drive = 20.0f, s.dist_pres = 0.0f, s.dist_shape = 2; }},
      {14000, [](auto& s) { s.dist_pres = -12.0f; }},
      {15000, [](auto& s) { s.dist_pres = 13.0f; }},
      {18000, [](auto& s) { s.dist_tone = 0.1f, s.dist_shape = 0; }},
      // In the silence, where the soft shaper's steps are short, its argument
      // jumps at a run's start; then the limits.
      {19500, [](auto& s) { s.dist_bias = -0.6f; }},
      {20000,
       [](auto& s) {
         s.dist_shape = 1, s.dist_bias = -1.0f, s.dist_drive = 1e6f, s.dist_keep = 1.0f, s.dist_mix = 1.0f;
         s.dist_tone = 0.0f, s.dist_lcut = 1e5f, s.dist_xover = 0.0f;
       }},
      {22000,
       [=](auto& s) {
         s.dist_shape = 7, s.dist_drive = nan, s.dist_bias = inf, s.dist_pres = nan, s.dist_tone = inf;
         s.dist_keep = -inf, s.dist_mix = nan, s.dist_lcut = nan, s.dist_xover = nan;
       }},
  };
  ASSERT_NO_FATAL_FAILURE(
      (expect_runs_answer_as_samples<DistortionAt<fernhook::SimdLevel::Sse2>>(s, edits, kSamples, kRate)));
  if (fernhook::simd_level_available(fernhook::SimdLevel::Avx2)) {
    expect_runs_answer_as_samples<DistortionAt<fernhook::SimdLevel::Avx2>>(s, edits, kSamples, kRate);
  }
}

namespace {

// An effect built for one instruction set, however the processor is.
template <class Effect, fernhook::SimdLevel kLevel>
struct EffectAt : Effect {
  explicit EffectAt(float rate) : Effect(rate) { this->set_simd_level(kLevel); }
};

}  // namespace

// Every voice count with either shape, each crossfade (a shape and a voice
// set at once, and a count change that waits for the crossfade before it),
// the tone filter switched in and out, drift on and off, a standing LFO and
// delays held at the line's end; at 48 kHz and at 44.1 kHz, whose line is
// too short for a whole run to be written ahead of its reads; through both
// instruction sets.
TEST(EffectRuns, ChorusAnswersAsSamples) {
  fx::FxSettings s = fx::kInitFxSettings;
  s.chorus_mix = 0.6f;
  s.chorus_voices = 4;
  s.chorus_drift = 0.5f;
  const std::vector<Edit> edits = {
      {2000, [](auto& s) { s.chorus_tone = 5000.0f; }},
      {3000, [](auto& s) { s.chorus_voices = 1, s.chorus_spread = 0.3f; }},
      {4000, [](auto& s) { s.chorus_shape = 1, s.chorus_voices = 3; }},
      {4200, [](auto& s) { s.chorus_voices = 2, s.chorus_drift = 0.0f; }},
      {6000, [](auto& s) { s.chorus_voices = 4, s.chorus_tone = 20000.0f; }},
      {7000, [](auto& s) { s.chorus_voices = 1, s.chorus_depth = 30.0f; }},
      {8000, [](auto& s) { s.chorus_delay = 60.0f, s.chorus_drift = 1.0f, s.chorus_tone = 300.0f; }},
      {9500, [](auto& s) { s.chorus_delay = 12.0f, s.chorus_depth = 4.0f, s.chorus_voices = 3; }},
      {11000, [](auto& s) { s.chorus_shape = 0, s.chorus_voices = 2, s.chorus_spread = 0.0f; }},
      {13000, [](auto& s) { s.chorus_rate = 7.0f, s.chorus_phase = 170.0f, s.chorus_tone = 20000.0f; }},
      {14500, [](auto& s) { s.chorus_voices = 3, s.chorus_rate = 0.0f; }},
      {17000, [](auto& s) { s.chorus_shape = 1, s.chorus_voices = 4, s.chorus_rate = 0.6f; }},
      {21000, [](auto& s) { s.chorus_shape = 0, s.chorus_voices = 1, s.chorus_tone = 5000.0f; }}};
  for (const float rate : {kRate, 44100.0f}) {
    SCOPED_TRACE(rate);
    ASSERT_NO_FATAL_FAILURE(
        (expect_runs_answer_as_samples<EffectAt<fx::ChorusFx, fernhook::SimdLevel::Sse2>>(s, edits, kSamples, rate)));
    ASSERT_NO_FATAL_FAILURE(
        (expect_runs_answer_as_samples<EffectAt<fx::ChorusFx, fernhook::SimdLevel::Avx2>>(s, edits, kSamples, rate)));
  }
}

// Both shapes, feedback of either sign and none, the damping in and out, and
// sweeps whose shortest delay lies far beyond a run, within one, a fraction
// past 1 sample, and at the 1 sample it is held to; through both
// instruction sets.
TEST(EffectRuns, FlangerAnswersAsSamples) {
  fx::FxSettings s = fx::kInitFxSettings;
  s.flanger_mix = 0.7f;
  s.flanger_fb = 0.9f;
  const std::vector<Edit> edits = {
      {2000, [](auto& s) { s.flanger_damp = 3000.0f; }},
      {6000, [](auto& s) { s.flanger_shape = 1, s.flanger_fb = -0.95f; }},
      {8000, [](auto& s) { s.flanger_delay = 1.0f, s.flanger_depth = 7.0f, s.flanger_rate = 2.0f; }},
      {9000, [](auto& s) { s.flanger_depth = 0.97f, s.flanger_rate = 12.0f; }},
      {10000, [](auto& s) { s.flanger_delay = 3.0f, s.flanger_rate = 4.0f, s.flanger_damp = 20000.0f; }},
      {13000, [](auto& s) { s.flanger_delay = 15.0f, s.flanger_depth = 0.1f, s.flanger_fb = 0.0f; }},
      {17000, [](auto& s) { s.flanger_shape = 0, s.flanger_phase = 30.0f, s.flanger_fb = 0.5f; }},
      {20000, [](auto& s) { s.flanger_delay = 1.5f, s.flanger_depth = 1.0f, s.flanger_damp = 800.0f; }}};
  ASSERT_NO_FATAL_FAILURE(
      (expect_runs_answer_as_samples<EffectAt<fx::FlangerFx, fernhook::SimdLevel::Sse2>>(s, edits, kSamples, kRate)));
  expect_runs_answer_as_samples<EffectAt<fx::FlangerFx, fernhook::SimdLevel::Avx2>>(s, edits, kSamples, kRate);
}

// Each type held long enough to run as blocks (ping-pong and the BBD at the
// shortest time, whose reads reach back less than a run; the BBD through the
// parted channels and the bad input), glides and fades between them, and
// feedback at 0, at its limit and past it. After the reset the tape plays its
// forgotten lines at once, and later the BBD and the clean engine each start
// again on forgotten lines and read them back across the edge of what they
// have written since.
TEST(EffectRuns, DelayAnswersAsSamplesOfEveryType) {
  fx::FxSettings s = fx::kInitFxSettings;
  s.delay_type = std::uint8_t(fx::DelayType::PingPong);
  s.delay_mix = 0.5f;
  s.delay_fb = 0.95f;
  s.delay_time = 0.001f;
  s.delay_lcut = 200.0f;
  s.delay_hcut = 6000.0f;
  expect_runs_answer_as_samples<fx::DelayFx>(
      s, {{3000, [](auto& s) { s.delay_type = 3, s.delay_fb = 2.0f; }},
          {8000, [](auto& s) { s.delay_type = 2, s.delay_fb = 0.8f; }},
          {17000, [](auto& s) { s.delay_type = 0, s.delay_time = 0.05f, s.delay_fb = 0.7f; }},
          {28000, [](auto& s) { s.delay_type = 3; }},
          {32000, [](auto& s) { s.delay_type = 0, s.delay_fb = 0.0f, s.delay_mix = 1.0f; }},
          {36000, [](auto& s) { s.delay_time = 0.1f, s.delay_fb = 0.95f, s.delay_hcut = 20000.0f; }}},
      44000, kRate, fx::DelayFx::kDefaultMaxTime);
}

TEST(EffectRuns, ReverbAnswersAsSamplesOfEveryType) {
  fx::FxSettings s = fx::kInitFxSettings;
  s.reverb_mix = 0.5f;
  const auto same = [](fx::FxSettings&) {};
  const auto predelay = [](float seconds) {
    return [seconds](fx::ReverbFx& r, const fx::FxSettings&) { r.set_predelay(seconds); };
  };
  // Fed silence after a reset, the Reverb comes to rest at once; sound wakes it.
  const auto rest = [](fx::ReverbFx& r, const fx::FxSettings& s) {
    r.reset();
    for (int i = 0; i < 3; ++i) r.process({}, s);
    ASSERT_TRUE(r.resting());
  };
  const auto reset = [](fx::ReverbFx& r, const fx::FxSettings&) { r.reset(); };
  // Each type after a type change, a faded-out one ringing on until it
  // retires, sizes gliding across gain updates, pre-delays that crossfade
  // (the longest of them), lines forgotten by the reset and tidied after
  // it, a wake from rest. At 8 kHz the shortest delays are shorter than a
  // run, so the networks take runs in pieces, and the longest pre-delay
  // reads where the run writes. The bad input meets a pre-delay crossfade
  // and the Hall, and a reset ends the tail of its huge sample, which would
  // drown every later bit. Type changes come in the middle of a fade (at 48
  // kHz, whose fades are longer) and back to a type still fading out or
  // ringing on, with all three running. Faded-out types retire inside runs,
  // on a run's first sample (at 8 kHz, the Room at 29082) and on its last
  // (at 8 kHz, the Plate at 70967). From 56000 on the input is silence: a
  // new Hall takes in nothing but zeros, fades out already quiet and
  // retires; started again, it lets the Reverb take the silent step from
  // the sample after the last faded-out type retires (at 48 kHz, inside the
  // run). Each instruction set takes it all.
  const std::vector<EffectEdit<fx::ReverbFx>> edits = {
      {1000, [](auto& s) { s.reverb_size = 0.95f; }},
      {2000, same, predelay(0.03f)},
      {3000, [](auto& s) { s.reverb_type = 1, s.reverb_size = 1.0f; }},
      {4500, same, predelay(0.0f)},
      {5500, same, reset},
      {6000, [](auto& s) { s.reverb_size = 0.4f, s.reverb_damp = 0.1f; }},
      {7000, [](auto& s) { s.reverb_type = 2, s.reverb_damp = 0.9f; }},
      {7400, [](auto& s) { s.reverb_type = 1; }},
      {7700, [](auto& s) { s.reverb_type = 0; }},
      {8200, [](auto& s) { s.reverb_type = 2; }},
      {9000, [](auto& s) { s.reverb_size = 0.0f; }},
      {11000, [](auto& s) { s.reverb_width = 0.2f, s.reverb_size = 0.1f; }},
      {12000, same, predelay(0.25f)},
      {14000, [](auto& s) { s.reverb_type = 0; }},
      {16500, same, [](fx::ReverbFx& r, const fx::FxSettings&) { r.tidy(std::size_t{1} << 20); }},
      {16500, same, predelay(0.01f)},
      {18400, [](auto& s) { s.reverb_type = 1; }},
      {30000, [](auto& s) { s.reverb_size = 0.7f, s.reverb_width = 1.0f; }},
      {36000, same, rest},
      {44000, [](auto& s) { s.reverb_type = 2; }, rest},
      {50050, [](auto& s) { s.reverb_type = 0, s.reverb_size = 0.0f; }},
      {56000, same, predelay(0.0f)},
      {57500, [](auto& s) { s.reverb_type = 1; }},
      {57600, [](auto& s) { s.reverb_type = 2; }},
      {70000, [](auto& s) { s.reverb_type = 1; }},
  };
  const Input into_silence = [](std::size_t i, bool right) { return i < 56000 ? input(i, right) : 0.0f; };
  for (const float rate : {kRate, 8000.0f}) {
    SCOPED_TRACE(rate);
    ASSERT_NO_FATAL_FAILURE((expect_runs_answer_as_samples<EffectAt<fx::ReverbFx, fernhook::SimdLevel::Sse2>>(
        into_silence, s, edits, 125000, rate)));
    ASSERT_NO_FATAL_FAILURE((expect_runs_answer_as_samples<EffectAt<fx::ReverbFx, fernhook::SimdLevel::Avx2>>(
        into_silence, s, edits, 125000, rate)));
  }
}

TEST(EffectRuns, EqAnswersAsSamples) {
  // Every band switches on and off between runs, linked and parted, some of
  // them again in the middle of a fade; values past their limits and values
  // that are not numbers switch bands or hold them at the limits.
  constexpr float kNan = std::numeric_limits<float>::quiet_NaN();
  fx::FxSettings s = fx::kInitFxSettings;
  s.eq_mix = 0.9f;
  s.eq_lgain = 6.0f;
  s.eq_mgain = -4.0f;
  expect_runs_answer_as_samples<fx::EqFx>(
      s, {{600, [](auto& s) { s.eq_lcut = 80.0f, s.eq_hcut = 9000.0f; }},
          {800, [](auto& s) { s.eq_hgain = 5.0f, s.eq_mq = 3.0f; }},
          {1600, [](auto& s) { s.eq_lcut = 20.0f, s.eq_lgain = 0.0f; }},
          {1800, [](auto& s) { s.eq_lgain = -40.0f; }},
          {3400, [](auto& s) { s.eq_mgain = 0.0f, s.eq_hgain = 0.005f, s.eq_hcut = 20000.0f; }},
          {3600, [](auto& s) { s.eq_hcut = 5000.0f; }},
          {4200, [](auto& s) { s.eq_lcut = 30000.0f, s.eq_mgain = 40.0f, s.eq_mq = 50.0f, s.eq_hgain = -30.0f; }},
          {6000, [](auto& s) { s.eq_mfreq = kNan, s.eq_mix = kNan; }},
          {7000, [](auto& s) { s.eq_mfreq = 200.0f, s.eq_mq = 0.01f, s.eq_mix = 1.0f, s.eq_hcut = 19999.0f; }},
          {9000, [](auto& s) { s.eq_lcut = 20.0f, s.eq_lfreq = kNan, s.eq_hfreq = 30000.0f; }},
          {11000, [](auto& s) { s.eq_lfreq = 60.0f, s.eq_lcut = 200.0f; }},
          {17000, [](auto& s) { s.eq_hgain = 0.0f, s.eq_hcut = 20000.0f, s.eq_mix = 0.5f; }},
          {18500, [](auto& s) { s.eq_hgain = -2.0f, s.eq_mgain = 0.0f; }},
          {20000, [](auto& s) { s.eq_mgain = 3.0f, s.eq_lcut = 20.0f; }}},
      kSamples, kRate);
}

// The Rotary built for one instruction set, however the processor is.
template <fernhook::SimdLevel kLevel>
struct RotaryAt : fx::RotaryFx {
  explicit RotaryAt(float rate) : fx::RotaryFx(rate) { set_simd_level(kLevel); }
};

TEST(EffectRuns, RotaryAnswersAsSamples) {
  fx::FxSettings s = fx::kInitFxSettings;
  s.rotary_mix = 0.8f;
  s.rotary_speed = std::uint8_t(fx::RotarySpeed::Fast);
  // Every speed (and one outside the list), the brake, and Distance, Spread,
  // Balance and Mix at and beyond their limits.
  const std::vector<Edit> edits{
      {3000, [](auto& s) { s.rotary_dist = 2.0f, s.rotary_spread = 180.0f; }},
      {6000, [](auto& s) { s.rotary_brake = 1; }},
      {9000, [](auto& s) { s.rotary_brake = 0, s.rotary_bal = 0.7f; }},
      {11000, [](auto& s) { s.rotary_speed = std::uint8_t(fx::RotarySpeed::Stop), s.rotary_dist = 0.1f; }},
      {14000, [](auto& s) { s.rotary_speed = std::uint8_t(fx::RotarySpeed::Slow), s.rotary_spread = 0.0f; }},
      {17000, [](auto& s) { s.rotary_speed = 9, s.rotary_dist = NAN, s.rotary_bal = -1.0f, s.rotary_mix = 1.0f; }},
      {21000, [](auto& s) {
         s.rotary_speed = std::uint8_t(fx::RotarySpeed::Fast), s.rotary_spread = 400.0f, s.rotary_bal = 1.0f;
       }}};
  // At the lowest rate the lines are shortest beside a run.
  for (const float rate : {kRate, fx::kMinSampleRate, 192000.0f}) {
    SCOPED_TRACE(rate);
    ASSERT_NO_FATAL_FAILURE(expect_runs_answer_as_samples<fx::RotaryFx>(s, edits, kSamples, rate));
  }
  expect_runs_answer_as_samples<RotaryAt<fernhook::SimdLevel::Sse2>>(s, edits, kSamples, kRate);
}

// ---- The chain ---------------------------------------------------------------

namespace {

// Run lengths for the chain: those above, and one longer than the longest
// run, which the chain takes in pieces of that; it comes first in a block
// (see TwoChains::play), so the chain may come to quiet inside it.
constexpr std::size_t kChainRuns[] = {64, 1, 17, 64, 5, 33, 64, 2, 100, 63, 64, 31, 8, 64, 3, 29};

// What a chain's run leaves besides its output: the same as its samples leave.
void expect_same_state(const fx::FxChain& one, const fx::FxChain& runs, std::size_t sample) {
  for (std::size_t k = 0; k < fx::kEffectCount; ++k) {
    const auto kind = EffectKind(k);
    ASSERT_EQ(one.active(kind), runs.active(kind)) << "kind " << k << " run from " << sample;
    ASSERT_EQ(one.reset_pending(kind), runs.reset_pending(kind)) << "kind " << k << " run from " << sample;
    ASSERT_NO_FATAL_FAILURE(expect_same_bits(one.fade(kind), runs.fade(kind), sample, "fade"));
    ASSERT_NO_FATAL_FAILURE(expect_same_bits(one.input_ramp(kind), runs.input_ramp(kind), sample, "ramp"));
  }
  ASSERT_NO_FATAL_FAILURE(expect_same_bits(one.reorder_gain(), runs.reorder_gain(), sample, "reorder"));
  ASSERT_EQ(one.playing_order(), runs.playing_order()) << "run from " << sample;
  ASSERT_EQ(one.order(), runs.order()) << "run from " << sample;
  ASSERT_EQ(one.quiet(), runs.quiet()) << "run from " << sample;
}

// Two chains fed alike, one through process() and one through process_block(),
// with the same blocks prepared for both.
struct TwoChains {
  fx::FxChain one{kRate};
  fx::FxChain runs{kRate};
  std::array<std::int32_t, 8> slots{1, 2, 3, 4, 5, 6, 7, 8};
  std::array<std::uint8_t, 8> on{};
  float predelay = 0.02f;
  fx::FxSettings s = fx::kInitFxSettings;
  std::size_t played = 0;
  std::size_t run = 0;

  void prepare() {
    one.prepare_block(slots, on, predelay);
    runs.prepare_block(slots, on, predelay);
  }
  // `samples` samples in runs, a block prepared before every fourth run, as
  // a host's blocks of a few runs each: a change of the flags or the order
  // is taken at the next block.
  void play(std::size_t samples, float level = 1.0f) {
    std::array<float, 128> l{}, r{};
    for (std::size_t i = 0; i < samples;) {
      if (run % 4 == 0) prepare();
      const std::size_t n = std::min(kChainRuns[run++ % std::size(kChainRuns)], samples - i);
      for (std::size_t k = 0; k < n; ++k) {
        l[k] = level * input(played + i + k, false);
        r[k] = level * input(played + i + k, true);
      }
      const std::array<float, 128> in_l = l, in_r = r;
      runs.process_block(l.data(), r.data(), n, s);
      for (std::size_t k = 0; k < n; ++k) {
        const fx::Stereo y = one.process({in_l[k], in_r[k]}, s);
        ASSERT_NO_FATAL_FAILURE(expect_same_bits(y.left, l[k], played + i + k, "left"));
        ASSERT_NO_FATAL_FAILURE(expect_same_bits(y.right, r[k], played + i + k, "right"));
      }
      ASSERT_NO_FATAL_FAILURE(expect_same_state(one, runs, played + i));
      i += n;
    }
    played += samples;
  }
};

void set_all_mixes(fx::FxSettings& s, float mix) {
  s.filter_mix = s.dist_mix = s.chorus_mix = s.flanger_mix = mix;
  s.delay_mix = s.reverb_mix = s.eq_mix = s.rotary_mix = mix;
}

constexpr std::size_t kind(EffectKind k) { return std::size_t(k); }

}  // namespace

TEST(ChainRuns, AnswerAsSamplesThroughSwitchesFadesAndReorders) {
  // Each step changes the chain's flags, order or settings (or resets both
  // chains), then plays. A switch fade and an input ramp take 480 samples
  // here and a reorder 240 each way, so with the run lengths above stops,
  // ramp ends and swaps fall on runs' first and last samples and inside them.
  struct Step {
    const char* what;
    std::function<void(TwoChains&)> change;
    std::size_t samples;
    float level = 1.0f;
    bool ends_quiet = false;
  };
  const std::vector<Step> steps{
      {"the Reverb alone, started at full fade as in a new chain",
       [](TwoChains& c) {
         set_all_mixes(c.s, 0.5f);
         c.s.eq_lgain = 4.0f;
         c.s.delay_time = 0.05f;
         c.on[kind(EffectKind::Reverb)] = 1;
       },
       3000},
      {"every effect switched on at once", [](TwoChains& c) { c.on.fill(1); }, 3000},
      {"a reorder while steady", [](TwoChains& c) { c.slots = {8, 7, 6, 5, 4, 3, 2, 1}; }, 2000},
      {"a steady effect stopped by a Mix of 0", [](TwoChains& c) { c.s.chorus_mix = 0.0f; }, 1000},
      {"its Mix back: a start at full fade", [](TwoChains& c) { c.s.chorus_mix = 0.4f; }, 200},
      {"a Mix of 0 during that ramp stops it at once", [](TwoChains& c) { c.s.chorus_mix = 0.0f; }, 300},
      {"two switched off", [](TwoChains& c) { c.on[kind(EffectKind::Delay)] = c.on[kind(EffectKind::Rotary)] = 0; },
       200},
      {"one back on during its fade-out", [](TwoChains& c) { c.on[kind(EffectKind::Rotary)] = 1; }, 300},
      {"the other back on after its stop, with the Chorus's Mix",
       [](TwoChains& c) {
         c.on[kind(EffectKind::Delay)] = 1;
         c.s.chorus_mix = 0.6f;
       },
       150},
      {"a Mix of 0 during a switch-on's ramp runs it on to the ramp's end",
       [](TwoChains& c) { c.s.delay_mix = 0.0f; }, 1000},
      {"the EQ switched off", [](TwoChains& c) { c.on[kind(EffectKind::Eq)] = 0; }, 600},
      {"the EQ switched on", [](TwoChains& c) { c.on[kind(EffectKind::Eq)] = 1; }, 150},
      {"switched off again before its ramp ends, so it stops during the ramp",
       [](TwoChains& c) { c.on[kind(EffectKind::Eq)] = 0; }, 400},
      {"and on again", [](TwoChains& c) { c.on[kind(EffectKind::Eq)] = 1; }, 600},
      {"switch-ons at Mix 1 and switch-offs, the order changing with them",
       [](TwoChains& c) {
         set_all_mixes(c.s, 1.0f);
         c.on[kind(EffectKind::Filter)] = c.on[kind(EffectKind::Eq)] = 0;
         c.slots = {3, 1, 4, 6, 2, 8, 5, 7};
       },
       1000},
      {"those back on and others off",
       [](TwoChains& c) {
         c.on[kind(EffectKind::Filter)] = c.on[kind(EffectKind::Eq)] = 1;
         c.on[kind(EffectKind::Chorus)] = c.on[kind(EffectKind::Distortion)] = 0;
       },
       100},
      {"an order arriving while the chain fades out", [](TwoChains& c) { c.slots = {2, 4, 6, 8, 1, 3, 5, 7}; }, 120},
      {"another just after the swap", [](TwoChains& c) { c.slots = {1, 2, 3, 4, 5, 6, 7, 8}; }, 2000},
      {"switched on at a Mix of 0: waiting", [](TwoChains& c) {
         c.s.chorus_mix = 0.0f;
         c.on[kind(EffectKind::Chorus)] = 1;
       },
       500},
      {"that Mix rising: a fade-in", [](TwoChains& c) { c.s.chorus_mix = 0.7f; }, 1000},
      {"the Distortion back on at a Mix of 0, a switch-off and a reorder",
       [](TwoChains& c) {
         c.s.dist_mix = 0.0f;
         c.on[kind(EffectKind::Distortion)] = 1;
         c.on[kind(EffectKind::Flanger)] = 0;
         c.slots = {5, 6, 7, 8, 1, 2, 3, 4};
       },
       150},
      {"a reset in the middle of those fades", [](TwoChains& c) {
         c.one.reset();
         c.runs.reset();
       },
       2000},
      {"everything off but the Reverb, fading out in silence",
       [](TwoChains& c) {
         c.on.fill(0);
         c.on[kind(EffectKind::Reverb)] = 1;
         c.s.reverb_size = 0.0f;
       },
       2000, 0.0f},
      // A small room dies out to exact zeros within a few seconds.
      {"silence into a resting Reverb alone", [](TwoChains&) {}, 500000, 0.0f, true},
      {"the Reverb switched off in that silence", [](TwoChains& c) { c.on[kind(EffectKind::Reverb)] = 0; }, 600,
       0.0f, true},
      {"and on again: it fades in on silence and comes to rest",
       [](TwoChains& c) { c.on[kind(EffectKind::Reverb)] = 1; }, 500000, 0.0f, true},
      {"the sound back", [](TwoChains&) {}, 3000},
      {"nothing on at all", [](TwoChains& c) { c.on.fill(0); }, 3000, 1.0f, true},
  };
  TwoChains c;
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    step.change(c);
    ASSERT_NO_FATAL_FAILURE(c.play(step.samples, step.level));
    EXPECT_EQ(c.runs.quiet(), step.ends_quiet);
  }
}

namespace {

// Every knob of the settings record: those whose value glides sample by sample.
constexpr float fx::FxSettings::* kKnobs[] = {
    &fx::FxSettings::dist_drive,    &fx::FxSettings::dist_tone,     &fx::FxSettings::dist_mix,
    &fx::FxSettings::dist_bias,     &fx::FxSettings::dist_lcut,     &fx::FxSettings::dist_pres,
    &fx::FxSettings::dist_xover,    &fx::FxSettings::dist_keep,     &fx::FxSettings::chorus_rate,
    &fx::FxSettings::chorus_depth,  &fx::FxSettings::chorus_delay,  &fx::FxSettings::chorus_mix,
    &fx::FxSettings::chorus_spread, &fx::FxSettings::chorus_phase,  &fx::FxSettings::chorus_tone,
    &fx::FxSettings::chorus_drift,  &fx::FxSettings::delay_time,    &fx::FxSettings::delay_fb,
    &fx::FxSettings::delay_mix,     &fx::FxSettings::delay_lcut,    &fx::FxSettings::delay_hcut,
    &fx::FxSettings::reverb_size,   &fx::FxSettings::reverb_damp,   &fx::FxSettings::reverb_width,
    &fx::FxSettings::reverb_mix,    &fx::FxSettings::flanger_rate,  &fx::FxSettings::flanger_depth,
    &fx::FxSettings::flanger_delay, &fx::FxSettings::flanger_fb,    &fx::FxSettings::flanger_mix,
    &fx::FxSettings::flanger_phase, &fx::FxSettings::flanger_damp,  &fx::FxSettings::filter_cutoff,
    &fx::FxSettings::filter_res,    &fx::FxSettings::filter_mix,    &fx::FxSettings::eq_lcut,
    &fx::FxSettings::eq_lfreq,      &fx::FxSettings::eq_lgain,      &fx::FxSettings::eq_mfreq,
    &fx::FxSettings::eq_mgain,      &fx::FxSettings::eq_mq,         &fx::FxSettings::eq_hfreq,
    &fx::FxSettings::eq_hgain,      &fx::FxSettings::eq_hcut,       &fx::FxSettings::eq_mix,
    &fx::FxSettings::rotary_dist,   &fx::FxSettings::rotary_spread, &fx::FxSettings::rotary_bal,
    &fx::FxSettings::rotary_mix,
};

}  // namespace

TEST(ChainRuns, KnobsThatGlideTakeOnlyTheirEffectSampleBySample) {
  // All eight effects running; then each knob in turn glides through runs,
  // its effect marked as moving by the knob's own bit, and the chain's
  // answer to a record for every sample is compared with process() sample
  // by sample. A knob that belonged to another effect than its bit says
  // would leave its own effect on the first record, and show. Then Mixes
  // that glide to 0 and back stop and start their effects inside runs, with
  // a second effect's knob moving.
  TwoChains c;
  c.on.fill(1);
  set_all_mixes(c.s, 0.5f);
  c.s.eq_lgain = 4.0f;
  c.s.dist_drive = 3.0f;
  ASSERT_NO_FATAL_FAILURE(c.play(4800));
  std::array<fx::FxSettings, 64> records;
  std::array<float, 64> l{}, r{};
  std::size_t played = c.played;
  // `n` samples with the knobs stepping on every one, and `each` changing
  // anything else before a sample's record is taken.
  const auto glide = [&](const std::vector<std::pair<float fx::FxSettings::*, float>>& knobs, std::size_t n,
                         const std::function<void(std::size_t)>& each = nullptr) {
    std::uint32_t moving = 0;
    for (const auto& [knob, step] : knobs) moving |= fx::FxChain::knob_effect(knob);
    for (std::size_t k = 0; k < n; ++k) {
      for (const auto& [knob, step] : knobs) c.s.*knob = std::max(0.0f, c.s.*knob + step);
      if (each) each(k);
      records[k] = c.s;
      l[k] = input(played + k, false);
      r[k] = input(played + k, true);
    }
    const std::array<float, 64> in_l = l, in_r = r;
    c.runs.process_moving(l.data(), r.data(), n, records.data(), moving);
    for (std::size_t k = 0; k < n; ++k) {
      const fx::Stereo y = c.one.process({in_l[k], in_r[k]}, records[k]);
      ASSERT_NO_FATAL_FAILURE(expect_same_bits(y.left, l[k], played + k, "left"));
      ASSERT_NO_FATAL_FAILURE(expect_same_bits(y.right, r[k], played + k, "right"));
    }
    ASSERT_NO_FATAL_FAILURE(expect_same_state(c.one, c.runs, played));
    played += n;
  };
  for (const auto knob : kKnobs) {
    SCOPED_TRACE(std::string("knob at ") + std::to_string(reinterpret_cast<const char*>(&(c.s.*knob)) -
                                                          reinterpret_cast<const char*>(&c.s)));
    ASSERT_NE(fx::FxChain::knob_effect(knob), 0u);
    const float step = std::max(std::fabs(c.s.*knob), 1.0f) * 1e-3f;
    for (const std::size_t n : {64, 17, 33}) ASSERT_NO_FATAL_FAILURE(glide({{knob, step}}, n));
  }
  // The Reverb's size gliding while its type changes inside the run (its
  // steps then go sample by sample), and gliding on through the type fade.
  for (const std::uint8_t type : {1, 2}) {
    const auto switch_type = [&](std::size_t k) {
      if (k == 20) c.s.reverb_type = type;
    };
    ASSERT_NO_FATAL_FAILURE(glide({{&fx::FxSettings::reverb_size, 0.002f}}, 64, switch_type));
    for (int run = 0; run < 30; ++run) ASSERT_NO_FATAL_FAILURE(glide({{&fx::FxSettings::reverb_size, -0.001f}}, 64));
  }
  // The Delay's Mix down to 0 inside a run and back up inside another, the
  // Rotary's distance gliding alongside.
  c.s.delay_mix = 0.02f;
  ASSERT_NO_FATAL_FAILURE(glide({{&fx::FxSettings::delay_mix, -0.001f}, {&fx::FxSettings::rotary_dist, 0.001f}}, 64));
  ASSERT_EQ(c.runs.active(EffectKind::Delay), false);
  ASSERT_NO_FATAL_FAILURE(glide({{&fx::FxSettings::delay_mix, 0.0005f}, {&fx::FxSettings::rotary_dist, 0.001f}}, 40));
  ASSERT_EQ(c.runs.active(EffectKind::Delay), true);
  ASSERT_NO_FATAL_FAILURE(glide({{&fx::FxSettings::delay_mix, 0.001f}}, 64));
}
