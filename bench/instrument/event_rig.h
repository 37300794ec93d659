#pragma once
// The rig the event benchmark and the probe share: the default patch at 48 kHz
// in host blocks of one size, with parameter changes, ten keys and factory
// preset loads queued for the start of the next block, and the events whose
// process call is measured against a steady playing block.

#include <algorithm>
#include <chrono>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "framework/core/process_driver.h"
#include "src/plugin.h"
#include "src/presets.h"

namespace bench {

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
  // Plays `seconds` of blocks; answers the median duration of those in the
  // last tenth of a second, the cost of the state the rig has settled in.
  double run(double seconds) {
    const auto blocks = std::size_t(std::ceil(seconds * double(kRate) / double(block_)));
    const auto tail = std::min(blocks, std::max<std::size_t>(1, std::size_t(0.1 * double(kRate) / double(block_))));
    std::vector<double> times;
    times.reserve(tail);
    for (std::size_t i = 0; i < blocks; ++i) {
      const double t = block();
      if (i + tail >= blocks) times.push_back(t);
    }
    if (times.empty()) return 0.0;
    std::nth_element(times.begin(), times.begin() + times.size() / 2, times.end());
    return times[times.size() / 2];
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

inline constexpr const char* kEventNames[] = {"notes after a pause", "notes after a pause at Edge 0.6",
                                              "reverb type switch", "model switch", "preset load"};

// The settled cost of a block just before an event, and of the state the
// previous event left, both measured while the rig is brought to the event.
struct AroundEvent {
  double after_previous = 0.0;
  double before = 0.0;
};

// Untimed: brings the rig to where `event` finds it and queues the event for
// the next block. `round` counts the events so far.
inline AroundEvent prepare_event(Rig& rig, Event event, int round) {
  AroundEvent around;
  switch (event) {
    case Event::NotesAfterPause:
    case Event::NotesAfterPauseSlowEdge:
      around.after_previous = rig.run(0.2);
      rig.keys(false);
      around.before = rig.run(0.5);
      rig.keys(true);
      break;
    case Event::ReverbType:
      around.before = around.after_previous = rig.run(0.3);
      rig.set("fx_reverb_type", float(round % 3));
      break;
    case Event::Model:
      around.before = around.after_previous = rig.run(0.3);
      rig.set("model", float(round % 2));
      rig.keys(true);
      break;
    case Event::Preset:
      around.before = around.after_previous = rig.run(0.3);
      rig.load_preset(fernhook::presets::FactoryPreset((round * 7) % fernhook::presets::kFactoryPresetCount));
      rig.keys(true);
      break;
  }
  return around;
}

}  // namespace bench
