/*
 * Advances one contact by dt. The level holds still while the key travels, then takes a one-pole
 * step toward the target or, inside a bounce window, toward the bounce value.
 */
#include "src/engine/key_contact.h"

#include <cmath>

namespace tolvanel::engine {

bool KeyContact::step(float dt, float coefficient) {
  elapsed += dt;
  if (!started) {
    if (make_delay > elapsed) return false;  // the key is still travelling
    started = true;
  }
  const float t = elapsed - make_delay;
  const float target = down ? 1.0f : 0.0f;
  const float bounce_value = down ? 1.0f - bounce_depth : bounce_depth;
  float value = target;
  for (std::uint8_t w = 0; w < bounce_count && w < 3; ++w) {
    if (bounce_start[w] <= t && t < bounce_end[w]) value = bounce_value;
  }
  level += coefficient * (value - level);
  // A contact settles only after 1.6 ms past its make and within 0.0001 of the target; its level
  // then snaps to the target exactly.
  if (t > 0.0016f && std::fabs(level - target) < 0.0001f) {
    level = target;
    return true;
  }
  return false;
}

}  // namespace tolvanel::engine
