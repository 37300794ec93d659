#pragma once
// Key-count sag: the more keys are held, the more the shared supply sags and the
// quieter the organ gets, up to about 5 dB at full amount with ten keys or more.

#include <array>
#include <cstdint>

namespace tolvanel::engine {

inline constexpr std::array<float, 11> key_count_sag_db = {
    0.0f,     0.0f,     -1.1598f, -2.0291f, -2.4987f, -2.9952f,
    -3.5218f, -4.0823f, -4.6815f, -4.9975f, -4.9998f,
};

// 10^(clamp(amount, 0, 1) x sag[min(keys, 10)] / 20); a non-finite amount counts
// as 0 and a non-finite result as 0.
float key_count_level(std::uint32_t keys_down, float amount);

}  // namespace tolvanel::engine
