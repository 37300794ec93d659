/*
 * Keeps a float parameter's plain and normalized values twice in atomics: unmodulated, and as
 * published with the host's modulation offset. Each setter writes the unmodulated pair or the
 * offset, then calls publish to derive the published pair. The smoother follows the published
 * value. Text in both directions goes through preview_plain, so stepping and the range shape what
 * is shown.
 */
#include "framework/params/float_param.h"

#include <algorithm>
#include <cmath>

#include "framework/params/formatters.h"

namespace framework {

FloatParam::FloatParam(std::string name, float default_value, FloatRange range, FloatOptions options)
    : Param(std::move(name), std::move(options.unit), options.flags),
      smoothed(options.smoothing),
      default_value_(default_value),
      range_(range),
      step_size_(std::isfinite(options.step_size) && options.step_size > 0.0f ? options.step_size : 0.0f),
      value_to_string_(std::move(options.value_to_string)),
      value_to_string_with_unit_(std::move(options.value_to_string_with_unit)),
      string_to_value_(std::move(options.string_to_value)),
      value_(default_value),
      normalized_(range.normalize(default_value)),
      unmodulated_value_(default_value),
      unmodulated_normalized_(range.normalize(default_value)) {
  smoothed.reset(default_value);
}

float FloatParam::snap(float plain) const {
  // Without a step, or for a non-finite value, the value passes through unsnapped and unclamped.
  if (step_size_ <= 0.0f || !std::isfinite(plain)) return plain;
  return range_.clamp(nearest(plain / step_size_) * step_size_);
}

void FloatParam::publish() {
  const float offset = modulation_offset_.load(std::memory_order_relaxed);
  const float base_normalized = unmodulated_normalized_.load(std::memory_order_relaxed);
  // With no offset the unmodulated pair is copied as is, so a plain value loaded outside the range
  // stays there. With an offset, it is added in normalized space and clamped (0.9 + 0.2 gives
  // 1.0), and the plain value is derived from that.
  if (offset == 0.0f) {
    value_.store(unmodulated_value_.load(std::memory_order_relaxed), std::memory_order_relaxed);
    normalized_.store(base_normalized, std::memory_order_relaxed);
  } else {
    const float n = std::clamp(base_normalized + offset, 0.0f, 1.0f);
    normalized_.store(n, std::memory_order_relaxed);
    value_.store(preview_plain(n), std::memory_order_relaxed);
  }
}

void FloatParam::set_plain_value(float plain) {
  // Cleared so that a later set_normalized_value with the same normalized value still takes effect
  // instead of being skipped.
  value_from_normalized_.store(false, std::memory_order_relaxed);
  unmodulated_value_.store(plain, std::memory_order_relaxed);
  unmodulated_normalized_.store(range_.normalize(plain), std::memory_order_relaxed);
  publish();
}

bool FloatParam::set_normalized_value(float normalized) {
  if (std::isnan(normalized)) return false;
  const float n = std::clamp(normalized, 0.0f, 1.0f);
  // Skipped only when this same normalized value set the value last. The answer is whether the
  // unmodulated plain value changed, which can be false even here when two normalized values snap
  // to the same step.
  if (n == unmodulated_normalized_.load(std::memory_order_relaxed) &&
      value_from_normalized_.load(std::memory_order_relaxed)) {
    return false;  // the value it gives is the value it gave
  }
  const float old = unmodulated_value();
  unmodulated_normalized_.store(n, std::memory_order_relaxed);
  unmodulated_value_.store(preview_plain(n), std::memory_order_relaxed);
  value_from_normalized_.store(true, std::memory_order_relaxed);
  publish();
  return unmodulated_value() != old;
}

void FloatParam::set_modulation_offset(float offset) {
  modulation_offset_.store(std::isfinite(offset) ? offset : 0.0f, std::memory_order_relaxed);
  publish();
}

void FloatParam::update_smoother(float sample_rate, bool reset) {
  // Reset jumps the smoother to the published value, modulation included; otherwise it ramps
  // toward it.
  if (reset) {
    smoothed.reset(value());
  } else {
    smoothed.set_target(sample_rate, value());
  }
}

std::string FloatParam::value_to_string(float plain) const {
  // The unit-aware conversion gets an empty unit here, so this text never carries the unit.
  if (value_to_string_with_unit_) return value_to_string_with_unit_(plain, {});
  return value_to_string_ ? value_to_string_(plain) : format_decimals(plain, 2);
}

std::string FloatParam::normalized_value_to_string(float normalized, bool include_unit) const {
  return text_of(preview_plain(normalized), include_unit);
}

std::string FloatParam::text_of(float plain, bool include_unit) const {
  if (value_to_string_with_unit_) return value_to_string_with_unit_(plain, include_unit ? unit() : std::string_view{});
  std::string text = value_to_string(plain);
  if (include_unit) text += unit();
  return text;
}

std::optional<float> FloatParam::string_to_normalized_value(std::string_view text) const {
  const std::string_view trimmed = trim(text);
  std::optional<float> plain;
  if (string_to_value_) {
    plain = string_to_value_(trimmed);
  } else {
    std::string_view number = trimmed;
    // Without a parser, a trailing unit that matches exactly is cut before parsing; text without
    // the unit parses too.
    if (!unit().empty() && number.size() >= unit().size() &&
        number.substr(number.size() - unit().size()) == unit()) {
      number.remove_suffix(unit().size());
    }
    plain = parse_float(number);
  }
  if (!plain || !std::isfinite(*plain)) return std::nullopt;
  // The range's mapping rounds: a typed value on the edge of its text can come
  // back from its normalized value just across that edge (20 Hz as 19.999998,
  // which is "Off" for the Low Cut). Step the normalized value by the smallest
  // amounts toward the typed value until it shows the typed value's text.
  const float typed = range_.clamp(*plain);
  const std::string wanted = value_to_string(typed);
  float normalized = preview_normalized(typed);
  // At most four nudges of one float step each toward the typed value, so the result may still
  // miss the typed text.
  for (int step = 0; step < 4; ++step) {
    const float shown = preview_plain(normalized);
    if (shown == typed || value_to_string(shown) == wanted) break;
    normalized = std::nextafter(normalized, shown < typed ? 1.0f : 0.0f);
  }
  return normalized;
}

}  // namespace framework
