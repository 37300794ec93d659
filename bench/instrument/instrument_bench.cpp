// The whole instrument (organ, effects chain, output stage) in process calls
// of 512 samples at 48 kHz, as a host drives it.

#include <benchmark/benchmark.h>

#include "bench/instrument/patches.h"
#include "bench/per_sample.h"

namespace {

using bench::Patch;

void BM_Instrument(benchmark::State& state) {
  const auto patch = Patch(state.range(0));
  bench::PlayingPatch playing(patch);
  for (auto _ : state) {
    playing.block();
    benchmark::DoNotOptimize(playing.left());
  }
  static constexpr const char* kLabels[] = {"instrument: default patch - idle (goal: under 100 ns)",
                                            "instrument: default patch - ten keys (goal: under 450 ns)",
                                            "instrument: worst case - Compact with all tabs and Boosters and all keys "
                                            "- all eight effects (goal: under 1000 ns)"};
  bench::report_per_sample(state, bench::kPatchBlock, bench::kPatchRate, kLabels[int(patch)]);
}
BENCHMARK(BM_Instrument)->Arg(int(Patch::Default))->Arg(int(Patch::DefaultTenKeys))->Arg(int(Patch::WorstCase))
    ->ArgNames({"patch"})->Unit(benchmark::kMicrosecond);

}  // namespace
