#pragma once
// One key contact: after the key's travel it makes (press) or breaks (release),
// its level gliding toward closed or open with the closing-time constant, and
// during up to three bounce windows it is pulled back toward the bounce value.

#include <array>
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
  bool step(float dt, float coefficient);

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
