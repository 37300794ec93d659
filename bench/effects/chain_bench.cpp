// Per-sample cost of the effects chain at 48 kHz: everything off, then each
// effect on alone with settings that exercise its whole path.

#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <optional>
#include <vector>

#include "fernhook/effects/chain.h"

namespace fx = fernhook::effects;

namespace {

constexpr std::size_t kBlock = 512;

void run_chain(benchmark::State& state, std::optional<fx::EffectKind> kind) {
  fx::FxChain chain(48000.0f);
  fx::FxSettings s = fx::kInitFxSettings;
  s.reverb_mix = 0.0f;
  s.filter_mix = s.dist_mix = s.chorus_mix = s.flanger_mix = s.eq_mix = 0.5f;
  s.filter_res = 0.6f;
  s.dist_drive = 6.0f;
  s.dist_pres = 4.0f;
  s.chorus_voices = 4;
  s.chorus_drift = 0.5f;
  s.chorus_tone = 8000.0f;
  s.flanger_damp = 6000.0f;
  s.eq_lcut = 40.0f;
  s.eq_lgain = 3.0f;
  s.eq_mgain = -4.0f;
  s.eq_hgain = 2.0f;
  s.eq_hcut = 15000.0f;

  std::array<std::uint8_t, fx::kEffectCount> on{};
  if (kind) on[static_cast<std::size_t>(*kind)] = 1;
  const std::array<std::int32_t, fx::kEffectCount> slots{1, 2, 7, 3, 4, 5, 8, 6};

  std::vector<float> input(kBlock);
  for (std::size_t i = 0; i < kBlock; ++i) input[i] = 0.5f * std::sin(0.0577f * float(i));
  for (auto _ : state) {
    chain.prepare_block(slots, on, 0.0f);
    for (float x : input) {
      const fx::Stereo y = chain.process({x, x}, s);
      benchmark::DoNotOptimize(y);
    }
  }
  state.SetItemsProcessed(std::int64_t(state.iterations()) * std::int64_t(kBlock));
}

void BM_ChainAllOff(benchmark::State& state) { run_chain(state, std::nullopt); }
void BM_ChainFilter(benchmark::State& state) { run_chain(state, fx::EffectKind::Filter); }
void BM_ChainEq(benchmark::State& state) { run_chain(state, fx::EffectKind::Eq); }
void BM_ChainDistortion(benchmark::State& state) { run_chain(state, fx::EffectKind::Distortion); }
void BM_ChainChorus(benchmark::State& state) { run_chain(state, fx::EffectKind::Chorus); }
void BM_ChainFlanger(benchmark::State& state) { run_chain(state, fx::EffectKind::Flanger); }

BENCHMARK(BM_ChainAllOff);
BENCHMARK(BM_ChainFilter);
BENCHMARK(BM_ChainEq);
BENCHMARK(BM_ChainDistortion);
BENCHMARK(BM_ChainChorus);
BENCHMARK(BM_ChainFlanger);

}  // namespace
