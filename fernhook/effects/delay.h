#pragma once
// The Delay effect: four types on two engines.
//
// Digital, Ping-Pong and Tape share a clean engine of two delay lines with the
// low-cut/high-cut pair in their feedback loop. Ping-Pong routes the mono sum
// into the left line and cross-feeds the lines, so the repeats alternate left,
// right, left; Tape wobbles the read position (a slow wow and a faster
// flutter, a quarter cycle apart between the channels) and saturates what goes
// back into the lines. BBD runs a bucket-brigade model per channel instead.
//
// Type changes never jump: the ping-pong routing crossfades over 10 ms, the
// tape character over 200 ms and the BBD engine over 20 ms; an engine that
// takes over starts from silent lines. The delay time has no parameter
// smoothing; it glides towards its setting at half a second per second, so a
// time change bends the pitch of the repeats instead of clicking.

#include <array>
#include <cstddef>
#include <cstdint>

#include "fernhook/effects/bbd_channel.h"
#include "fernhook/effects/cut_filter.h"
#include "fernhook/effects/delay_line.h"
#include "fernhook/effects/kinds.h"
#include "fernhook/effects/response.h"
#include "fernhook/effects/settings.h"

namespace fernhook::effects {

class DelayFx {
 public:
  // The longest delay time the rack builds its Delay for.
  static constexpr float kDefaultMaxTime = 2.5f;

  // Allocates every line for the rate (raised to 8000 Hz when lower or not a
  // number) and the longest time (not finite or not above 0: 2.5 s; held to
  // 1 ms .. 10 s so no setting can ask for an absurd buffer).
  explicit DelayFx(float sample_rate, float max_time = kDefaultMaxTime);

  // Silent lines and filters, wow and flutter back to phase 0; the next
  // sample takes the delay time and the type at once. The cut pair, the time
  // and the crossfade amounts stay until that sample.
  void reset();

  // Zeroes up to `budget` samples of lines silenced without being zeroed,
  // so that they settle sooner (DelayLine::tidy); answers the samples zeroed.
  std::size_t tidy(std::size_t budget);

  // One sample: `delay_type`, `delay_time`, `delay_fb`, `delay_lcut`,
  // `delay_hcut` and `delay_mix` of the record.
  Stereo process(Stereo in, const FxSettings& s);

  // A run of n samples (up to kMaxRun) with one settings record: the bits
  // and the state n calls of process() give. While the time glides, a type
  // fades or a reset's first sample is due it takes samples one at a time;
  // once the time and the type stand still, the engine that plays reads its
  // lines for as many samples at once as the delay reaches back.
  void process_block(const float* in_left, const float* in_right, float* out_left, float* out_right, std::size_t n,
                     const FxSettings& s);

  // The type a choice byte selects; bytes past the list play Digital.
  static DelayType type_of(std::uint8_t byte);

  float sample_rate() const { return rate_; }
  float max_time() const { return max_time_; }
  float time() const { return time_; }
  float tape_amount() const { return tape_amount_; }
  float pingpong_amount() const { return pingpong_amount_; }
  float bbd_amount() const { return bbd_amount_; }
  bool clean_active() const { return clean_active_; }
  bool bbd_active() const { return bbd_active_; }
  CutCoefs cut() const { return cut_; }
  const BbdChannel& bbd(std::size_t channel) const { return bbd_[channel & 1]; }

 private:
  float target_time(const FxSettings& s) const;
  void retune_cut(const FxSettings& s);
  std::array<float, 3> fade_targets(DelayType type) const;
  bool steady(DelayType type, float target) const;
  void run_steady(const float* in_left, const float* in_right, float* out_left, float* out_right, std::size_t n,
                  const FxSettings& s, DelayType type);
  void start_bbd(bool needed);
  void start_clean();
  Stereo run_clean(Stereo in, float fb);
  void run_clean_block(const float* in_left, const float* in_right, float* wet_left, float* wet_right, std::size_t n,
                       float fb);
  void forget_clean_lines();
  // The clean engine's step, with settling reads and writes while its lines
  // have not yet been written over since they were silenced.
  template <bool kSettling>
  Stereo run_clean_lines(Stereo in, float fb);
  Stereo wobble();
  float read_delay(float offset) const;
  Stereo feed_back(Stereo in, Stereo wet, float fb);

  // Declared first: the lines are sized from them.
  float rate_;
  float max_time_;
  std::array<DelayLine, 2> lines_;
  std::array<BbdChannel, 2> bbd_;
  std::array<CutFilter, 2> filters_{};
  std::array<float, 2> cut_cached_;  // delay_lcut, delay_hcut the pair was made for
  CutCoefs cut_{};
  float time_ = 0.3f;
  float tape_amount_ = 0.0f;
  float pingpong_amount_ = 0.0f;
  float bbd_amount_ = 0.0f;
  std::array<float, 2> mod_phase_{};  // wow, flutter (cycles)
  bool clean_active_ = true;
  bool clean_written_ = false;  // the clean lines have been written since they were last silenced
  bool bbd_active_ = true;
  bool first_sample_ = true;
  DelayType last_clean_type_ = DelayType::Digital;

  // Per-sample steps derived from the rate once.
  float glide_step_;
  float bbd_step_;
  float tape_step_;
  float pingpong_step_;
  float wow_step_;
  float flutter_step_;
};

}  // namespace fernhook::effects
