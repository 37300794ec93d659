/*
 * Converts between parameter values and the text hosts and the editor show or accept: trimming,
 * case-insensitive matching, strict whole-text number parsing, decibel and frequency conversions,
 * and note-name parsing. The v2s_ and s2v_ builders return closures that capture their settings
 * and call these helpers, and s2v_off_or wraps another parser so that "off" is tried first. The
 * number parsers answer nullopt, never a partial value, when any text is left over.
 */
#include "framework/params/formatters.h"

#include <array>
#include <charconv>
#include <cmath>

#include <fmt/format.h>

namespace framework {
namespace {

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }
char lower(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

// Strips a run of trailing characters found in chars, in any order, so " dBFS" and "sfbd" both go;
// the unit parsers below rely on that.
std::string_view trim_end_chars(std::string_view text, std::string_view chars) {
  while (!text.empty() && chars.find(text.back()) != std::string_view::npos) text.remove_suffix(1);
  return text;
}

// A whole number with an optional sign, filling the text.
std::optional<int> parse_whole(std::string_view text) {
  // std::from_chars takes no leading '+', so it is removed first; a lone "+" leaves empty text,
  // which is rejected.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  int value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return value;
}

// "A4", "c#3", "C-1", optionally followed by ", <cents>" and "cents" or "ct.".
std::optional<float> parse_note(std::string_view text) {
  static constexpr std::array<std::string_view, 12> kNames = {"c", "c#", "d", "d#", "e", "f",
                                                              "f#", "g", "g#", "a", "a#", "b"};
  if (text.empty()) return std::nullopt;
  const char letter = lower(text[0]);
  int pitch = -1;
  std::size_t name_length = 0;
  for (std::size_t i = 0; i < kNames.size(); ++i) {
    const std::string_view name = kNames[i];
    if (name[0] != letter) continue;
    // A two-letter name needs '#' as the second character; of the names that match, the longer one
    // wins, so "c#3" gives index 1, not 0.
    if (name.size() == 2 && (text.size() < 2 || text[1] != '#')) continue;
    if (name.size() >= name_length) {
      pitch = int(i);
      name_length = name.size();
    }
  }
  if (pitch < 0) return std::nullopt;
  text.remove_prefix(name_length);

  const std::size_t comma = text.find(',');
  const std::optional<int> octave = parse_whole(text.substr(0, comma));
  if (!octave) return std::nullopt;
  float cents = 0.0f;
  if (comma != std::string_view::npos) {
    std::string_view rest = trim(text.substr(comma + 1));
    if (ends_with_ignore_case(rest, "cents")) {
      rest.remove_suffix(5);
    } else if (ends_with_ignore_case(rest, "ct.")) {
      rest.remove_suffix(3);
    }
    const std::optional<int> whole = parse_whole(trim(rest));
    if (!whole) return std::nullopt;
    cents = float(*whole);
  }
  // In floating point: an absurd octave ("C99999999999") makes an infinite or
  // zero pitch that the caller rejects or clamps, not an integer overflow.
  const float note = float(pitch) + 12.0f * (float(*octave) + 1.0f);
  return 440.0f * std::pow(2.0f, (note - 69.0f) / 12.0f) * std::pow(2.0f, cents / 1200.0f);
}

}  // namespace

std::string_view trim(std::string_view text) {
  while (!text.empty() && is_space(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_space(text.back())) text.remove_suffix(1);
  return text;
}

bool equals_ignore_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

bool ends_with_ignore_case(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && equals_ignore_case(text.substr(text.size() - suffix.size()), suffix);
}

std::optional<float> parse_float(std::string_view text) {
  if (!text.empty() && text.front() == '+') {
    text.remove_prefix(1);
    // "+-5" would otherwise parse as -5 once the '+' is gone, so a sign after '+' is refused.
    if (!text.empty() && text.front() == '-') return std::nullopt;
  }
  if (text.empty()) return std::nullopt;
  float value = 0.0f;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error == std::errc::result_out_of_range) return std::nullopt;
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::optional<std::int32_t> parse_int(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  std::int32_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return value;
}

std::string format_decimals(float value, int decimals) {
  const float scale = std::pow(10.0f, float(decimals));
  // Example with decimals 2: -0.004 × 100 rounds to zero, so "0.00" is written instead of "-0.00".
  if (nearest(value * scale) / scale == 0.0f) value = 0.0f;  // also turns -0 into 0
  return fmt::format("{:.{}f}", value, decimals);
}

float db_to_gain(float db) { return db > -100.0f ? std::pow(10.0f, db * 0.05f) : 0.0f; }

float gain_to_db(float gain) { return 20.0f * std::log10(gain); }

ValueToString v2s_rounded(int decimals) {
  return [decimals](float value) { return format_decimals(value, decimals); };
}

ValueToString v2s_gain_to_db(int decimals) {
  return [decimals](float gain) {
    // 0.00001 is exactly -100 dB, the silence floor of db_to_gain, and the check keeps log10 of
    // zero (minus infinity) from reaching the formatter.
    if (gain < 0.00001f) return std::string("-inf");
    return format_decimals(gain_to_db(gain), decimals);
  };
}

StringToValue s2v_gain_from_db() {
  return [](std::string_view text) -> std::optional<float> {
    // Unit letters are stripped from the end, which also eats the "f" of "-inf"; hence the
    // comparison with "-in". "-6 dBFS" leaves "-6".
    const std::string_view number = trim_end_chars(text, " dDbBfFsS");
    if (equals_ignore_case(number, "-in")) return 0.0f;
    const std::optional<float> db = parse_float(number);
    if (!db || !std::isfinite(*db)) return std::nullopt;
    return db_to_gain(*db);
  };
}

ValueToString v2s_hz_then_khz(int decimals) {
  return [decimals](float hz) {
    // The unit is picked from nearest(hz), not hz, so a value that nearest lifts to 1000 is shown
    // in kHz; kHz always keeps at least one decimal.
    if (nearest(hz) < 1000.0f) return format_decimals(hz, decimals) + " Hz";
    return format_decimals(hz / 1000.0f, decimals > 1 ? decimals : 1) + " kHz";
  };
}

StringToValue s2v_hz_then_khz() {
  return [](std::string_view text) -> std::optional<float> {
    const std::string_view trimmed = trim(text);
    // A note name is tried first; text starting with a digit or a sign matches no name and falls
    // through to the number.
    if (const std::optional<float> note = parse_note(trimmed)) return note;
    const std::optional<float> number = parse_float(trim_end_chars(trimmed, " kKhHzZ"));
    if (!number) return std::nullopt;
    // The multiplier is decided on the text before the unit was stripped: "1.5 kHz" gives 1500,
    // while "1500hz" and "440" stay as they are.
    return ends_with_ignore_case(trimmed, "khz") ? *number * 1000.0f : *number;
  };
}

StringToValue s2v_number_with_suffix(std::string suffix) {
  return [suffix = std::move(suffix)](std::string_view text) -> std::optional<float> {
    std::string_view number = trim(text);
    // The suffix is removed once, in any letter case, then the spaces before it: "105 Hz" with
    // suffix "hz" leaves "105".
    if (ends_with_ignore_case(number, suffix)) number = trim(number.substr(0, number.size() - suffix.size()));
    return parse_float(number);
  };
}

StringToValue s2v_off_or(float off_value, StringToValue otherwise) {
  return [off_value, otherwise = std::move(otherwise)](std::string_view text) -> std::optional<float> {
    if (equals_ignore_case(trim(text), "off")) return off_value;
    return otherwise(text);
  };
}

}  // namespace framework
