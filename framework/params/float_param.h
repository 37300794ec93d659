#pragma once
// A continuous parameter with a plain float value, its range, an optional
// smoother and text conversions.

#include <atomic>
#include <functional>
#include <memory>

#include "framework/params/param.h"
#include "framework/params/range.h"
#include "framework/params/smoother.h"

namespace framework {

using ValueToString = std::function<std::string(float plain)>;
using StringToValue = std::function<std::optional<float>(std::string_view text)>;
// A conversion that places the unit itself (or leaves it out, as for "Off").
using ValueToStringWithUnit = std::function<std::string(float plain, std::string_view unit)>;

struct FloatOptions {
  std::string unit;
  Smoothing smoothing;
  std::uint32_t flags = 0;
  // Values snap to whole multiples of this step (0: no step).
  float step_size = 0.0f;
  // Without a conversion the value is shown with two decimals.
  ValueToString value_to_string;
  // Takes precedence over value_to_string when set.
  ValueToStringWithUnit value_to_string_with_unit;
  // Without a conversion, input is a decimal number, optionally followed by the unit.
  StringToValue string_to_value;
};

class FloatParam final : public Param {
 public:
  FloatParam(std::string name, float default_value, FloatRange range, FloatOptions options = {});

  // Current plain value (with modulation), lock-free from any thread.
  float value() const { return value_.load(std::memory_order_relaxed); }
  float unmodulated_value() const { return unmodulated_value_.load(std::memory_order_relaxed); }
  float default_value() const { return default_value_; }
  const FloatRange& range() const { return range_; }
  float step_size() const { return step_size_; }
  // The nearest multiple of the step, within the range (the value itself without a step).
  float snap(float plain) const override;

  // Sets the plain value as given (state loading): the value is not clamped,
  // its normalized value is.
  void set_plain_value(float plain);

  // The smoother of this parameter; the audio thread advances it.
  Smoother smoothed;

  ParamKind kind() const override { return ParamKind::Float; }
  std::int32_t step_count() const override { return 0; }
  float normalized_value() const override { return normalized_.load(std::memory_order_relaxed); }
  float unmodulated_normalized_value() const override {
    return unmodulated_normalized_.load(std::memory_order_relaxed);
  }
  float default_normalized_value() const override { return range_.normalize(default_value_); }
  bool set_normalized_value(float normalized) override;
  void set_modulation_offset(float offset) override;
  void update_smoother(float sample_rate, bool reset) override;
  float preview_normalized(float plain) const override { return range_.normalize(plain); }
  float preview_plain(float normalized) const override { return snap(range_.unnormalize(normalized)); }
  std::string normalized_value_to_string(float normalized, bool include_unit) const override;
  std::optional<float> string_to_normalized_value(std::string_view text) const override;
  float plain_value() const override { return value(); }
  float unmodulated_plain_value() const override { return unmodulated_value(); }
  float default_plain_value() const override { return default_value_; }
  float plain_min() const override { return range_.min; }
  float plain_max() const override { return range_.max; }
  float step() const override { return step_size_; }

  // The text of a plain value, without the unit.
  std::string value_to_string(float plain) const;
  // The text of a plain value, with the unit when asked for.
  std::string text_of(float plain, bool include_unit) const override;

 private:
  void publish();

  float default_value_;
  FloatRange range_;
  float step_size_;
  ValueToString value_to_string_;
  ValueToStringWithUnit value_to_string_with_unit_;
  StringToValue string_to_value_;
  std::atomic<float> value_;
  std::atomic<float> normalized_;
  std::atomic<float> unmodulated_value_;
  std::atomic<float> unmodulated_normalized_;
  std::atomic<float> modulation_offset_{0.0f};
  // The unmodulated value is the one its normalized value gives (set from
  // it): setting that normalized value again changes nothing.
  std::atomic<bool> value_from_normalized_{false};
};

}  // namespace framework
