#pragma once
// One channel of a bucket-brigade delay. A real BBD clocks its charge buckets
// faster for short delays and slower for long ones, and the filters around it
// must keep the clock out of the audio, so the band it passes narrows as the
// delay grows. This model follows that: the clock and the cutoffs of its
// input, output and feedback lowpasses come from the delay time, a trace of
// clock tone and hiss rises with the time, a DC blocker removes the offset the
// hiss and the asymmetric stages leave behind, and the input stage saturates
// so the feedback loop can never run away.

#include <cstddef>
#include <cstdint>

#include "fernhook/effects/cut_filter.h"
#include "fernhook/effects/delay_line.h"
#include "fernhook/effects/kinds.h"
#include "fernhook/effects/response.h"

namespace fernhook::effects {

// Samples for a line that holds `seconds` at `rate`: ceil(seconds x rate) + 4
// (room for the cubic read), saturating rather than overflowing.
std::size_t line_samples(double seconds, double rate);

class BbdChannel {
 public:
  // A silent channel whose line holds `max_time` seconds at `sample_rate`
  // (both already sanitised by the owner); `seed` starts its hiss generator.
  BbdChannel(float sample_rate, float max_time, std::uint32_t seed);

  // One sample: input x, delay time in seconds (held to 1 ms .. max_time; not
  // finite: 1 ms), loop feedback and the loop's cut pair. Answers the delayed
  // signal after the output filters and the DC blocker.
  float tick(float x, float time, float feedback, CutCoefs cut);

  // Both channels of the engine for one sample, each answering what its own
  // tick would. Two channels that run in step (one rate, longest time and
  // line length, the same cached time and clock phase; the Delay's two always
  // do) share what depends on the time alone: the coefficients, the read
  // position and its weights, the hiss level and the clock tone.
  static Stereo tick_pair(BbdChannel& left, BbdChannel& right, Stereo x, float time, float feedback, CutCoefs cut);

  // tick_pair for a run of n samples (up to kMaxRun) at one time, feedback
  // and cut pair: y_left[k] and y_right[k] are what the k-th of n tick_pair
  // calls would answer, and the channels are left as those calls leave them.
  // Channels in step read the line for as many samples at once as the delay
  // reaches back, then run their filters side by side.
  static void tick_pair_run(BbdChannel& left, BbdChannel& right, const float* x_left, const float* x_right,
                            float* y_left, float* y_right, std::size_t n, float time, float feedback, CutCoefs cut);

  // Silence: the line, every filter memory and the clock phase go to 0. The
  // coefficients with the time they were made for, the hiss generator (its
  // sequence continues) and the rate stay. The line is silenced without
  // zeroing it (DelayLine::forget), so a start costs no burst.
  void clear();

  // Zeroes up to `budget` samples of the silenced line (DelayLine::tidy).
  std::size_t tidy(std::size_t budget) { return line_.tidy(budget); }

  float clock() const { return clock_; }
  float base_cutoff() const { return base_; }
  float cached_time() const { return cached_time_; }

 private:
  // The memories of the filters around the line: of one channel, or in
  // Float4 lanes of channels side by side.
  template <typename T>
  struct Memories {
    CutPair<T> fb_cut;  // feedback-path high-cut and low-cut states
    T dc_in{};
    T dc_out{};
    T in_state{};
    T out1{};
    T out2{};
    T fb_lp{};
  };
  // The coefficients the delay time sets, in the same forms.
  template <typename T>
  struct Coefs {
    T out1{};
    T out2{};
    T fb{};
    T in{};
  };
  // What the filters answer for one sample: the output, and what the
  // saturating input stage takes before its tanh.
  template <typename T>
  struct Filtered {
    T y;
    T drive;
  };
  template <typename T>
  static Filtered<T> filter(Memories<T>& m, const Coefs<T>& c, T dc_pole, T x, T r, T feedback, CutCoefs cut);
  template <typename T>
  static T saturated(T tanh_of_drive);

  static bool in_step(const BbdChannel& a, const BbdChannel& b);
  static void retune_pair(BbdChannel& a, BbdChannel& b, float t);
  static void add_noise_pair(BbdChannel& a, BbdChannel& b, float& ra, float& rb);
  void update_coefs(float t);
  float held_time(float time) const;
  float hiss();
  void advance_clock();
  float tone_at(float phase) const;
  template <bool kSettling>
  float tick_line(float x, float time, float feedback, CutCoefs cut);
  template <bool kSettling>
  static Stereo tick_pair_lines(BbdChannel& left, BbdChannel& right, Stereo x, float time, float feedback,
                                CutCoefs cut);
  template <bool kSettling>
  float finish(float x, float r, float feedback, CutCoefs cut);

  DelayLine line_;
  Memories<float> mem_;
  Coefs<float> coefs_;
  float rate_;
  float max_time_;
  float dc_pole_;
  std::uint32_t seed_;
  float clock_phase_ = 0.0f;
  float cached_time_;
  float clock_ = 0.0f;
  float clock_step_ = 0.0f;  // clock / rate: the clock tone's phase step
  float noise_ = 0.0f;       // hiss and clock-tone level for the cached time
  float base_ = 0.0f;
  bool written_ = false;  // the line has been written since it was last silenced
};

}  // namespace fernhook::effects
