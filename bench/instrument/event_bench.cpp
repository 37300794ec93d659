// The process calls that carry an event (notes that end a silence, a reverb
// type switch, a model switch, a preset load) against the steady cost of a
// playing block of the same size: ten keys held on the same patch. Each
// iteration times one event block; the untimed work between iterations brings
// the instrument back to where the event finds it.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <string>
#include <vector>

#include "framework/core/process_driver.h"
#include "src/plugin.h"
#include "src/presets.h"

namespace {

using tolvanel::TolvanelPlugin;
using Clock = std::chrono::steady_clock;

constexpr float kRate = 48000.0f;
constexpr int kTenKeys[] = {48, 52, 55, 59, 60, 62, 64, 67, 71, 74};

class Rig {
 public:
  explicit Rig(std::uint32_t block) : block_(block), left_(block), right_(block) {
    plugin_.initialize({0, 2}, framework::BufferConfig{kRate, 1, block});
    for (const auto& entry : plugin_.parameter_block()->param_map()) {
      entry.param.param->update_smoother(kRate, true);
      params_[entry.id] = entry.param.param;
    }
    plugin_.reset();
  }

  TolvanelPlugin& plugin() { return plugin_; }

  // Sets a parameter from its plain value at the start of the next block.
  void set(const std::string& id, float plain) { pending_.push_back({params_.at(id), plain}); }
  void keys(bool down) {
    for (const int key : kTenKeys) pending_notes_.push_back({key, down});
  }
  void load_preset(fernhook::presets::FactoryPreset p) {
    auto& block = *plugin_.parameter_block();
    for (const auto& change : tolvanel::preset_param_changes(fernhook::presets::factory_preset_data(p), block, p)) {
      pending_.push_back({change.param.param, change.param.param->preview_plain(change.normalized)});
    }
  }

  // One block with what is pending at its first sample; answers its duration.
  double block() {
    float* channels[] = {left_.data(), right_.data()};
    const Clock::time_point start = Clock::now();
    driver_.begin(channels, 2, block_, {});
    for (const auto& [param, plain] : pending_) driver_.param_value(0, *param, param->preview_normalized(plain), kRate);
    for (const auto& [key, down] : pending_notes_) {
      framework::NoteEvent e;
      e.type = down ? framework::NoteEvent::Type::NoteOn : framework::NoteEvent::Type::NoteOff;
      e.note = std::int16_t(key);
      e.velocity = 0.8f;
      driver_.note(e);
    }
    driver_.end();
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    benchmark::DoNotOptimize(left_.data());
    pending_.clear();
    pending_notes_.clear();
    return seconds;
  }
  void run(double seconds) {
    for (double t = 0.0; t < seconds; t += double(block_) / kRate) block();
  }
  // The median duration of a playing block: ten keys held and settled.
  double steady() {
    keys(true);
    run(0.5);
    std::vector<double> times(201);
    for (double& t : times) t = block();
    std::nth_element(times.begin(), times.begin() + 100, times.end());
    return times[100];
  }

 private:
  std::uint32_t block_;
  TolvanelPlugin plugin_;
  framework::ProcessDriver driver_{plugin_};
  std::vector<float> left_, right_;
  std::map<std::string, framework::Param*> params_;
  std::vector<std::pair<framework::Param*, float>> pending_;
  std::vector<std::pair<int, bool>> pending_notes_;
};

enum class Event { NotesAfterPause, NotesAfterPauseSlowEdge, ReverbType, Model, Preset };

void BM_EventBlock(benchmark::State& state) {
  const auto event = Event(state.range(0));
  const auto size = std::uint32_t(state.range(1));
  Rig rig(size);
  if (event == Event::NotesAfterPauseSlowEdge) rig.set("oct_tone", 0.6f);
  const double steady = rig.steady();

  int round = 0;
  double total = 0.0;
  for (auto _ : state) {
    // Untimed: bring the instrument to where the event finds it.
    switch (event) {
      case Event::NotesAfterPause:
      case Event::NotesAfterPauseSlowEdge:
        rig.keys(false);
        rig.run(0.5);
        rig.keys(true);
        break;
      case Event::ReverbType:
        rig.run(0.3);
        rig.set("fx_reverb_type", float(++round % 3));
        break;
      case Event::Model:
        rig.run(0.3);
        rig.set("model", float(++round % 2));
        rig.keys(true);
        break;
      case Event::Preset:
        rig.run(0.3);
        rig.load_preset(fernhook::presets::FactoryPreset((++round * 7) % fernhook::presets::kFactoryPresetCount));
        rig.keys(true);
        break;
    }
    const double t = rig.block();
    total += t;
    state.SetIterationTime(t);
  }
  static constexpr const char* kNames[] = {"notes after a pause", "notes after a pause at Edge 0.6",
                                           "reverb type switch", "model switch", "preset load"};
  const double mean = total / double(std::max<std::int64_t>(state.iterations(), 1));
  state.counters["steady_us"] = steady * 1e6;
  state.counters["event_us"] = mean * 1e6;
  state.counters["x_steady"] = mean / steady;
  state.SetLabel(std::string("process call of ") + std::to_string(size) + " samples: " + kNames[int(event)]);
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
