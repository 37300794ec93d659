/*
 * Formats a float as JSON number text. std::to_chars in scientific form gives the shortest digits
 * that round-trip. Those digits are split from their exponent and laid out again: as a whole
 * number with ".0", with the point among the digits, with leading zeros after "0.", or in
 * scientific form once the point lies too far either way.
 */
#include "framework/state/float_text.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

namespace framework {

std::string format_f32(float value) {
  // JSON has no number for NaN or the infinities.
  if (!std::isfinite(value)) return "null";
  std::string out;
  // The sign is checked before the zero test, so -0.0 writes as "-0.0".
  if (std::signbit(value)) out += '-';
  if (value == 0.0f) return out + "0.0";

  // Shortest round-trip digits in scientific form: d[.ddd]e[+-]xx.
  char buffer[32];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, std::fabs(value), std::chars_format::scientific);
  const std::string_view text(buffer, std::size_t(result.ptr - buffer));
  const std::size_t e = text.find('e');
  std::string digits;
  for (const char c : text.substr(0, e)) {
    if (c != '.') digits += c;
  }
  // For 12.34, to_chars gives "1.234e+01": the digits are "1234" and the exponent is 1.
  const int exponent = std::atoi(std::string(text.substr(e + 1)).c_str());

  const int length = int(digits.size());
  const int point = exponent + 1;  // digits before the decimal point
  // For 440, to_chars gives "4.4e+02": digits "44", point 3, k 1. The first branch then writes
  // "440.0".
  const int k = point - length;    // value = digits x 10^k
  if (k >= 0 && point <= 13) {
    // 1234e7 -> 12340000000.0
    out += digits;
    out.append(std::size_t(k), '0');
    out += ".0";
  } else if (point > 0 && point <= 13) {
    // 1234e-2 -> 12.34
    out += digits.substr(0, std::size_t(point));
    out += '.';
    out += digits.substr(std::size_t(point));
  } else if (point > -6 && point <= 0) {
    // 1234e-6 -> 0.001234
    out += "0.";
    // For 0.00001, "1e-05" gives point -4, so four zeros follow "0.": "0.00001".
    out.append(std::size_t(-point), '0');
    out += digits;
  } else {
    // 1e30, 1.234e33
    out += digits[0];
    if (length > 1) {
      out += '.';
      out += digits.substr(1);
    }
    out += 'e';
    // The exponent is written without a plus sign or padding, so 1e-7 (point -6) becomes "1e-7".
    out += std::to_string(point - 1);
  }
  return out;
}

}  // namespace framework
