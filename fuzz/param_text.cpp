// Text input and value texts of every parameter, on a parameter block and
// through the built plug-in's CLAP params extension.
//
// Input: [parameter] [options] [value: 8 bytes] text...
//   parameter  index into the 146 parameters of the map
//   options    bit 0: value texts with the unit; bits 1..7: the capacity of
//              the host's text buffer (0: none at all)
//   value      the raw bits of a double: the CLAP value, and its low half the
//              float handed to the block's own value-to-text
//
// Invariants: no crash and no sanitizer report; a text that converts answers
// a finite normalized value within 0..1 (within 0..steps at the CLAP
// boundary); a value text of any value (NaN and infinities too) is made, and
// the plug-in never writes past the host's buffer or leaves it unterminated.

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "clap_under_test.h"
#include "fuzz_input.h"
#include "src/params/tolvanel_params.h"

namespace {

using tools::clap_host::Host;
using tools::clap_host::Plugin;

struct Subjects {
  tolvanel::params::TolvanelParams block;
  framework::ParamMap map = block.param_map();
  Host host;
  std::unique_ptr<Plugin> plugin = fuzz::create_plugin(host);
  const clap_plugin_params_t* params = plugin->extension<clap_plugin_params_t>();
  std::vector<clap_param_info_t> infos = plugin->param_infos();

  Subjects() {
    FUZZ_CHECK(params != nullptr);
    FUZZ_CHECK(infos.size() == map.size());
  }
};

void check_block(const framework::Param& param, std::string_view text, float value, bool with_unit) {
  if (const std::optional<float> n = param.string_to_normalized_value(text)) {
    FUZZ_CHECK(std::isfinite(*n) && *n >= 0.0f && *n <= 1.0f);
    (void)param.normalized_value_to_string(*n, with_unit);
  }
  (void)param.normalized_value_to_string(value, with_unit);
  (void)param.normalized_value_to_string(value, !with_unit);
}

void check_clap(const Subjects& s, const clap_param_info_t& info, const std::string& text, double value,
                std::uint32_t capacity) {
  double converted = -1.0;
  if (s.params->text_to_value(s.plugin->clap(), info.id, text.c_str(), &converted)) {
    FUZZ_CHECK(std::isfinite(converted) && converted >= info.min_value && converted <= info.max_value);
  }
  // A guard byte after the host's buffer shows a write past its end.
  std::vector<char> buffer(capacity + 1, '\x7f');
  char* const out = capacity > 0 ? buffer.data() : nullptr;
  if (s.params->value_to_text(s.plugin->clap(), info.id, value, out, capacity)) {
    FUZZ_CHECK(capacity > 0 && std::memchr(buffer.data(), '\0', capacity) != nullptr);
  }
  FUZZ_CHECK(buffer[capacity] == '\x7f');
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::quiet_plugin_log();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const Subjects subjects;
  fuzz::Input input(data, size);
  const std::size_t index = input.byte() % subjects.map.size();
  const std::uint8_t options = input.byte();
  const std::uint64_t bits = input.take<std::uint64_t>();
  const std::string_view text = fuzz::as_text(input.rest());

  double value = 0.0;
  std::memcpy(&value, &bits, sizeof value);
  float low_half = 0.0f;
  std::memcpy(&low_half, &bits, sizeof low_half);
  const bool with_unit = (options & 1) != 0;

  check_block(*subjects.map[index].param.param, text, low_half, with_unit);
  // A host hands a C string: it ends at the first NUL.
  const std::string c_text(text.substr(0, text.find('\0')));
  check_clap(subjects, subjects.infos[index], c_text, value, options >> 1);
  return 0;
}
