#pragma once
// Deterministic randomness: SplitMix64 for fixed per-object values (oscillator
// start phases, contact make factors) and xorshift32 for running draws (key
// strikes, the effects' noise). Constant seeds make two instruments built alike
// sound alike.

#include <cstdint>

namespace fernhook {

// The SplitMix64 output for the state x (64-bit wrapping arithmetic).
constexpr std::uint64_t splitmix64(std::uint64_t x) {
  std::uint64_t z = x + 0x9e3779b97f4a7c15ull;
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
  return z ^ (z >> 31);
}

// One xorshift32 step; the new state is also the draw.
constexpr std::uint32_t xorshift32(std::uint32_t& state) {
  std::uint32_t x = state;
  x ^= x << 13;
  x ^= x >> 17;
  x ^= x << 5;
  state = x;
  return x;
}

// A draw as a fraction in [0, 1]: rounded to float, then scaled by 2^-32.
inline float unit_fraction(std::uint32_t x) {
  return static_cast<float>(x) * 2.3283064365386963e-10f;
}

}  // namespace fernhook
