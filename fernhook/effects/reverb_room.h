#pragma once
// The Reverb's Room: eight parallel damped feedback delays and four series
// allpasses per channel (the classic parallel-comb design with a 23-sample
// spread between the channels), its feedback set from a decay time rather
// than a fixed gain and its loudness normalised across sizes.

#include <array>
#include <cstddef>

#include "fernhook/effects/delay_line.h"
#include "fernhook/effects/delay_stage.h"
#include "fernhook/effects/kinds.h"
#include "fernhook/effects/reverb_network.h"

namespace fernhook::effects {

// Damped feedback delay of the Room.
struct FeedbackDelay {
  DelayLine line;
  std::size_t delay;
  float damping_state = 0.0f;
};

// Series allpass of the Room, coefficient 0.5.
struct RoomAllpass {
  DelayLine line;
  std::size_t delay;
};

struct RoomBank : NetworkSteps<RoomBank> {
  explicit RoomBank(float rate);
  void process_run(const float* a, const float* b, float* left, float* right, std::size_t n);
  void clear();
  // Every ring of the bank, and the states clear() zeroes besides them.
  template <typename F>
  void each_ring(F&& f) {
    for (auto* loops : {&loops_left, &loops_right}) {
      for (FeedbackDelay& fd : *loops) f(fd.line);
    }
    for (auto* aps : {&allpasses_left, &allpasses_right}) {
      for (RoomAllpass& ap : *aps) f(ap.line);
    }
  }
  void clear_states();
  void set_gains(float decay_seconds, float damping, float rate);

  std::array<FeedbackDelay, 8> loops_left;
  std::array<FeedbackDelay, 8> loops_right;
  std::array<RoomAllpass, 4> allpasses_left;
  std::array<RoomAllpass, 4> allpasses_right;
  std::array<LoopGains, 16> loop_gains{};  // left loops, then right loops
  // The same gains by kind, loop by loop, as the side-by-side step reads them
  // (set_gains writes both).
  struct GainLanes {
    std::array<float, 16> gain{};
    std::array<float, 16> blend{};
    std::array<float, 16> damping{};
  };
  GainLanes lanes;
  float output_gain = 0.0f;
  Stillness stillness;
  std::size_t run_limit = 1;

 private:
  friend struct NetworkEntries<RoomBank>;
  // The bodies of process() and run_piece() (see NetworkSteps).
  Stereo step(float a, float b);
  void piece(const float* a, const float* b, float* left, float* right, std::size_t n);
};

}  // namespace fernhook::effects
