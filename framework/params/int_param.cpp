/*
 * Implements the stepped parameter kinds on relaxed atomics with no locking. Each keeps the value
 * the user or host set (unmodulated) apart from the shown value; every change stores the
 * unmodulated value or the modulation offset and then calls publish, which adds the offset in
 * normalized units and writes the shown value. EnumParam reuses IntParam with the range 0 to
 * variant count − 1 and only changes how indexes become text and back.
 */
#include "framework/params/int_param.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "framework/params/formatters.h"

namespace framework {

IntParam::IntParam(std::string name, std::int32_t default_value, IntRange range, IntOptions options)
    : Param(std::move(name), std::move(options.unit), options.flags),
      default_value_(default_value),
      range_(range),
      value_(default_value),
      normalized_(range.normalize(default_value)),
      unmodulated_value_(default_value),
      unmodulated_normalized_(range.normalize(default_value)) {}

// With no offset the unmodulated value is copied as is, so a plain value stored out of range stays
// visible; with an offset the sum is clamped to 0..1 and turned back into a whole value, and
// normalized_ is recomputed from that value so both fields name the same step.
void IntParam::publish() {
  const float offset = modulation_offset_.load(std::memory_order_relaxed);
  if (offset == 0.0f) {
    value_.store(unmodulated_value(), std::memory_order_relaxed);
    normalized_.store(unmodulated_normalized_value(), std::memory_order_relaxed);
  } else {
    const std::int32_t v = range_.unnormalize(std::clamp(unmodulated_normalized_value() + offset, 0.0f, 1.0f));
    value_.store(v, std::memory_order_relaxed);
    normalized_.store(range_.normalize(v), std::memory_order_relaxed);
  }
}

void IntParam::set_plain_value(std::int32_t plain) {
  // Cleared so a later set_normalized_value is not skipped: after set_plain_value(15) on a 0..10
  // range the stored normalized value is the clamped 1.0, and a host then sending 1.0 must still
  // bring the plain value back into the range.
  value_from_normalized_.store(false, std::memory_order_relaxed);
  store(plain);
}

void IntParam::store(std::int32_t plain) {
  unmodulated_value_.store(plain, std::memory_order_relaxed);
  unmodulated_normalized_.store(range_.normalize(plain), std::memory_order_relaxed);
  publish();
}

bool IntParam::set_normalized_value(float normalized) {
  if (std::isnan(normalized)) return false;
  // The normalized value of the value set from it maps back to that value.
  if (normalized == unmodulated_normalized_.load(std::memory_order_relaxed) &&
      value_from_normalized_.load(std::memory_order_relaxed)) {
    return false;
  }
  const std::int32_t old = unmodulated_value();
  store(range_.unnormalize(normalized));
  value_from_normalized_.store(true, std::memory_order_relaxed);
  // Answers false when a different normalized value lands on the same whole value, as two nearby
  // host values inside one step do.
  return unmodulated_value() != old;
}

void IntParam::set_modulation_offset(float offset) {
  // A non-finite offset counts as none; the shown value is republished at once.
  modulation_offset_.store(std::isfinite(offset) ? offset : 0.0f, std::memory_order_relaxed);
  publish();
}

float IntParam::preview_normalized(float plain) const {
  // NaN previews as the minimum; other values are clamped and rounded to a whole step first.
  if (std::isnan(plain)) return range_.normalize(range_.min);
  const float clamped = std::clamp(plain, float(range_.min), float(range_.max));
  return range_.normalize(static_cast<std::int32_t>(nearest(clamped)));
}

std::string IntParam::normalized_value_to_string(float normalized, bool include_unit) const {
  return text_of(float(range_.unnormalize(normalized)), include_unit);
}

float IntParam::snap(float plain) const {
  if (std::isnan(plain)) return plain;
  return std::clamp(nearest(plain), float(range_.min), float(range_.max));
}

std::string IntParam::text_of(float plain, bool include_unit) const {
  const float snapped = snap(plain);
  std::string text = fmt::format("{}", std::isnan(snapped) ? range_.min : std::int32_t(snapped));
  if (include_unit) text += unit();
  return text;
}

std::optional<float> IntParam::string_to_normalized_value(std::string_view text) const {
  std::string_view number = trim(text);
  // The unit is stripped once and only in its exact letter case, unlike s2v_number_with_suffix;
  // out-of-range numbers are left to range_.normalize.
  if (!unit().empty() && number.size() >= unit().size() &&
      number.substr(number.size() - unit().size()) == unit()) {
    number.remove_suffix(unit().size());
  }
  const std::optional<std::int32_t> value = parse_int(number);
  if (!value) return std::nullopt;
  return range_.normalize(*value);
}

BoolParam::BoolParam(std::string name, bool default_value, std::uint32_t flags)
    : Param(std::move(name), {}, flags),
      default_value_(default_value),
      value_(default_value),
      unmodulated_value_(default_value) {}

void BoolParam::publish() {
  const float offset = modulation_offset_.load(std::memory_order_relaxed);
  // Example: switched on (1.0) with an offset of -0.5 gives 0.5, which is not above 0.5, so the
  // shown value is off; with no offset the set value is shown directly.
  const float n = std::clamp(unmodulated_normalized_value() + offset, 0.0f, 1.0f);
  value_.store(offset == 0.0f ? unmodulated_value() : n > 0.5f, std::memory_order_relaxed);
}

void BoolParam::set_plain_value(bool plain) {
  unmodulated_value_.store(plain, std::memory_order_relaxed);
  publish();
}

bool BoolParam::set_normalized_value(float normalized) {
  if (std::isnan(normalized)) return false;
  const bool old = unmodulated_value();
  if ((normalized > 0.5f) == old) return false;  // publishing it again would change nothing
  set_plain_value(normalized > 0.5f);
  return unmodulated_value() != old;
}

void BoolParam::set_modulation_offset(float offset) {
  modulation_offset_.store(std::isfinite(offset) ? offset : 0.0f, std::memory_order_relaxed);
  publish();
}

std::string BoolParam::normalized_value_to_string(float normalized, bool include_unit) const {
  return text_of(normalized, include_unit);
}

float BoolParam::snap(float plain) const {
  if (std::isnan(plain)) return plain;
  return plain > 0.5f ? 1.0f : 0.0f;
}

std::string BoolParam::text_of(float plain, bool) const { return plain > 0.5f ? "On" : "Off"; }

std::optional<float> BoolParam::string_to_normalized_value(std::string_view text) const {
  const std::string_view t = trim(text);
  // Never answers nullopt: "on" or "true" in any letter case gives 1, and every other text, junk
  // included, gives 0.
  return (equals_ignore_case(t, "on") || equals_ignore_case(t, "true")) ? 1.0f : 0.0f;
}

EnumParam::EnumParam(std::string name, std::int32_t default_index, std::vector<ChoiceVariant> variants,
                     std::uint32_t flags)
    : IntParam(std::move(name), default_index, IntRange{0, std::int32_t(variants.size()) - 1}, {{}, flags}),
      variants_(std::move(variants)) {}

const std::string& EnumParam::current_id() const {
  const std::int32_t index = std::clamp(value(), 0, std::int32_t(variants_.size()) - 1);
  return variants_[std::size_t(index)].id;
}

// The first variant with that id wins; going through set_plain_value also clears the flag that
// lets a repeated normalized value be skipped.
bool EnumParam::set_from_id(std::string_view id) {
  for (std::size_t i = 0; i < variants_.size(); ++i) {
    if (variants_[i].id == id) {
      set_plain_value(std::int32_t(i));
      return true;
    }
  }
  return false;
}

std::string EnumParam::normalized_value_to_string(float normalized, bool include_unit) const {
  return text_of(float(range().unnormalize(normalized)), include_unit);
}

std::string EnumParam::text_of(float plain, bool) const {
  if (variants_.empty()) return {};
  // NaN picks the first name; other indexes are rounded and clamped, so 7.6 with three variants
  // shows the last one.
  const float index = std::isnan(plain) ? 0.0f : std::clamp(nearest(plain), 0.0f, float(variants_.size() - 1));
  return variants_[std::size_t(index)].name;
}

std::optional<float> EnumParam::string_to_normalized_value(std::string_view text) const {
  const std::string_view t = trim(text);
  for (std::size_t i = 0; i < variants_.size(); ++i) {
    // Display names must match exactly, letter case included, after trimming; no match answers
    // nullopt.
    if (variants_[i].name == t) return range().normalize(std::int32_t(i));
  }
  return std::nullopt;
}

std::vector<ChoiceVariant> choice_variants(std::span<const char* const> ids, std::span<const char* const> names) {
  std::vector<ChoiceVariant> variants;
  variants.reserve(ids.size());
  // Pairs stop at the shorter table; extra ids or names are dropped.
  for (std::size_t i = 0; i < ids.size() && i < names.size(); ++i) variants.push_back({ids[i], names[i]});
  return variants;
}

}  // namespace framework
