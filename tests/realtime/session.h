#pragma once
// One plug-in instance driven block by block through the raw CLAP process call,
// with the output buffers and event lists prepared up front.

#include <cstdint>
#include <memory>
#include <vector>

#include "tools/clap_host/clap_host.h"

namespace realtime {

class Session {
 public:
  Session(double rate, std::uint32_t max_block);

  tools::clap_host::Plugin& plugin() { return *plugin_; }
  const std::vector<clap_param_info_t>& infos() const { return infos_; }
  tools::clap_host::EventList& in() { return in_; }

  // Processes one block of the events in in() (sorted first) and answers the
  // heap calls the plug-in made during it.
  std::uint64_t process(std::uint32_t frames, const clap_event_transport_t* transport = nullptr);
  const std::vector<float>& left() const { return left_; }
  const std::vector<float>& right() const { return right_; }

 private:
  std::shared_ptr<tools::clap_host::Library> library_;
  tools::clap_host::Host host_;
  std::unique_ptr<tools::clap_host::Plugin> plugin_;
  std::vector<clap_param_info_t> infos_;
  std::vector<float> left_, right_;
  tools::clap_host::EventList in_{1 << 20}, out_{1 << 16};
  std::int64_t steady_time_ = 0;
};

}  // namespace realtime
