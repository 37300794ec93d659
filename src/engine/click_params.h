#pragma once
// The key-click settings handed to every key strike.

namespace tolvanel::engine {

struct ClickParams {
  float amount = 0.5f;             // "Key Click", 0..1
  float fastest_travel = 0.0005f;  // seconds of key travel at velocity 1
  float slowest_travel = 0.004f;   // seconds of key travel at velocity 0
};

}  // namespace tolvanel::engine
