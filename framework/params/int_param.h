#pragma once
// Stepped parameters: integers, switches and choices.

#include <atomic>
#include <span>
#include <string>
#include <vector>

#include "framework/params/param.h"
#include "framework/params/range.h"

namespace framework {

struct IntOptions {
  std::string unit;
  std::uint32_t flags = 0;
};

class IntParam : public Param {
 public:
  IntParam(std::string name, std::int32_t default_value, IntRange range, IntOptions options = {});

  std::int32_t value() const { return value_.load(std::memory_order_relaxed); }
  std::int32_t unmodulated_value() const { return unmodulated_value_.load(std::memory_order_relaxed); }
  std::int32_t default_value() const { return default_value_; }
  const IntRange& range() const { return range_; }

  // Sets the plain value as given (state loading): not clamped; its normalized
  // value is.
  void set_plain_value(std::int32_t plain);

  ParamKind kind() const override { return ParamKind::Int; }
  std::int32_t step_count() const override { return range_.step_count(); }
  float normalized_value() const override { return normalized_.load(std::memory_order_relaxed); }
  float unmodulated_normalized_value() const override {
    return unmodulated_normalized_.load(std::memory_order_relaxed);
  }
  float default_normalized_value() const override { return range_.normalize(default_value_); }
  bool set_normalized_value(float normalized) override;
  void set_modulation_offset(float offset) override;
  void update_smoother(float, bool) override {}
  float preview_normalized(float plain) const override;
  float preview_plain(float normalized) const override { return float(range_.unnormalize(normalized)); }
  std::string normalized_value_to_string(float normalized, bool include_unit) const override;
  std::optional<float> string_to_normalized_value(std::string_view text) const override;
  float plain_value() const override { return float(value()); }
  float unmodulated_plain_value() const override { return float(unmodulated_value()); }
  float default_plain_value() const override { return float(default_value_); }
  float plain_min() const override { return float(range_.min); }
  float plain_max() const override { return float(range_.max); }
  float step() const override { return 1.0f; }
  float snap(float plain) const override;
  std::string text_of(float plain, bool include_unit) const override;

 private:
  void publish();
  // The unmodulated value and its normalized value, published.
  void store(std::int32_t plain);

  std::int32_t default_value_;
  IntRange range_;
  std::atomic<std::int32_t> value_;
  std::atomic<float> normalized_;
  std::atomic<std::int32_t> unmodulated_value_;
  std::atomic<float> unmodulated_normalized_;
  // The unmodulated value is the one its normalized value gives (set from
  // it): setting that normalized value again changes nothing.
  std::atomic<bool> value_from_normalized_{false};
  std::atomic<float> modulation_offset_{0.0f};
};

// An on/off switch, shown as "On" and "Off".
class BoolParam final : public Param {
 public:
  BoolParam(std::string name, bool default_value, std::uint32_t flags = 0);

  bool value() const { return value_.load(std::memory_order_relaxed); }
  bool unmodulated_value() const { return unmodulated_value_.load(std::memory_order_relaxed); }
  bool default_value() const { return default_value_; }
  void set_plain_value(bool plain);

  ParamKind kind() const override { return ParamKind::Bool; }
  std::int32_t step_count() const override { return 1; }
  float normalized_value() const override { return value() ? 1.0f : 0.0f; }
  float unmodulated_normalized_value() const override { return unmodulated_value() ? 1.0f : 0.0f; }
  float default_normalized_value() const override { return default_value_ ? 1.0f : 0.0f; }
  bool set_normalized_value(float normalized) override;
  void set_modulation_offset(float offset) override;
  void update_smoother(float, bool) override {}
  float preview_normalized(float plain) const override { return plain > 0.5f ? 1.0f : 0.0f; }
  float preview_plain(float normalized) const override { return normalized > 0.5f ? 1.0f : 0.0f; }
  std::string normalized_value_to_string(float normalized, bool include_unit) const override;
  std::optional<float> string_to_normalized_value(std::string_view text) const override;
  float plain_value() const override { return value() ? 1.0f : 0.0f; }
  float unmodulated_plain_value() const override { return unmodulated_value() ? 1.0f : 0.0f; }
  float default_plain_value() const override { return default_value_ ? 1.0f : 0.0f; }
  float plain_min() const override { return 0.0f; }
  float plain_max() const override { return 1.0f; }
  float step() const override { return 1.0f; }
  float snap(float plain) const override;
  std::string text_of(float plain, bool include_unit) const override;

 private:
  void publish();

  bool default_value_;
  std::atomic<bool> value_;
  std::atomic<bool> unmodulated_value_;
  std::atomic<float> modulation_offset_{0.0f};
};

// One value of a choice: the id stored in the state and the display name.
struct ChoiceVariant {
  std::string id;
  std::string name;
};

// A choice among named values, stored by id. Its plain value is the index.
class EnumParam final : public IntParam {
 public:
  EnumParam(std::string name, std::int32_t default_index, std::vector<ChoiceVariant> variants,
            std::uint32_t flags = 0);

  std::span<const ChoiceVariant> variants() const { return variants_; }
  // The id of the current value (clamped into the list).
  const std::string& current_id() const;
  // Sets the value whose id equals `id` exactly; answers false when none does.
  bool set_from_id(std::string_view id);

  ParamKind kind() const override { return ParamKind::Enum; }
  std::string normalized_value_to_string(float normalized, bool include_unit) const override;
  std::optional<float> string_to_normalized_value(std::string_view text) const override;
  // The name of the value at that index (clamped into the list).
  std::string text_of(float plain, bool include_unit) const override;

 private:
  std::vector<ChoiceVariant> variants_;
};

// Builds the variant list of a choice from parallel id and name tables.
std::vector<ChoiceVariant> choice_variants(std::span<const char* const> ids, std::span<const char* const> names);

}  // namespace framework
