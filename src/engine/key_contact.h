#pragma once
// One key contact: after the key's travel it makes (press) or breaks (release),
// its level gliding toward closed or open with the closing-time constant, and
// during up to three bounce windows it is pulled back toward the bounce value.
// The moving contacts of a manual are stepped side by side (ContactLanes).

#include <algorithm>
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

  // Open, at rest, out of the active list (the timing fields stay).
  void rest_open() {
    level = 0.0f;
    started = true;
    listed = false;
  }
};

// The one-pole coefficient of a contact level for a closing time.
inline float contact_coefficient(float dt, float closing_time) {
  return -std::expm1(-dt / std::max(closing_time, 0.000045f));
}

// Sixteen moving contacts side by side, one lane each: what their step reads
// and writes (contact_kernels.h) but the level, which the manual keeps in a
// row of its own for the busbars to read. The press or release is already
// turned into a target and a bounce value, and the windows beyond the bounce
// count are empty. A lane holding no contact travels for ever.
struct alignas(64) ContactLanes {
  static constexpr unsigned kWidth = 16;

  float elapsed[kWidth];
  float make_delay[kWidth];
  float target[kWidth];        // 1 for a press, 0 for a release
  float bounce_value[kWidth];  // where a bounce pulls the level: 1 - depth, or depth
  float closing[kWidth];       // the closing time, for the coefficient
  float window_start[3][kWidth];
  float window_end[3][kWidth];
  // The latest end of the lane's windows (-inf without one): from then on
  // none of them can be open.
  float windows_end[kWidth];
  std::int32_t travelling[kWidth];  // all ones until the make delay has passed
  // The lanes' coefficients for the time step coef_dt; not a number once a
  // lane has changed since they were worked out.
  float coef[kWidth];
  float coef_dt = NAN;
  // Lanes past their key travel and the end of their windows, and lanes
  // that hold no contact: from then on a step only glides their level
  // toward the target (bit l for lane l).
  std::uint32_t gliding = 0;

  ContactLanes() {
    for (unsigned l = 0; l < kWidth; ++l) park(l);
  }

  // Lane `l` takes a contact as it stands, all but its level.
  void load(unsigned l, const KeyContact& k) {
    elapsed[l] = k.elapsed;
    make_delay[l] = k.make_delay;
    target[l] = k.down ? 1.0f : 0.0f;
    bounce_value[l] = k.down ? 1.0f - k.bounce_depth : k.bounce_depth;
    closing[l] = k.closing_time;
    float last = -INFINITY;
    for (unsigned w = 0; w < 3; ++w) {
      // A window beyond the count holds no time: nothing is at or after
      // +inf and before -inf.
      const bool used = w < k.bounce_count;
      window_start[w][l] = used ? k.bounce_start[w] : INFINITY;
      window_end[w][l] = used ? k.bounce_end[w] : -INFINITY;
      // (A window whose end is not a number is never open.)
      if (used && k.bounce_end[w] > last) last = k.bounce_end[w];
    }
    windows_end[l] = last;
    travelling[l] = k.started ? 0 : -1;
    coef_dt = NAN;
    gliding &= ~(1u << l);
  }

  // The fields of lane `l` that its steps move, back into its contact.
  void store(unsigned l, KeyContact& k) const {
    k.elapsed = elapsed[l];
    k.started = travelling[l] == 0;
  }

  // Lane `to` takes what lane `from` of `other` holds.
  void copy_lane(unsigned to, const ContactLanes& other, unsigned from) {
    elapsed[to] = other.elapsed[from];
    make_delay[to] = other.make_delay[from];
    target[to] = other.target[from];
    bounce_value[to] = other.bounce_value[from];
    closing[to] = other.closing[from];
    for (unsigned w = 0; w < 3; ++w) {
      window_start[w][to] = other.window_start[w][from];
      window_end[w][to] = other.window_end[w][from];
    }
    windows_end[to] = other.windows_end[from];
    travelling[to] = other.travelling[from];
    coef_dt = NAN;
    gliding = (gliding & ~(1u << to)) | (other.gliding >> from & 1u) << to;
  }

  // Lane `l` holds no contact: it travels for ever.
  void park(unsigned l) {
    elapsed[l] = 0.0f;
    make_delay[l] = INFINITY;
    target[l] = 0.0f;
    bounce_value[l] = 0.0f;
    closing[l] = 0.003f;
    for (unsigned w = 0; w < 3; ++w) {
      window_start[w][l] = INFINITY;
      window_end[w][l] = -INFINITY;
    }
    windows_end[l] = -INFINITY;
    travelling[l] = -1;
    coef[l] = 0.0f;
    gliding |= 1u << l;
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
