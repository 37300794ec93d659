#pragma once
// Tempo-synced rates and times.

#include <cmath>
#include <cstdint>
#include <optional>

#include "fernhook/effects/kinds.h"

namespace fernhook::effects {

// Length of each sync division in beats (index 0, free-running, has none).
inline constexpr float kSyncDivisionBeats[kSyncDivisionCount] = {
    0.0f, 16.0f, 8.0f, 4.0f, 2.0f, 1.0f, 2.0f / 3.0f, 0.75f, 0.5f, 1.0f / 3.0f, 0.25f, 1.0f / 6.0f, 0.125f};

// An LFO rate in Hz for divisions 1..12 at `bpm` (clamped to 1..999, 120 when
// not finite); nothing for 0 and anything else.
inline std::optional<float> sync_rate_hz(std::uint8_t division, float bpm) {
  if (division < 1 || division >= kSyncDivisionCount) return std::nullopt;
  const float tempo = !std::isfinite(bpm) ? 120.0f : (bpm < 1.0f ? 1.0f : (bpm > 999.0f ? 999.0f : bpm));
  return (tempo / 60.0f) / kSyncDivisionBeats[division];
}

}  // namespace fernhook::effects
