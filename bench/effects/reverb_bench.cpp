// Per-sample cost of the Reverb alone at 48 kHz: each type at its default
// size, and the Hall at size 1. The input is steady noise, so the networks
// run full; only the selected type is computed.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "fernhook/effects/numeric.h"
#include "fernhook/effects/reverb.h"
#include "fernhook/random.h"

namespace fx = fernhook::effects;

namespace {

constexpr float kRate = 48000.0f;
constexpr std::size_t kBlock = 512;

void reverb_per_sample(benchmark::State& state, fx::ReverbType type, float size) {
  fx::ReverbFx reverb(kRate);
  fx::FxSettings s = fx::kInitFxSettings;
  s.reverb_type = std::uint8_t(type);
  s.reverb_size = size;
  s.reverb_mix = 0.3f;

  std::vector<float> input(kBlock);
  std::uint32_t seed = 0x2545f491u;
  for (float& x : input) x = float(std::int32_t(fernhook::xorshift32(seed))) * 2.3283064e-10f;  // +-0.5

  // Half a second of build-up, so the tail is dense before timing starts.
  for (std::size_t i = 0; i < 24000; ++i) reverb.process({input[i % kBlock], input[i % kBlock]}, s);

  for (auto _ : state) {
    for (const float x : input) {
      const fx::Stereo y = reverb.process({x, x}, s);
      benchmark::DoNotOptimize(y);
    }
  }
  state.SetItemsProcessed(std::int64_t(state.iterations()) * std::int64_t(kBlock));
  state.counters["ns_per_sample"] = benchmark::Counter(double(state.iterations()) * double(kBlock),
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

}  // namespace

BENCHMARK_CAPTURE(reverb_per_sample, room, fx::ReverbType::Room, 0.6f);
BENCHMARK_CAPTURE(reverb_per_sample, hall, fx::ReverbType::Hall, 0.6f);
BENCHMARK_CAPTURE(reverb_per_sample, plate, fx::ReverbType::Plate, 0.6f);
BENCHMARK_CAPTURE(reverb_per_sample, hall_size_1, fx::ReverbType::Hall, 1.0f);
