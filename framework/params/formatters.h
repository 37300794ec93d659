#pragma once
// Value-to-text and text-to-value conversions shared by parameters.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "framework/params/float_param.h"

namespace framework {

// Text helpers.
std::string_view trim(std::string_view text);
bool equals_ignore_case(std::string_view a, std::string_view b);
bool ends_with_ignore_case(std::string_view text, std::string_view suffix);
// A decimal floating-point number filling the whole text (an optional sign,
// digits, fraction, exponent; also "inf" and "nan", which callers reject).
std::optional<float> parse_float(std::string_view text);
// A decimal integer filling the whole text, in the 32-bit range.
std::optional<std::int32_t> parse_int(std::string_view text);

// `value` with exactly `decimals` digits after the point; a value that rounds
// to zero is written as zero, never with a minus sign.
std::string format_decimals(float value, int decimals);

// Linear gain <-> decibels. Gains at or below -100 dB are silence.
float db_to_gain(float db);
float gain_to_db(float gain);

// Conversions built for a parameter.
ValueToString v2s_rounded(int decimals);
// "-inf" below 0.00001, else the dB value with `decimals` decimals.
ValueToString v2s_gain_to_db(int decimals);
// Accepts "-6", "-6 dB", "-6 dBFS", "-inf".
StringToValue s2v_gain_from_db();
// "440 Hz" below 1 kHz, "1.2 kHz" above (no unit appended by the parameter).
ValueToString v2s_hz_then_khz(int decimals);
// Accepts "440", "1.5 kHz", "1500hz", note names "A4", "c#3", "C-1", "A4, -20 cents".
StringToValue s2v_hz_then_khz();
// A number, optionally followed by `suffix` in any letter case, with or without
// spaces before it ("2.7x", "105 Hz", "105hz").
StringToValue s2v_number_with_suffix(std::string suffix);
// "Off" in any letter case gives `off_value`; any other text goes to `otherwise`.
StringToValue s2v_off_or(float off_value, StringToValue otherwise);

}  // namespace framework
