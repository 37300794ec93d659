#pragma once
// The Reverb effect: three stereo reverberation networks behind one pre-delay.
//   Room:  eight parallel damped feedback delays and four series allpasses per
//          channel (the classic parallel-comb design with a 23-sample spread
//          between the channels), its feedback set from a decay time rather
//          than a fixed gain and its loudness normalised across sizes.
//   Hall:  an eight-line feedback delay network mixed by a Hadamard matrix,
//          every line slowly modulated, behind four input allpasses a channel.
//   Plate: a figure-of-eight tank of two cross-coupled sides behind four input
//          diffusers, read by fourteen signed output taps.
// All three networks are built with the effect and stay allocated. A type
// change crossfades the inputs over 20 ms; the old network rings on until its
// output has stayed below a threshold for 0.1 s and then stops being computed.
// Every ring is read before it is written, at distances that at common rates
// reach further back than a run is long: runs take each network in pieces no
// longer than its shortest such distance, its reads of a piece first, then
// its few recurrences sample by sample, then its writes.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

#include "fernhook/effects/delay_line.h"
#include "fernhook/effects/delay_stage.h"
#include "fernhook/effects/kinds.h"
#include "fernhook/effects/numeric.h"
#include "fernhook/effects/settings.h"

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

// Input allpass of the Hall and input diffuser of the Plate.
struct DiffuserAllpass {
  DelayLine line;
  std::size_t delay;
  float coefficient;

  // One sample; the magnitude of what it stored is added to `stored`.
  float process(float s, float& stored);
};

// A sine oscillator advanced by rotation: two multiply-adds a step instead of
// a sine per sample, renormalised every 4096 steps against amplitude drift.
struct RotatingLfo {
  float sin = 0.0f;
  float cos = 1.0f;
  float step_sin = 0.0f;
  float step_cos = 1.0f;
  std::uint32_t count = 0;

  // An oscillator stepping by `step_angle` radians, starting at `phase`.
  static RotatingLfo make(float step_angle, float phase);
  void rotate();
};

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

// A network whose every ring and state holds 0 answers 0 to an input of 0 and
// stays as it is; this counts the samples since anything but 0 was stored, so
// that such samples can be skipped once every ring has been written over.
struct Stillness {
  std::uint32_t still = 0;   // samples in a row that stored nothing but 0
  std::uint32_t needed = 0;  // the longest ring of the network

  bool at_rest(float a, float b) const { return a == 0.0f && b == 0.0f && still >= needed; }
  // After a sample that stored values whose magnitudes sum to `stored`.
  void note(float stored) { note_stored(stored != 0.0f); }
  void note_stored(bool stored) { still = stored ? 0 : (still < needed ? still + 1 : still); }
  // After n samples, sample i having stored something where stored_at(i):
  // the count from the last of them on.
  template <typename F>
  void note_run(std::size_t n, F&& stored_at) {
    std::size_t last = n;  // one past the last sample that stored something
    while (last > 0 && !stored_at(last - 1)) --last;
    if (last > 0) still = 0;
    if (still < needed) still = std::uint32_t(std::min<std::size_t>(still + (n - last), needed));
  }
  void reset() { still = 0; }
};

// Each network also takes runs of samples (process_run, at most kMaxRun):
// what process() answers sample by sample, in pieces of at most run_limit
// samples, the shortest distance at which the network reads a ring it
// writes, so that every read of a piece lies behind its writes. A piece in
// which the network could come to rest goes sample by sample.
struct RoomBank {
  explicit RoomBank(float rate);
  Stereo process(float a, float b);
  void process_run(const float* a, const float* b, float* left, float* right, std::size_t n);
  // One piece of process_run, in which the network does not come to rest.
  void run_piece(const float* a, const float* b, float* left, float* right, std::size_t n);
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
};

// The eight lines are read, damped, mixed and written side by side, in the
// operations of the one-line forms (DelayLine::read_cubic, RotatingLfo), so
// each gives the same bits.
struct HallBank {
  explicit HallBank(float rate);
  Stereo process(float a, float b);
  void process_run(const float* a, const float* b, float* left, float* right, std::size_t n);
  void run_piece(const float* a, const float* b, float* left, float* right, std::size_t n);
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
};

struct PlateBank {
  explicit PlateBank(float rate);
  Stereo process(float a, float b);
  void process_run(const float* a, const float* b, float* left, float* right, std::size_t n);
  void run_piece(const float* a, const float* b, float* left, float* right, std::size_t n);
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
  // settings[i * stride], stride 0 or 1.
  void run_block(const float* in_left, const float* in_right, float* out_left, float* out_right, std::size_t n,
                 const FxSettings* settings, std::size_t stride);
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
};

}  // namespace fernhook::effects
