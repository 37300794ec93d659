#pragma once
// The Reverb's Plate: a figure-of-eight tank of two cross-coupled sides
// (DelayStage) behind four input diffusers, read by fourteen signed output
// taps.

#include <array>
#include <cstddef>

#include "fernhook/effects/delay_line.h"
#include "fernhook/effects/delay_stage.h"
#include "fernhook/effects/kinds.h"
#include "fernhook/effects/reverb_network.h"

namespace fernhook::effects {

// One output tap of the plate tank: line 0, 1, 2 are lines 1, 2, 3 of the left
// side, 3, 4, 5 those of the right side (anything above 4 reads the right
// side's line 3); offset in samples; sign +1 or -1.
struct PlateTap {
  std::size_t line;
  std::size_t offset;
  float sign;
};

// The seven taps with their offsets rescaled from 29761 Hz to `rate`; lines
// and signs are copied.
std::array<PlateTap, 7> plate_tap_table(const std::array<PlateTap, 7>& reference, float rate);

struct PlateBank : NetworkSteps<PlateBank> {
  explicit PlateBank(float rate);
  void process_run(const float* a, const float* b, float* left, float* right, std::size_t n);
  void clear();
  template <typename F>
  void each_ring(F&& f) {
    for (DiffuserAllpass& d : diffusers) f(d.line);
    for (DelayStage* side : {&tank_left, &tank_right}) {
      for (DelayLine* l : {&side->line0, &side->line1, &side->line2, &side->line3}) f(*l);
    }
  }
  void clear_states();
  void set_gains(float decay_seconds, float damping);

  std::array<DiffuserAllpass, 4> diffusers;
  DelayStage tank_left;
  DelayStage tank_right;
  std::array<PlateTap, 7> taps_left;
  std::array<PlateTap, 7> taps_right;
  LoopGains tank_gains{};
  float cross_decay = 0.0f;
  RotatingLfo lfo;
  float excursion;  // samples
  float output_gain = 0.0f;
  Stillness stillness;
  std::size_t run_limit = 1;

 private:
  friend struct NetworkEntries<PlateBank>;
  // The bodies of process() and run_piece() (see NetworkSteps).
  Stereo step(float a, float b);
  void piece(const float* a, const float* b, float* left, float* right, std::size_t n);
  // A tap as it is read: the tank line (0 .. 5: lines 1, 2, 3 of the left
  // side, then of the right) and its read(k) distance, fixed with the lines.
  struct TapRead {
    std::size_t line;
    std::size_t distance;
  };
  std::array<TapRead, 7> tap_reads(const std::array<PlateTap, 7>& taps) const;
  const DelayLine& tank_line(std::size_t line) const;
  float tap_sum(const std::array<PlateTap, 7>& taps, const std::array<TapRead, 7>& reads) const;
  // tap_sum for each sample of a piece, the tank standing as before it.
  void tap_sums(const std::array<PlateTap, 7>& taps, const std::array<TapRead, 7>& reads, float* sums,
                std::size_t n) const;

  std::array<TapRead, 7> reads_left{};
  std::array<TapRead, 7> reads_right{};
};

}  // namespace fernhook::effects
