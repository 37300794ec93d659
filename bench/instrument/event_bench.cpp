// The process calls that carry an event (notes that end a silence, a reverb
// type switch, a model switch, a preset load) against the steady cost of a
// playing block of the same size: ten keys held on the default patch, and the
// settled states just before and after the event. Each
// iteration times one event block; the untimed work between iterations brings
// the instrument back to where the event finds it. The blocks of the 40 ms
// after the event are timed too: key contacts keep moving, and effects keep
// fading, well after the call that carries the event, and no call of them may
// cost much more than a steady one either.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "bench/instrument/event_rig.h"

namespace {

using bench::Event;
using bench::Rig;

void BM_EventBlock(benchmark::State& state) {
  const auto event = Event(state.range(0));
  const auto size = std::uint32_t(state.range(1));
  Rig rig(size);
  if (event == Event::NotesAfterPauseSlowEdge) rig.set("oct_tone", 0.6f);
  const double steady = rig.steady();

  // Each event also against the dearer of the two settled states around it
  // (the one it finds and the one it leaves): a preset or a model may simply
  // cost more to play, which is not a spike of the event.
  int round = 0;
  double total = 0.0;
  double around_total = 0.0;
  double previous = 0.0;
  double previous_before = 0.0;
  // The blocks after each event, by their place after it: the median of each
  // place over the events keeps a block that an interrupt or another process
  // happened to slow down out, and the dearest place is reported.
  // The same places also against the dearer settled state around the event.
  const auto following = std::size_t(std::ceil(0.04 * double(bench::kRate) / double(size)));
  std::vector<std::vector<double>> after(following), after_around(following);
  std::vector<double> last(following);
  const auto weigh_last = [&](double around) {
    for (std::size_t i = 0; i < following; ++i) after_around[i].push_back(last[i] / around);
  };
  for (auto _ : state) {
    const bench::AroundEvent around = bench::prepare_event(rig, event, ++round);
    if (round > 1) {
      const double dearer = std::max(previous_before, around.after_previous);
      around_total += previous / dearer;
      weigh_last(dearer);
    }
    const double t = rig.block();
    total += t;
    state.SetIterationTime(t);
    previous = t;
    previous_before = around.before;
    for (std::size_t i = 0; i < following; ++i) after[i].push_back(last[i] = rig.block());
  }
  if (round > 0) {
    const double dearer = std::max(previous_before, rig.run(0.3));
    around_total += previous / dearer;
    weigh_last(dearer);
  }
  const double mean = total / double(std::max<std::int64_t>(state.iterations(), 1));
  state.counters["steady_us"] = steady * 1e6;
  state.counters["event_us"] = mean * 1e6;
  state.counters["x_steady"] = mean / steady;
  state.counters["x_around"] = around_total / double(std::max(round, 1));
  const auto dearest_place = [](std::vector<std::vector<double>>& places) {
    double dearest = 0.0;
    for (std::vector<double>& values : places) {
      if (values.empty()) continue;
      std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
      dearest = std::max(dearest, values[values.size() / 2]);
    }
    return dearest;
  };
  state.counters["x_next"] = dearest_place(after) / steady;
  state.counters["x_next_around"] = dearest_place(after_around);
  state.SetLabel(std::string("process call of ") + std::to_string(size) + " samples: " + bench::kEventNames[int(event)]);
}
BENCHMARK(BM_EventBlock)
    ->ArgsProduct({{int(Event::NotesAfterPause), int(Event::NotesAfterPauseSlowEdge), int(Event::ReverbType),
                    int(Event::Model), int(Event::Preset)},
                   {64, 512}})
    ->ArgNames({"event", "block"})
    ->UseManualTime()
    ->Iterations(60)
    ->Unit(benchmark::kMicrosecond);

}  // namespace
