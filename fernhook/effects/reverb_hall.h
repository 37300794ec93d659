#pragma once
// The Reverb's Hall: an eight-line feedback delay network mixed by a Hadamard
// matrix, every line slowly modulated, behind four input allpasses a channel.
// The eight lines are read, damped, mixed and written side by side, in the
// operations of the one-line forms (DelayLine::read_cubic, RotatingLfo), so
// each gives the same bits.

#include <array>
#include <cstddef>
#include <cstdint>

#include "fernhook/effects/delay_line.h"
#include "fernhook/effects/delay_stage.h"
#include "fernhook/effects/kinds.h"
#include "fernhook/effects/reverb_network.h"

namespace fernhook::effects {

struct HallBank : NetworkSteps<HallBank> {
  explicit HallBank(float rate);
  void process_run(const float* a, const float* b, float* left, float* right, std::size_t n);
  void clear();
  template <typename F>
  void each_ring(F&& f) {
    for (DelayLine& l : lines) f(l);
    for (auto* aps : {&allpasses_left, &allpasses_right}) {
      for (DiffuserAllpass& ap : *aps) f(ap.line);
    }
  }
  void clear_states();
  void set_gains(float decay_seconds, float damping, float rate);

  std::array<DelayLine, 8> lines;
  std::array<DiffuserAllpass, 4> allpasses_left;
  std::array<DiffuserAllpass, 4> allpasses_right;
  std::array<std::size_t, 8> line_delays;
  std::array<float, 8> damping_states{};
  std::array<LoopGains, 8> line_gains{};
  // What the step reads line by line as lanes: the modulated read's base
  // (line_delays - 1) and ceiling (length - 3), set when the bank is built,
  // and the gains by kind (set_gains writes them with line_gains).
  struct Lanes {
    std::array<float, 8> read_base{};
    std::array<float, 8> read_limit{};
    std::array<float, 8> gain{};
    std::array<float, 8> blend{};
    std::array<float, 8> damping{};
  };
  Lanes lanes;
  // The eight line modulations: rotating oscillators as RotatingLfo steps
  // them, kept side by side so that the eight step together.
  struct LfoSet {
    std::array<float, 8> sin{};
    std::array<float, 8> cos{};
    std::array<float, 8> step_sin{};
    std::array<float, 8> step_cos{};
    std::uint32_t count = 0;
  };
  LfoSet lfos;
  float mod_depth;  // samples
  float output_gain = 0.0f;
  Stillness stillness;
  std::size_t run_limit = 1;

 private:
  friend struct NetworkEntries<HallBank>;
  // The bodies of process() and run_piece() (see NetworkSteps).
  Stereo step(float a, float b);
  void piece(const float* a, const float* b, float* left, float* right, std::size_t n);
};

}  // namespace fernhook::effects
