// The saved state from the outside in: any bytes as a state document read
// straight into a fresh parameter block, and the same bytes as a CLAP state
// stream handed to the built plug-in in awkward chunks.
//
// Input: [read chunk] [framing] [cut] document...
//   read chunk  bytes per read call of the stream (0: all that is asked)
//   framing     bit 0: the rest is the whole stream, length field included;
//               else it is framed here, its length field off by bits 1..4
//               (a 4-bit signed number, -8..7); bit 5: the stream ends after
//               cut x 16 bytes;
//               bit 6: it fails after cut x 16 bytes; bit 7: load into the
//               active instance (its smoothers jump) instead of the idle one
//
// Invariants: no crash and no sanitizer report; a rejected load changes no
// value (the save before equals the save after); an accepted document saves
// to a document that loads back to the same save; a stream that delivers the
// document exactly loads it just as the direct reading does.

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "clap_under_test.h"
#include "framework/clap/state_stream.h"
#include "framework/params/param_table.h"
#include "framework/state/state.h"
#include "fuzz_input.h"
#include "src/identity.h"
#include "src/params/tolvanel_params.h"

namespace {

using framework::clap::framed_state;
using framework::clap::state_length_field;
using tools::clap_host::Host;
using tools::clap_host::Plugin;
using tools::clap_host::ReadOptions;

std::string save(const framework::ParamTable& table, const tolvanel::params::TolvanelParams& block) {
  return framework::state::write_document(table, block.serialize_fields(), tolvanel::kPluginInfo.version);
}

// The document read and applied the way the framework does, on a fresh block.
// Answers the save after the load, nothing when the document is rejected.
std::optional<std::string> load_directly(std::string_view text, bool active) {
  const std::optional<framework::state::Document> document = framework::state::read_document(text);
  if (!document) return std::nullopt;
  tolvanel::params::TolvanelParams block;
  const framework::ParamTable table(block.param_map());
  framework::state::apply_document(*document, table, block, active ? std::optional<float>(48000.0f) : std::nullopt);
  const std::string saved = save(table, block);

  const std::optional<framework::state::Document> again = framework::state::read_document(saved);
  FUZZ_CHECK(again.has_value());
  tolvanel::params::TolvanelParams fresh;
  const framework::ParamTable fresh_table(fresh.param_map());
  framework::state::apply_document(*again, fresh_table, fresh, std::nullopt);
  FUZZ_CHECK(save(fresh_table, fresh) == saved);
  return saved;
}

// Two instances that live for the whole run, one never activated and one
// active at 48 kHz; every input starts them from the state of a fresh block.
struct Instances {
  Host host;
  std::unique_ptr<Plugin> idle = fuzz::create_plugin(host);
  std::unique_ptr<Plugin> active = fuzz::create_plugin(host);
  std::vector<std::uint8_t> fresh_state;

  Instances() {
    const auto saved = idle->save_state();
    FUZZ_CHECK(saved.has_value());
    fresh_state = *saved;
    FUZZ_CHECK(active->activate(48000.0, 1, 512));
  }
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::quiet_plugin_log();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Instances instances;
  fuzz::Input input(data, size);
  const std::uint8_t chunk = input.byte();
  const std::uint8_t framing = input.byte();
  const std::uint8_t cut = input.byte();
  const std::string_view payload = fuzz::as_text(input.rest());
  const bool use_active = (framing & 0x80) != 0;

  const std::optional<std::string> direct = load_directly(payload, use_active);

  std::vector<std::uint8_t> stream;
  bool exact = false;
  if ((framing & 1) != 0) {
    stream.assign(payload.begin(), payload.end());
  } else {
    stream = framed_state(payload);
    const int bits = (framing >> 1) & 0x0F;
    const int skew = bits < 8 ? bits : bits - 16;
    const auto length = state_length_field(std::uint64_t(std::int64_t(payload.size()) + skew));
    std::copy(length.begin(), length.end(), stream.begin());
    exact = skew == 0;
  }
  ReadOptions options;
  options.max_chunk = chunk;
  if ((framing & 0x20) != 0) {
    options.end_after = std::uint64_t(cut) * 16;
    exact = false;
  }
  if ((framing & 0x40) != 0) {
    options.error_after = std::uint64_t(cut) * 16;
    exact = false;
  }

  Plugin& plugin = use_active ? *instances.active : *instances.idle;
  instances.host.clear_calls();
  FUZZ_CHECK(plugin.load_state(instances.fresh_state));
  const bool loaded = plugin.load_state(stream, options);
  const auto after = plugin.save_state();
  FUZZ_CHECK(after.has_value());
  if (!loaded) {
    FUZZ_CHECK(*after == instances.fresh_state);
  } else {
    FUZZ_CHECK(plugin.load_state(*after));
    FUZZ_CHECK(plugin.save_state() == after);
  }
  if (exact) {
    FUZZ_CHECK(loaded == direct.has_value());
    if (direct) FUZZ_CHECK(*after == framed_state(*direct));
  }
  return 0;
}
