#pragma once
// Values the voicings derive from their dB settings. The voicings work them out
// when a settings record changes (their prepare()), not per sample.

#include <cmath>

namespace tolvanel::engine {

// 10^(clamp(db, lo, hi) / 20), or `fallback` when db is not finite.
inline float db_to_gain(float db, float lo, float hi, float fallback) {
  if (!std::isfinite(db)) return fallback;
  return std::pow(10.0f, std::fmin(std::fmax(db, lo), hi) / 20.0f);
}

}  // namespace tolvanel::engine
