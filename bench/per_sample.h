#pragma once
// Every benchmark of the table reports the same two figures: the cost of one
// output sample and the real-time factor at the rate it runs.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

namespace bench {

inline void report_per_sample(benchmark::State& state, std::int64_t samples_per_iteration, double rate,
                              const std::string& label) {
  const double samples = double(samples_per_iteration);
  state.counters["ns_per_sample"] =
      benchmark::Counter(samples / 1e9, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  state.counters["realtime_x"] = benchmark::Counter(samples / rate, benchmark::Counter::kIsIterationInvariantRate);
  state.SetLabel(label);
}

}  // namespace bench
