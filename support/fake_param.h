#pragma once
// A parameter of any kind with a linear range, made to order for widget tests:
// the values a test needs (a shown value apart from the stored one, a range of
// a single value, a NaN) are set directly instead of through a host.

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "framework/params/param.h"

namespace tolvanel::test {

class FakeParam final : public framework::Param {
 public:
  // Kinds other than Float get step 1, so Int, Bool and Enum values snap to whole numbers.
  FakeParam(framework::ParamKind kind, float min, float max, float value, float step = 0.0f)
      : Param("Fake", "", 0), kind_(kind), min_(min), max_(max), step_(kind == framework::ParamKind::Float ? step : 1.0f),
        stored_(value), shown_(value), default_(value) {}

  static FakeParam floating(float min, float max, float value, float step = 0.0f) {
    return FakeParam(framework::ParamKind::Float, min, max, value, step);
  }
  static FakeParam integer(float min, float max, float value) {
    return FakeParam(framework::ParamKind::Int, min, max, value);
  }
  static FakeParam boolean(bool value) { return FakeParam(framework::ParamKind::Bool, 0, 1, value ? 1.0f : 0.0f); }
  static FakeParam choice(std::vector<std::string> names, float index) {
    // The range is 0..names-1; with no names max is -1, so every normalized value reads 0.
    FakeParam p(framework::ParamKind::Enum, 0, float(names.size()) - 1, index);
    p.names_ = std::move(names);
    return p;
  }
  // The fields are copied by hand, and the Param base is built anew with the same placeholder name
  // and id.
  FakeParam(FakeParam&& other) noexcept
      : Param("Fake", "", 0), kind_(other.kind_), min_(other.min_), max_(other.max_), step_(other.step_),
        stored_(other.stored_), shown_(other.shown_), default_(other.default_), names_(std::move(other.names_)) {}

  // The value the user set; the shown value follows unless `show` moves it.
  void store(float plain) { stored_ = shown_ = plain; }
  // A shown value apart from the stored one, as the host's modulation makes it.
  void show(float plain) { shown_ = plain; }
  void set_default(float plain) { default_ = plain; }

  framework::ParamKind kind() const override { return kind_; }
  // Non-float kinds count one step per whole number: integer(0, 4, ...) gives 4.
  std::int32_t step_count() const override { return kind_ == framework::ParamKind::Float ? 0 : std::int32_t(max_ - min_); }
  float normalized_value() const override { return preview_normalized(shown_); }
  float unmodulated_normalized_value() const override { return preview_normalized(stored_); }
  float default_normalized_value() const override { return preview_normalized(default_); }
  // NaN is refused before any value changes; the answer tells whether the stored value moved.
  bool set_normalized_value(float normalized) override {
    if (std::isnan(normalized)) return false;
    const float old = stored_;
    store(preview_plain(normalized));
    return stored_ != old;
  }
  void set_modulation_offset(float) override {}
  void update_smoother(float, bool) override {}
  float preview_normalized(float plain) const override {
    if (std::isnan(plain)) return plain;
    // A single-value or inverted range reads 0 instead of dividing by zero or less.
    if (!(max_ > min_)) return 0.0f;
    return std::clamp((snap(plain) - min_) / (max_ - min_), 0.0f, 1.0f);
  }
  float preview_plain(float normalized) const override {
    // A NaN normalized value maps to min.
    const float n = std::isnan(normalized) ? 0.0f : std::clamp(normalized, 0.0f, 1.0f);
    return snap(min_ + n * (max_ - min_));
  }
  std::string normalized_value_to_string(float normalized, bool unit) const override {
    return text_of(preview_plain(normalized), unit);
  }
  // Texts never parse back.
  std::optional<float> string_to_normalized_value(std::string_view) const override { return std::nullopt; }
  float plain_value() const override { return shown_; }
  float unmodulated_plain_value() const override { return stored_; }
  float default_plain_value() const override { return default_; }
  float plain_min() const override { return min_; }
  float plain_max() const override { return max_; }
  float step() const override { return step_; }
  float snap(float plain) const override {
    if (std::isnan(plain) || step_ <= 0.0f) return plain;
    // Example: step 0.5 and plain 1.3 give round(2.6) = 3, so 1.5, which is then held within
    // min..max.
    return std::clamp(std::round(plain / step_) * step_, min_, max_);
  }
  std::string text_of(float plain, bool) const override {
    if (kind_ == framework::ParamKind::Enum && !names_.empty()) {
      // The index is clamped to the names, so a value past the last name shows the last one.
      return names_[std::size_t(std::clamp(snap(plain), 0.0f, float(names_.size() - 1)))];
    }
    if (kind_ == framework::ParamKind::Bool) return plain > 0.5f ? "On" : "Off";
    // Float and Int both show two decimals: 3 reads "3.00".
    return fmt::format("{:.2f}", plain);
  }

 private:
  framework::ParamKind kind_;
  float min_, max_, step_;
  float stored_, shown_, default_;
  std::vector<std::string> names_;
};

}  // namespace tolvanel::test
