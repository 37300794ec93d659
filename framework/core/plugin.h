#pragma once
// The interface a product implements to be presented to CLAP and VST 3 hosts,
// and the identity the wrappers report.

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

#include "framework/core/editor.h"
#include "framework/core/process.h"
#include "framework/params/param.h"

namespace framework {

class BackgroundTasks;

struct PluginInfo {
  std::string_view name;
  std::string_view vendor;
  std::string_view url;
  std::string_view email;
  std::string_view version;

  std::string_view clap_id;
  std::string_view clap_description;
  std::string_view clap_manual_url;
  std::string_view clap_support_url;  // empty: reported as null
  std::span<const char* const> clap_features;

  std::array<char, 16> vst3_class_id;
  std::string_view vst3_subcategories;  // names joined by '|'

  std::uint32_t main_output_channels = 2;
  std::string_view note_input_name = "Note Input";
};

class Plugin {
 public:
  virtual ~Plugin() = default;

  // The parameter set; the wrapper builds its map from it once.
  virtual std::shared_ptr<Params> params() const = 0;

  // Asked once at creation, after the parameter map. The task handle lets an
  // editor schedule background work.
  virtual std::unique_ptr<Editor> editor(std::shared_ptr<BackgroundTasks> tasks) { return nullptr; }

  // Activation, on the main thread.
  virtual bool initialize(const AudioIOLayout& layout, const BufferConfig& config) = 0;
  // Start of processing and reset.
  virtual void reset() = 0;
  // Audio thread. Never allocates, locks or logs.
  virtual ProcessStatus process(AudioBuffer& buffer, ProcessContext& context) = 0;
};

}  // namespace framework
