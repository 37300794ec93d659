// The whole instrument (organ, effects chain, output stage) in process calls
// of 512 samples at 48 kHz, as a host drives it.

#include <benchmark/benchmark.h>

#include <vector>

#include "bench/per_sample.h"
#include "framework/core/process_driver.h"
#include "src/plugin.h"

namespace {

using tolvanel::TolvanelPlugin;

constexpr float kRate = 48000.0f;
constexpr std::uint32_t kBlock = 512;

enum class Patch { Default, DefaultTenKeys, WorstCase };

void configure(TolvanelPlugin& plugin, Patch patch) {
  auto& p = *plugin.parameter_block();
  if (patch != Patch::WorstCase) return;
  p.model.set_plain_value(1);
  for (auto& tab : p.tabs) tab.set_plain_value(true);
  for (auto& booster : p.boosters) booster.set_plain_value(true);
  auto& fx = p.fx;
  for (std::uint8_t k = 0; k < 8; ++k) {
    fx.on_switch(fernhook::effects::EffectKind(k)).set_plain_value(true);
  }
  for (framework::FloatParam* mix : {&fx.filter.mix, &fx.dist.mix, &fx.chorus.mix, &fx.flanger.mix, &fx.delay.mix,
                                     &fx.reverb.mix, &fx.eq.mix, &fx.rotary.mix}) {
    mix->set_plain_value(0.5f);
  }
  fx.reverb.type.set_plain_value(1);  // Hall
  fx.reverb.size.set_plain_value(1.0f);
  fx.chorus.voices.set_plain_value(4);
  fx.delay.type.set_plain_value(3);  // BBD
  fx.eq.lgain.set_plain_value(3.0f);
  fx.eq.mgain.set_plain_value(-3.0f);
  fx.eq.hgain.set_plain_value(2.0f);
}

void BM_Instrument(benchmark::State& state) {
  const auto patch = Patch(state.range(0));
  TolvanelPlugin plugin;
  configure(plugin, patch);
  plugin.initialize({0, 2}, framework::BufferConfig{kRate, 1, kBlock});
  for (const auto& entry : plugin.parameter_block()->param_map()) entry.param.param->update_smoother(kRate, true);
  plugin.reset();
  framework::ProcessDriver driver(plugin);
  std::vector<float> left(kBlock), right(kBlock);
  float* channels[] = {left.data(), right.data()};

  // Keys down, then let the sound settle.
  driver.begin(channels, 2, kBlock, {});
  const int keys = patch == Patch::Default ? 0 : (patch == Patch::DefaultTenKeys ? 10 : 61);
  for (int k = 0; k < keys; ++k) {
    framework::NoteEvent on;
    on.type = framework::NoteEvent::Type::NoteOn;
    on.note = std::int16_t(36 + k);
    on.velocity = 0.8f;
    driver.note(on);
  }
  driver.end();
  for (int i = 0; i < 200; ++i) {
    driver.begin(channels, 2, kBlock, {});
    driver.end();
  }

  for (auto _ : state) {
    driver.begin(channels, 2, kBlock, {});
    driver.end();
    benchmark::DoNotOptimize(left.data());
  }
  static constexpr const char* kLabels[] = {"instrument: default patch - idle", "instrument: default patch - ten keys",
                                            "instrument: worst case - Compact with all tabs and Boosters and all keys "
                                            "- all eight effects"};
  bench::report_per_sample(state, kBlock, kRate, kLabels[int(patch)]);
}
BENCHMARK(BM_Instrument)->Arg(int(Patch::Default))->Arg(int(Patch::DefaultTenKeys))->Arg(int(Patch::WorstCase))
    ->ArgNames({"patch"})->Unit(benchmark::kMicrosecond);

}  // namespace
