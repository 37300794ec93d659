/*
 * Turns a held-key count and a sag amount into a linear gain, using the table of sag values in
 * decibels.
 */
#include "src/engine/key_count_sag.h"

#include <algorithm>
#include <cmath>

namespace tolvanel::engine {

float key_count_level(std::uint32_t keys_down, float amount) {
  const float a = std::isfinite(amount) ? std::clamp(amount, 0.0f, 1.0f) : 0.0f;
  // Three keys at amount 0.5 give -1.01455 dB, a level of about 0.89.
  const float db = a * key_count_sag_db[std::min<std::uint32_t>(keys_down, 10)];
  const float level = std::pow(10.0f, db / 20.0f);
  return std::isfinite(level) ? level : 0.0f;
}

}  // namespace tolvanel::engine
