// Per-sample cost of the Delay alone at 48 kHz, for each type, with a held
// time and while the time glides (the BBD then remakes its coefficients on
// every sample). Items per second are samples per second.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "fernhook/effects/delay.h"

namespace fx = fernhook::effects;

namespace {

constexpr float kRate = 48000.0f;
constexpr std::size_t kBlock = 4800;

void run_delay(benchmark::State& state, bool gliding) {
  const auto type = static_cast<fx::DelayType>(state.range(0));
  fx::DelayFx delay(kRate);
  fx::FxSettings s = fx::kInitFxSettings;
  s.delay_type = std::uint8_t(type);
  s.delay_time = 0.35f;
  s.delay_fb = 0.6f;
  s.delay_lcut = 150.0f;
  s.delay_hcut = 6000.0f;
  s.delay_mix = 0.5f;

  std::vector<float> input(kBlock);
  for (std::size_t i = 0; i < kBlock; ++i) input[i] = 0.3f * std::sin(0.0571f * float(i));

  bool longer = true;
  for (auto _ : state) {
    if (gliding) {
      // A new target far enough away that the time glides for the whole block.
      s.delay_time = longer ? 2.0f : 0.05f;
      longer = !longer;
    }
    for (const float x : input) {
      const fx::Stereo y = delay.process({x, x}, s);
      benchmark::DoNotOptimize(y);
    }
  }
  state.SetItemsProcessed(std::int64_t(state.iterations()) * std::int64_t(kBlock));
  state.SetLabel(type == fx::DelayType::Digital    ? "digital"
                 : type == fx::DelayType::PingPong ? "ping-pong"
                 : type == fx::DelayType::Tape     ? "tape"
                                                   : "bbd");
}

void BM_DelayHeld(benchmark::State& state) { run_delay(state, false); }
void BM_DelayGliding(benchmark::State& state) { run_delay(state, true); }

BENCHMARK(BM_DelayHeld)->DenseRange(0, 3);
BENCHMARK(BM_DelayGliding)->DenseRange(0, 3);

}  // namespace
