#pragma once
// The parameter objects' common interface, and the small records that refer to
// parameters: ParamRef, ParamAssignment, the parameter map and the Params set.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace framework {

enum class ParamKind : std::uint8_t { Float = 0, Int = 1, Bool = 2, Enum = 3 };

enum ParamFlags : std::uint32_t {
  kParamBypass = 1,
  kParamNonAutomatable = 2,
  kParamHidden = 4,  // always together with kParamNonAutomatable
};

// The interface hosts, state loading and the editor use. Audio code reads the
// concrete parameter types directly and never goes through these virtual calls.
//
// The editor's widgets know parameters only through this interface. They show
// the value after the host's modulation (normalized_value, plain_value) and
// start every edit from, and compare every new value with, the value the user
// set (the unmodulated ones). Reading never fails and never waits.
class Param {
 public:
  Param(std::string name, std::string unit, std::uint32_t flags)
      : name_(std::move(name)), unit_(std::move(unit)), flags_(flags) {}
  virtual ~Param() = default;
  Param(const Param&) = delete;
  Param& operator=(const Param&) = delete;

  virtual ParamKind kind() const = 0;
  const std::string& name() const { return name_; }
  const std::string& unit() const { return unit_; }
  std::uint32_t flags() const { return flags_; }

  // Host steps: 0 for a continuous float, else the number of steps between the
  // first and the last value.
  virtual std::int32_t step_count() const = 0;

  virtual float normalized_value() const = 0;             // with modulation
  virtual float unmodulated_normalized_value() const = 0;  // what state saving stores
  virtual float default_normalized_value() const = 0;

  // Sets the value from a normalized value (host automation, editor edits,
  // preset loads). A NaN is ignored; other values are clamped to 0..1.
  // Answers whether the value changed.
  virtual bool set_normalized_value(float normalized) = 0;
  // The host's parameter modulation, as an offset in normalized units.
  virtual void set_modulation_offset(float offset) = 0;

  // Starts the smoother toward the current value, or jumps to it (reset).
  virtual void update_smoother(float sample_rate, bool reset) = 0;

  // Plain <-> normalized, without changing anything. Non-float kinds take and
  // answer their plain value as a float.
  virtual float preview_normalized(float plain) const = 0;
  virtual float preview_plain(float normalized) const = 0;

  virtual std::string normalized_value_to_string(float normalized, bool include_unit) const = 0;
  virtual std::optional<float> string_to_normalized_value(std::string_view text) const = 0;

  // Plain values: a float's value in its range, the index of an integer or a
  // choice, 0 or 1 for a switch.
  virtual float plain_value() const = 0;              // with modulation: what the editor shows
  virtual float unmodulated_plain_value() const = 0;  // what edits start from and compare with
  virtual float default_plain_value() const = 0;
  // The smallest and the largest plain value (min < max for a reversed range too).
  virtual float plain_min() const = 0;
  virtual float plain_max() const = 0;
  // The distance between neighbouring plain values: a float's step size (0 when
  // it has none), 1 for the stepped kinds.
  virtual float step() const = 0;
  // The nearest plain value the parameter can take: the nearest multiple of the
  // step (halves away from zero) within the range. A float without a step
  // answers its input; NaN stays NaN.
  virtual float snap(float plain) const = 0;
  // The display text of a plain value: a choice's name for its index, a
  // float's text with its unit when asked for.
  virtual std::string text_of(float plain, bool include_unit) const = 0;

  // How many values a stepped kind takes (max - min + 1); 0 for a float.
  std::int32_t value_count() const { return kind() == ParamKind::Float ? 0 : step_count() + 1; }
  // The display text of the shown value, with its unit.
  std::string value_text() const { return text_of(plain_value(), true); }

 private:
  std::string name_;
  std::string unit_;
  std::uint32_t flags_;
};

// A handle on one host parameter.
struct ParamRef {
  ParamKind kind = ParamKind::Float;
  Param* param = nullptr;

  // The handle of a parameter its holder only reads, as the editor's widgets
  // do: values change only through the editor context (or the host), which
  // owns the parameter as a whole.
  static ParamRef of(const Param& param) { return {param.kind(), const_cast<Param*>(&param)}; }

  bool operator==(const ParamRef& other) const { return param == other.param; }
};

// One parameter change of a list (a preset load, a model switch, a reorder).
struct ParamAssignment {
  ParamRef param;
  float normalized = 0.0f;
};

struct ParamMapEntry {
  std::string id;     // full id: the key in hosts and in the saved state
  ParamRef param;
  std::string group;  // "" at the top, sub-groups joined by "/"
};
using ParamMap = std::vector<ParamMapEntry>;

using FieldMap = std::map<std::string, std::string>;

// A set of parameters with persisted non-parameter fields.
class Params {
 public:
  virtual ~Params() = default;
  virtual ParamMap param_map() = 0;
  virtual FieldMap serialize_fields() const { return {}; }
  virtual void deserialize_fields(const FieldMap& fields) {}
};

// The 32-bit number hosts address a parameter by: a 31-multiplier hash of the
// full id with the top bit cleared. Hosts store automation under it.
constexpr std::uint32_t hash_param_id(std::string_view id) {
  std::uint32_t h = 0;
  for (const char c : id) h = h * 31u + static_cast<std::uint8_t>(c);
  return h & 0x7FFFFFFFu;
}

// Composes nested groups: every id gains `prefix` + "_" and every group path
// `group` + "/" (or `group` alone for entries at the top of the nested set).
void prefix_param_map(ParamMap& map, std::string_view prefix, std::string_view group);

// Composes member `number` (counted from 1) of a nested array: ids gain "_" +
// number, group paths become `group` + " " + number (+ "/" + the entry's own path).
void array_member_param_map(ParamMap& map, std::size_t number, std::string_view group);

// Builds the map entry of a parameter.
template <typename P>
ParamMapEntry map_entry(std::string id, P& param, std::string group = {}) {
  return {std::move(id), ParamRef{param.kind(), &param}, std::move(group)};
}

}  // namespace framework
