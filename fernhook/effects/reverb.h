#pragma once
// The Reverb effect: three stereo reverberation networks, the Room
// (reverb_room.h), the Hall (reverb_hall.h) and the Plate (reverb_plate.h),
// behind one pre-delay, then a width stage and the Mix.
// All three networks are built with the effect and stay allocated. A type
// change crossfades the inputs over 20 ms; the old network rings on until its
// output has stayed below a threshold for 0.1 s and then stops being computed.
// Runs take the pre-delay and each network in pieces (reverb_network.h).

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

#include "fernhook/effects/delay_line.h"
#include "fernhook/effects/kinds.h"
#include "fernhook/effects/numeric.h"
#include "fernhook/effects/reverb_hall.h"
#include "fernhook/effects/reverb_network.h"
#include "fernhook/effects/reverb_plate.h"
#include "fernhook/effects/reverb_room.h"
#include "fernhook/effects/settings.h"
#include "fernhook/simd.h"

namespace fernhook::effects {

// The stereo width stage after the networks: mid/side with the side scaled by
// `width` (0..1), and a narrowed image lifted by up to 20 % to keep its loudness.
// T is a float, or a vector of samples that each take the same operations;
// W a float, or such a vector of each sample's width.
template <typename T, typename W>
inline void reverb_width_stage(T left, T right, W width, T& out_left, T& out_right) {
  const T mid = (left + right) * 0.5f;
  const T side = (left - right) * 0.5f * width;
  const W k = 1.0f + 0.2f * (1.0f - width);
  out_left = (mid + side) * k;
  out_right = (mid - side) * k;
}

inline Stereo reverb_width_stage(Stereo wet, float width) {
  Stereo out;
  reverb_width_stage(wet.left, wet.right, width, out.left, out.right);
  return out;
}

// The width stage and the Mix on the networks' output `wet` for the input
// `in`. Silence in any width is +0 on both sides.
template <typename T, typename W>
inline void reverb_width_and_mix(T in_left, T in_right, T wet_left, T wet_right, W width, W mix, T& out_left,
                                 T& out_right) {
  T shaped_left;
  T shaped_right;
  reverb_width_stage(wet_left, wet_right, width, shaped_left, shaped_right);
  const auto live = (wet_left != 0.0f) | (wet_right != 0.0f);
  shaped_left = live ? shaped_left : T{};
  shaped_right = live ? shaped_right : T{};
  out_left = in_left + mix * (shaped_left - in_left);
  out_right = in_right + mix * (shaped_right - in_right);
}

class ReverbFx {
 public:
  static constexpr std::size_t kTypeCount = 3;

  // Builds the three networks and both pre-delay lines for the rate (raised
  // to 8000 Hz when lower or not a number).
  explicit ReverbFx(float sample_rate);

  // Clears all three networks and both pre-delay lines; the next sample starts
  // afresh from the settings it is given. Gains, tap tables and LFO phases stay.
  // Takes no time: rings that were used are only marked. The one network the
  // next sample starts is zeroed then, as far as tidy() has not done it; the
  // others when they next start; the pre-delay lines read as zeroed until
  // they have been written over (DelayLine::forget).
  void reset();

  // Zeroes up to `budget` samples of marked rings that no running network
  // reads, and of the pre-delay lines while they are written over, so that
  // starts find them zeroed. For a quiet moment (the chain calls it once per
  // processing block); answers the samples zeroed.
  std::size_t tidy(std::size_t budget);

  // One sample: the networks, the width stage and the Mix.
  Stereo process(Stereo in, const FxSettings& s) {
    const Stereo wet = process_wet(in, s.reverb_size, s.reverb_damp, s.reverb_type);
    Stereo out;
    reverb_width_and_mix(in.left, in.right, wet.left, wet.right, width_of(s), finite_or(s.reverb_mix, 0.0f), out.left,
                         out.right);
    return out;
  }

  // n samples (at most kMaxRun) with the settings s: what n calls of
  // process() answer, leaving the same state. A run that may bring the
  // Reverb to rest goes sample by sample, and the first sample of one that
  // starts the Reverb or its selected type goes alone; any other takes the
  // settings' smoothing and the type weights sample by sample and the
  // pre-delay and each running network in runs between the gain updates,
  // a faded-out type's run split where it may retire.
  void process_block(const float* in_left, const float* in_right, float* out_left, float* out_right, std::size_t n,
                     const FxSettings& s);
  // The same with the settings of each sample, settings[i] those of sample
  // i: the smoothing steps toward each sample's Size and Damp, and each
  // sample takes its own width and Mix. A run whose type is not the same in
  // every record goes sample by sample.
  void process_moving(const float* in_left, const float* in_right, float* out_left, float* out_right, std::size_t n,
                      const FxSettings* settings);

  // The instruction set the block step and the networks' steps run with
  // (see fernhook/simd.h); every level gives the same results to the bit.
  void set_simd_level(SimdLevel level);

  // One sample of the networks alone, summed over the running types, before
  // width and Mix. `type` is a ReverbType byte (unknown values mean Room).
  Stereo process_wet(Stereo in, float size, float damp, std::uint8_t type) {
    if (rest(in, size, damp, type)) return {};
    return process_awake(in, size, damp, type);
  }

  // The last sample left the Reverb at rest (see resting_): it was fed
  // silence, and while silence comes with that sample's Size, Damp and type
  // a sample changes nothing but the count toward the next gain check and the
  // running type's modulation. process() then answers +0 on both sides for
  // any Mix above 0 and finite.
  bool resting() const { return resting_; }

  // Whether silence within the next n samples could bring the Reverb to
  // rest: the pre-delay lines and every running network that cannot retire
  // within them have taken in nothing but zeros for so long that n more
  // samples reach their lengths. Where this is false no sample of the run
  // takes the silent step.
  bool may_rest_within(std::size_t n) const;

  // That step, for a caller that knows the next sample is one of those (it
  // holds the settings and the silence): what process() would do with it.
  void rest_tick() {
    if (++update_count_ >= kUpdatePeriod) update_count_ = 0;
    if (resting_turns_) turn_resting_modulation();
  }
  // k of them.
  void rest_ticks(std::size_t k) {
    if (resting_turns_) {
      for (std::size_t i = 0; i < k; ++i) rest_tick();
      return;
    }
    update_count_ = std::uint32_t((update_count_ + k) % kUpdatePeriod);
  }

  // The wanted pre-delay: clamped to 0 .. 0.25 s, rounded to samples, at most
  // the pre-delay line's length - 4. A value that is not finite is ignored.
  // The delay moves to a new value by a 20 ms crossfade.
  void set_predelay(float seconds);

  // Recomputes the gains of one type's network (0 Room, 1 Hall, 2 Plate) from
  // the current smoothed size and damp. Other indices are ignored.
  void update(std::size_t type);

  void clear_bank_a();  // Room
  void clear_bank_b();  // Hall
  void clear_bank_c();  // Plate

  const RoomBank& room() const { return room_; }
  const HallBank& hall() const { return hall_; }
  const PlateBank& plate() const { return plate_; }
  const DelayLine& predelay_left() const { return predelay_left_; }
  const DelayLine& predelay_right() const { return predelay_right_; }
  std::size_t predelay_target() const { return predelay_target_; }
  bool type_active(std::size_t type) const { return type < kTypeCount && type_active_[type]; }
  float type_weight(std::size_t type) const { return type < kTypeCount ? type_weights_[type] : 0.0f; }
  float sample_rate() const { return sample_rate_; }

 private:
  static constexpr std::uint32_t kUpdatePeriod = 32;

  static float width_of(const FxSettings& s) { return clamp_or(finite_or(s.reverb_width, 1.0f), 0.0f, 1.0f, 1.0f); }

  // process_block and process_moving: sample i has the record
  // settings[i * stride], stride 0 or 1. Its body is inlined into an entry
  // point per instruction set.
  void run_block(const float* in_left, const float* in_right, float* out_left, float* out_right, std::size_t n,
                 const FxSettings* settings, std::size_t stride) {
    block_kernel_(*this, in_left, in_right, out_left, out_right, n, settings, stride);
  }
  using Block = void (*)(ReverbFx&, const float*, const float*, float*, float*, std::size_t, const FxSettings*,
                         std::size_t);
  void block(const float* in_left, const float* in_right, float* out_left, float* out_right, std::size_t n,
             const FxSettings* settings, std::size_t stride);
  static void block_sse2(ReverbFx& fx, const float* in_left, const float* in_right, float* out_left, float* out_right,
                         std::size_t n, const FxSettings* settings, std::size_t stride);
  static void block_avx2(ReverbFx& fx, const float* in_left, const float* in_right, float* out_left, float* out_right,
                         std::size_t n, const FxSettings* settings, std::size_t stride);
  static const SimdKernels<Block>& simd_kernels();
  bool rest(Stereo in, float size, float damp, std::uint8_t type) {
    if (!(resting_ && in.left == 0.0f && in.right == 0.0f && same_bits(size, settled_size_) &&
          same_bits(damp, settled_damp_) && type == resting_type_)) {
      return false;
    }
    rest_tick();
    return true;
  }
  Stereo process_awake(Stereo in, float size, float damp, std::uint8_t type);
  // Pieces of a sample's step that process_awake and process_block share:
  // one smoothing step toward the Size and Damp settings (not the first
  // sample's); the count toward the next gain check, answering whether the
  // gains must follow the smoothed values now (then update_running()); the
  // pre-delay lines, answering the networks' input before the type weights;
  // one step of the type weights toward the selected type; the silence count
  // of a running type after its output `o` at the weight `w`.
  void smooth(float size, float damp);
  // Whether smoothing steps toward these settings change nothing.
  bool smoothing_holds(float size, float damp) const {
    return smoothing_settled_ && same_bits(size, settled_size_) && same_bits(damp, settled_damp_);
  }
  bool gains_due();
  bool gains_moved() const;
  void update_running();
  Stereo predelay_step(float xl, float xr);
  void step_weights(std::size_t type);
  void count_silence(std::size_t t, std::size_t type, float w, Stereo o);
  // Whether a type that is not the selected one counts a sample toward its
  // retirement.
  static bool counts_toward_retirement(float w, Stereo o);
  // The same count over n samples of a type's outputs, weights[i] the
  // weight of sample i; only the last of them may retire it.
  void count_silence_run(std::size_t t, std::size_t type, const float* weights, const float* left,
                         const float* right, std::size_t n);
  // How many of the next n samples a running type takes up to the first
  // that may retire it, that one included (for the selected type, n).
  std::size_t until_retirement(std::size_t t, std::size_t type, std::size_t n) const;
  // The same pre-delay step over n samples; the inputs are finite.
  void predelay_run(const float* xl, const float* xr, float* pl, float* pr, std::size_t n);
  // How far behind the write position, after it, a tap of k samples reads.
  std::size_t predelay_back(std::size_t k) const;
  // Whether a run of these inputs, not starting the Reverb or its selected
  // type, can take the block step (see process_block).
  bool runs_whole(const float* in_left, const float* in_right, std::size_t n) const;
  // The running networks over n samples of the pre-delay's output, each
  // with its input scaled by its type's weights (weights[t][i], sample i),
  // summed.
  void run_networks(const float* pl, const float* pr, const std::array<const float*, kTypeCount>& weights,
                    float* wet_left, float* wet_right, std::size_t n, std::size_t type);
  // One type's network over n samples of its input.
  void run_bank(std::size_t t, const float* a, const float* b, float* left, float* right, std::size_t n);
  void turn_resting_modulation();
  void clear_bank(std::size_t type);
  // Marks the rings of a network whose type has stopped, for tidy().
  void forget_bank(std::size_t type);
  // A faded-out type stops being computed.
  void retire(std::size_t type);
  template <typename F>
  void each_ring(std::size_t type, F&& f);
  float predelay_tap(const DelayLine& line, std::size_t k) const;
  // Whether every running network holds nothing but zeros.
  bool banks_at_rest() const;

  RoomBank room_;
  HallBank hall_;
  PlateBank plate_;
  DelayLine predelay_left_;
  DelayLine predelay_right_;
  // Both pre-delay lines: once they have taken in nothing but zeros for their
  // length, every tap reads 0; until something else comes in they need not
  // be written (a line of zeros reads the same from any write position).
  Stillness predelay_stillness_;
  std::size_t predelay_target_ = 0;
  std::size_t predelay_from_ = 0;
  std::size_t predelay_to_ = 0;
  float applied_size_ = 0.5f;
  float applied_damp_ = 0.5f;
  float sample_rate_;
  std::array<float, kTypeCount> type_weights_{};
  std::array<std::uint32_t, kTypeCount> silence_counts_{};
  float predelay_fade_ = 1.0f;
  float size_ = 0.5f;
  float damp_ = 0.5f;
  // The Size and Damp settings for which a smoothing step last changed
  // nothing, and the type whose weights stand at their targets (none yet).
  bool smoothing_settled_ = false;
  float settled_size_ = 0.0f;
  float settled_damp_ = 0.0f;
  std::size_t weights_settled_for_ = kTypeCount;
  float smoothing_coef_;
  std::uint32_t update_count_ = 0;
  float type_fade_step_;
  float predelay_fade_step_;
  std::uint32_t silence_limit_;
  std::array<bool, kTypeCount> type_active_{true, true, true};
  // What each network's rings (Room, Hall, Plate) and the pre-delay lines
  // hold: Clean, zeros (as built, or tidied); Used, written since they were
  // last clean; Forgotten, marked by a reset or a stop (DelayLine::forget),
  // read again only after they are zeroed (the pre-delay lines: through the
  // settling reads, while predelay_settling_).
  enum class Rings : std::uint8_t { Clean, Used, Forgotten };
  std::array<Rings, kTypeCount + 1> rings_{};
  bool predelay_settling_ = false;
  bool first_run_ = true;
  // Set by a sample of silence into silence after which nothing would move
  // but the update count and the modulation: the selected type alone
  // running, its weight, the smoothing, the gains and the pre-delay all
  // settled. While silence keeps coming with the same settings (size and
  // damp to the bit, the type byte), the samples take that short step.
  // Anything else (a sound, a new setting, a new pre-delay, a reset) ends it.
  bool resting_ = false;
  bool resting_turns_ = false;  // the resting type has a modulation to turn
  std::uint8_t resting_type_ = 0;
  Block block_kernel_ = simd_kernels().chosen();
};

}  // namespace fernhook::effects

