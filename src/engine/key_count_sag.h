#pragma once
// Key-count sag: the more keys are held, the more the shared supply sags and the
// quieter the organ gets, up to about 5 dB at full amount with ten keys or more.

#include <array>
#include <cstdint>
#include <limits>

namespace tolvanel::engine {

inline constexpr std::array<float, 11> key_count_sag_db = {
    0.0f,     0.0f,     -1.1598f, -2.0291f, -2.4987f, -2.9952f,
    -3.5218f, -4.0823f, -4.6815f, -4.9975f, -4.9998f,
};

// 10^(clamp(amount, 0, 1) x sag[min(keys, 10)] / 20); a non-finite amount counts
// as 0 and a non-finite result as 0.
float key_count_level(std::uint32_t keys_down, float amount);

// key_count_level, worked out again only when the count or the amount changes.
class CachedKeyCountLevel {
 public:
  float get(std::uint32_t keys_down, float amount) {
    if (keys_down != keys_ || !(amount == amount_)) {
      keys_ = keys_down;
      amount_ = amount;
      level_ = key_count_level(keys_down, amount);
    }
    return level_;
  }

 private:
  std::uint32_t keys_ = 0;
  float amount_ = std::numeric_limits<float>::quiet_NaN();
  float level_ = 1.0f;
};

}  // namespace tolvanel::engine
