// What it costs to start an effect: the chain clears its state when it is
// switched on (reset_effect), inside the process call that starts it, and the
// effect's first sample then works out what it keeps. At 48 kHz and at
// 192 kHz, where the lines are four times as long.

#include <benchmark/benchmark.h>

#include <string>

#include "fernhook/effects/chain.h"

namespace fx = fernhook::effects;

namespace {

constexpr const char* kNames[] = {"Filter", "Distortion", "Chorus", "Flanger", "Delay", "Reverb", "EQ", "Rotary"};

void BM_EffectStart(benchmark::State& state) {
  const auto kind = fx::EffectKind(state.range(0));
  const auto rate = float(state.range(1));
  fx::FxChain chain(rate);
  fx::FxSettings s = fx::kInitFxSettings;
  s.dist_mix = s.chorus_mix = s.flanger_mix = s.rotary_mix = 0.5f;
  s.dist_pres = 4.0f;
  s.chorus_tone = 8000.0f;
  s.flanger_damp = 6000.0f;
  for (auto _ : state) {
    chain.reset_effect(kind);
    const fx::Stereo y = chain.process_slot(kind, {0.25f, 0.25f}, s);
    benchmark::DoNotOptimize(y);
    benchmark::ClobberMemory();
  }
  state.SetLabel(std::string(kNames[int(kind)]) + " started at " + std::to_string(int(rate)) + " Hz");
}
BENCHMARK(BM_EffectStart)
    ->ArgsProduct({{int(fx::EffectKind::Distortion), int(fx::EffectKind::Chorus), int(fx::EffectKind::Flanger),
                    int(fx::EffectKind::Rotary)},
                   {48000, 192000}})
    ->ArgNames({"effect", "rate"});

}  // namespace
