#pragma once
// The key-click settings handed to every key strike.

namespace tolvanel::engine {

struct ClickParams {
  float click = 0.5f;               // "Key Click" amount, 0..1
  float fastest_travel_s = 0.0005f;  // key travel at velocity 1
  float slowest_travel_s = 0.004f;   // key travel at velocity 0
};

}  // namespace tolvanel::engine
