// Per-sample cost of the effects chain at 48 kHz: everything off, each effect
// on alone with settings that exercise its whole path, all eight together,
// and the cost of building the chain.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <string>
#include <vector>

#include "bench/per_sample.h"
#include "fernhook/effects/chain.h"

namespace fx = fernhook::effects;

namespace {

constexpr float kRate = 48000.0f;
constexpr std::size_t kBlock = 512;
constexpr int kNone = 8;
constexpr int kAll = 9;

// Every effect at work: Mix 0.5, the heavier type, shape or voice count.
fx::FxSettings busy_settings() {
  fx::FxSettings s = fx::kInitFxSettings;
  s.filter_mix = s.dist_mix = s.chorus_mix = s.flanger_mix = s.delay_mix = s.reverb_mix = s.eq_mix = s.rotary_mix =
      0.5f;
  s.filter_res = 0.6f;
  s.dist_drive = 6.0f;
  s.dist_pres = 4.0f;
  s.chorus_voices = 4;
  s.chorus_drift = 0.5f;
  s.chorus_tone = 8000.0f;
  s.flanger_damp = 6000.0f;
  s.delay_type = std::uint8_t(fx::DelayType::Bbd);
  s.reverb_type = std::uint8_t(fx::ReverbType::Hall);
  s.reverb_size = 1.0f;
  s.eq_lcut = 40.0f;
  s.eq_lgain = 3.0f;
  s.eq_mgain = -4.0f;
  s.eq_hgain = 2.0f;
  s.eq_hcut = 15000.0f;
  s.rotary_speed = std::uint8_t(fx::RotarySpeed::Fast);
  return s;
}

constexpr const char* kNames[] = {"Filter", "Distortion", "Chorus", "Flanger", "Delay (BBD)",
                                  "Reverb (Hall at size 1)", "EQ", "Rotary (Fast)"};

// One block of a steady tone through the chain, as the process loop runs it.
struct ChainRun {
  std::array<std::uint8_t, fx::kEffectCount> on{};
  std::array<std::int32_t, fx::kEffectCount> slots{1, 2, 7, 3, 4, 5, 8, 6};
  std::vector<float> input = [] {
    std::vector<float> x(kBlock);
    for (std::size_t i = 0; i < kBlock; ++i) x[i] = 0.5f * std::sin(0.0577f * float(i));
    return x;
  }();

  // In runs of the chain's longest run, as the process loop hands them over
  // while the settings stand still.
  void block(fx::FxChain& chain, const fx::FxSettings& s) const {
    chain.prepare_block(slots, on, 0.0f);
    std::array<float, fx::kMaxRun> left, right;
    for (std::size_t i = 0; i < kBlock; i += fx::kMaxRun) {
      const std::size_t n = std::min(fx::kMaxRun, kBlock - i);
      std::copy_n(input.data() + i, n, left.data());
      std::copy_n(input.data() + i, n, right.data());
      chain.process_block(left.data(), right.data(), n, s);
      benchmark::DoNotOptimize(left.data());
      benchmark::DoNotOptimize(right.data());
    }
  }
};

void BM_Chain(benchmark::State& state) {
  const int which = int(state.range(0));
  fx::FxChain chain(kRate);
  const fx::FxSettings s = busy_settings();
  ChainRun run;
  if (which == kAll) run.on.fill(1);
  if (which < kNone) run.on[std::size_t(which)] = 1;
  for (auto _ : state) run.block(chain, s);
  const std::string label = which == kAll ? "effects: all eight on"
                            : which == kNone ? "effects: all off"
                                             : std::string("effects: ") + kNames[which] + " alone";
  bench::report_per_sample(state, kBlock, kRate, label);
}
BENCHMARK(BM_Chain)->DenseRange(0, kAll)->ArgNames({"effect"});

// Blocks that each move the chain through its fades, in runs of 64: four
// effects switched off and the other four on in turn (a preset load's switch
// fades and input ramps, which last most of a block), or a new order every
// block (the chain's output fading out in the old order and in in the new).
void BM_ChainFades(benchmark::State& state) {
  const bool reorders = state.range(0) != 0;
  fx::FxChain chain(kRate);
  const fx::FxSettings s = busy_settings();
  ChainRun run;
  run.on.fill(1);
  run.block(chain, s);
  bool turn = false;
  for (auto _ : state) {
    turn = !turn;
    if (reorders) {
      std::reverse(run.slots.begin(), run.slots.end());
    } else {
      for (std::size_t k = 0; k < fx::kEffectCount; ++k) run.on[k] = (k % 2 == 0) == turn ? 1 : 0;
    }
    run.block(chain, s);
  }
  bench::report_per_sample(state, kBlock, kRate,
                           reorders ? "effects: all eight on, reordered every block"
                                    : "effects: four switched off and four on every block");
}
BENCHMARK(BM_ChainFades)->Arg(0)->Arg(1)->ArgNames({"reorders"});

// One effect switched on, run for a block, then its Mix turned to 0 (the rest
// off). The Distortion has no Mix test and is left out.
void BM_ChainMixZero(benchmark::State& state) {
  const auto kind = std::size_t(state.range(0));
  fx::FxChain chain(kRate);
  fx::FxSettings s = busy_settings();
  ChainRun run;
  run.on[kind] = 1;
  run.block(chain, s);
  s.filter_mix = s.chorus_mix = s.flanger_mix = s.delay_mix = s.reverb_mix = s.eq_mix = s.rotary_mix = 0.0f;
  for (auto _ : state) run.block(chain, s);
  bench::report_per_sample(state, kBlock, kRate, std::string("effects: ") + kNames[kind] + " on at Mix 0");
}
BENCHMARK(BM_ChainMixZero)->Arg(0)->DenseRange(2, 7)->ArgNames({"effect"});

// The sample in which one effect starts (its Mix rising from 0 clears its
// state), after it has played a tone and then rested for a number of blocks
// at Mix 0 (0: it starts on the sample after the one it stopped on).
void BM_ChainStart(benchmark::State& state) {
  const auto kind = std::size_t(state.range(0));
  const auto rest = int(state.range(1));
  fx::FxChain chain(kRate);
  fx::FxSettings playing = busy_settings();
  fx::FxSettings resting = playing;
  resting.filter_mix = resting.chorus_mix = resting.flanger_mix = resting.delay_mix = resting.reverb_mix =
      resting.eq_mix = resting.rotary_mix = 0.0f;
  ChainRun run;
  run.on[kind] = 1;
  for (auto _ : state) {
    for (int i = 0; i < 4; ++i) run.block(chain, playing);
    benchmark::DoNotOptimize(chain.process({0.25f, 0.25f}, resting));
    for (int i = 0; i < rest; ++i) run.block(chain, resting);
    const auto start = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(chain.process({0.25f, 0.25f}, playing));
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  state.SetLabel(std::string("effects: ") + kNames[kind] + " starts after " + std::to_string(rest) +
                 " blocks at rest");
}
BENCHMARK(BM_ChainStart)
    ->ArgsProduct({{4, 5}, {0, 20}})
    ->ArgNames({"effect", "rest"})
    ->Iterations(100)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

void BM_ChainConstruction(benchmark::State& state) {
  for (auto _ : state) {
    fx::FxChain chain(kRate);
    benchmark::DoNotOptimize(&chain);
  }
  state.SetLabel("effects chain construction at 48 kHz");
}
BENCHMARK(BM_ChainConstruction)->Unit(benchmark::kMillisecond);

}  // namespace
