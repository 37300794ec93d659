#pragma once
// Turns one host block into calls of Plugin::process: the block is split at
// every parameter change, so automation takes effect at its exact sample, and
// each sub-block gets the note events that fall inside it.
//
// Both host wrappers feed it their events in time order. Nothing here
// allocates after construction.

#include <vector>

#include "framework/core/plugin.h"

namespace framework {

class Param;

class ProcessDriver {
 public:
  explicit ProcessDriver(Plugin& plugin, std::size_t event_capacity = 2048);

  void begin(float* const* channels, std::uint32_t channel_count, std::uint32_t samples, Transport transport);
  // `event.timing` counts from the start of the host block.
  void note(NoteEvent event);
  // Sets a parameter from a normalized value at sample `time`, and starts its smoother.
  void param_value(std::uint32_t time, Param& param, float normalized, float sample_rate);
  // Sets the host's modulation offset of a parameter at sample `time`.
  void param_modulation(std::uint32_t time, Param& param, float offset, float sample_rate);
  void set_tempo(std::uint32_t time, double tempo);
  // Runs what is left of the block; answers the last status of the plug-in.
  ProcessStatus end();

 private:
  std::uint32_t clamp_time(std::uint32_t time) const;
  // Runs the plug-in up to `time` when there is anything to run.
  void run_until(std::uint32_t time, bool even_if_empty) {
    if (time > start_ || even_if_empty) run(time);
  }
  // Out of line: a parameter change between two others at the same time
  // costs the test above and nothing else.
  [[gnu::noinline]] void run(std::uint32_t time);

  Plugin& plugin_;
  std::vector<NoteEvent> events_;
  std::size_t event_count_ = 0;
  float* const* channels_ = nullptr;
  std::uint32_t channel_count_ = 0;
  std::uint32_t samples_ = 0;
  std::uint32_t start_ = 0;
  bool ran_ = false;
  Transport transport_;
  ProcessStatus status_ = ProcessStatus::Normal;
};

}  // namespace framework
