// Per-sample cost of the Rotary effect alone at 48 kHz: both rotors turning
// Fast, a moving input so every filter and read does real work.

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "fernhook/effects/rotary.h"

namespace fx = fernhook::effects;

static void BM_RotaryProcess(benchmark::State& state) {
  constexpr float kRate = 48000.0f;
  fx::RotaryFx rotary(kRate);
  fx::FxSettings s = fx::kInitFxSettings;
  s.rotary_speed = std::uint8_t(fx::RotarySpeed::Fast);
  s.rotary_mix = 1.0f;

  std::vector<float> input(4096);
  for (std::size_t i = 0; i < input.size(); ++i) {
    input[i] = 0.5f * std::sin(6.2831853f * 440.0f * float(i) / kRate) +
               0.25f * std::sin(6.2831853f * 3000.0f * float(i) / kRate);
  }
  for (std::size_t i = 0; i < std::size_t(2 * kRate); ++i) rotary.process({0.0f, 0.0f}, s);  // spin up

  for (auto _ : state) {
    float acc = 0.0f;
    for (const float x : input) {
      const fx::Stereo y = rotary.process({x, x}, s);
      acc += y.left + y.right;
    }
    benchmark::DoNotOptimize(acc);
  }
  state.SetItemsProcessed(state.iterations() * std::int64_t(input.size()));
}
BENCHMARK(BM_RotaryProcess);
