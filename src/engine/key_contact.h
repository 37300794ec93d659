#pragma once
// One key contact: after the key's travel it makes (press) or breaks (release),
// its level gliding toward closed or open with the closing-time constant, and
// during up to three bounce windows it is pulled back toward the bounce value.

#include <array>
#include <cmath>
#include <cstdint>

namespace tolvanel::engine {

struct KeyContact {
  // Bounce windows (start, end) in seconds after the make or break.
  std::array<float, 3> bounce_start{};
  std::array<float, 3> bounce_end{};
  float level = 0.0f;         // 0 open, 1 closed
  float contact_gain = 1.0f;
  float random_make = 0.0f;   // fixed per contact, scales the make delay
  float closing_time = 0.003f;
  float elapsed = 0.0f;       // seconds since the last strike
  float make_delay = 0.0f;    // seconds from the strike to the make or break
  float bounce_depth = 0.0f;
  std::uint8_t bounce_count = 0;
  bool down = false;          // the last strike was a press
  bool started = true;        // the make delay has passed
  bool listed = false;        // in the manual's active list

  // Advances by dt with the level coefficient; true once settled on its target.
  // Inline: the manual runs it for every moving contact every sample.
  bool step(float dt, float coefficient) {
    elapsed += dt;
    if (!started) {
      if (make_delay > elapsed) return false;  // the key is still travelling
      started = true;
    }
    const float t = elapsed - make_delay;
    const float target = down ? 1.0f : 0.0f;
    // Inside any bounce window the level is pulled toward the bounce value.
    bool bouncing = false;
    for (std::uint8_t w = 0; w < bounce_count && w < 3; ++w) {
      if (bounce_start[w] <= t && t < bounce_end[w]) bouncing = true;
    }
    const float value = !bouncing ? target : down ? 1.0f - bounce_depth : bounce_depth;
    level += coefficient * (value - level);
    if (t > 0.0016f && std::fabs(level - target) < 0.0001f) {
      level = target;
      return true;
    }
    return false;
  }

  // Open, at rest, out of the active list (the timing fields stay).
  void rest_open() {
    level = 0.0f;
    started = true;
    listed = false;
  }
};

struct ContactTap {
  float gain = 1.0f;
  std::uint8_t tone = 0;
  std::uint8_t bus = 0;
};

struct ContactTaps {
  std::array<ContactTap, 4> taps{};
  std::uint8_t count = 0;
};

}  // namespace tolvanel::engine
