#pragma once
// The effects rack: the DSP state of all eight effects, the chain order in
// force, and the per-effect bookkeeping that decides whether an effect runs,
// when its state is cleared and how it fades in and out.
//
// Every effect class of the rack follows one contract:
//   - a constructor taking the sample rate, which allocates every buffer the
//     effect will ever need (main thread);
//   - reset(), which clears the running state and never allocates;
//   - Stereo process(Stereo in, const FxSettings& s), one sample including the
//     effect's own Mix, shaped as in + mix * (wet - in) with the input it was
//     handed as the dry part (the chain relies on that while it ramps a
//     starting effect's input, see process(); the Distortion's dry part is its
//     input 31 samples late, which the switch fade covers);
//   - optionally process_block(in_left, in_right, out_left, out_right, n, s):
//     n samples (at most kMaxRun) with one settings record, answering exactly
//     what n calls of process() would; the chain uses it for each run the
//     effect takes, fading or ramping ones included, and calls process()
//     sample by sample for an effect without one.
// Everything after construction runs on the audio thread without allocating.

#include <array>
#include <cstddef>
#include <bit>
#include <cstdint>
#include <cstring>
#include <limits>

#include "fernhook/effects/chorus.h"
#include "fernhook/effects/delay.h"
#include "fernhook/effects/distortion.h"
#include "fernhook/effects/eq.h"
#include "fernhook/effects/filter.h"
#include "fernhook/effects/flanger.h"
#include "fernhook/effects/kinds.h"
#include "fernhook/effects/numeric.h"
#include "fernhook/effects/reverb.h"
#include "fernhook/effects/rotary.h"
#include "fernhook/effects/settings.h"

namespace fernhook::effects {

class FxChain {
 public:
  // Builds every effect for the rate (raised to 8000 Hz when lower or not a
  // number). All kinds start enabled, so the first prepare_block marks no
  // effect as freshly switched on.
  explicit FxChain(float sample_rate);

  // Records which effects were just switched on (their state is cleared when
  // they start) and stores the flags and the order. Flags are by kind. A new
  // order is not taken at once: the chain's output fades out over 5 ms in the
  // old order, the new one takes over in silence and the output fades back in
  // over 5 ms, so a reorder never steps the signal. Orders that arrive while
  // it fades out (the slots change one by one) only change where it goes. The
  // very first order, and one pending at a reset, are taken at once.
  void update_enabled(const std::array<std::uint8_t, kEffectCount>& enabled, FxOrder order);

  // Once per processing block, before its first sample: the eight FX Slot
  // values (slot 1 first), the eight On switches by kind, and the reverb
  // pre-delay in seconds (a value that is not finite leaves it unchanged).
  void prepare_block(const std::array<std::int32_t, kEffectCount>& slots,
                     const std::array<std::uint8_t, kEffectCount>& on_by_kind,
                     float reverb_predelay_seconds);

  // One output sample through the eight positions in chain order. A chain
  // with nothing live, or only a resting Reverb fed silence with its settings
  // unchanged, takes a short step here (see quiet_).
  Stereo process(Stereo in, const FxSettings& s) {
    if (quiet_ != Quiet::No) {
      if (quiet_ == Quiet::Empty) return in;
      if (silent(in) && same_reverb_settings(s)) {
        reverb_.rest_tick();
        return {};
      }
    }
    return process_awake(in, s);
  }

  // `n` samples through the chain in place, every one with the settings `s`:
  // the same samples and the same state as n calls of process(). A run that
  // every live position takes on its steady path goes through each effect's
  // block step at once. Any other goes in pieces of at most kMaxRun samples
  // in which each live position keeps one way of running (see Way): its
  // fade and input ramp of every sample are worked out first, then its
  // effect takes the piece through its block step. A piece ends where a
  // position's way changes or the order swaps. A Reverb alone that may come
  // to rest on silence goes sample by sample (see takes_pieces).
  void process_block(float* left, float* right, std::size_t n, const FxSettings& s);

  // The same for a run whose settings move from sample to sample: sample i
  // has the record settings[i], and bit index(kind) of `moving` is set for
  // each effect whose fields may differ between the records (the others'
  // are the same in every one). The positions whose effect's fields stand
  // still take the run as process_block takes it; the others take it sample
  // by sample.
  void process_moving(float* left, float* right, std::size_t n, const FxSettings* settings, std::uint32_t moving);

  // The bit, index(kind), of the effect a knob of the record belongs to.
  static std::uint32_t knob_effect(float FxSettings::* knob);

  // One sample through the effect of that kind, including its own Mix.
  Stereo process_slot(EffectKind kind, Stereo in, const FxSettings& s);

  // Clears the running state of one effect; parameters and caches the effect
  // keeps are left alone.
  void reset_effect(EffectKind kind);

  // Clears every effect and the fades; the flags, order and pending resets stay.
  void reset();

  float sample_rate() const { return sample_rate_; }
  // The order last stored; the one the samples go through, which lags it
  // during a reorder's fade, and the gain of that fade (1 when none runs).
  FxOrder order() const { return reordering_ ? next_order_ : order_; }
  FxOrder playing_order() const { return order_; }
  float reorder_gain() const { return reorder_gain_; }
  bool active(EffectKind kind) const { return active_[index(kind)] != 0; }
  float fade(EffectKind kind) const { return fade_[index(kind)]; }
  // The level a starting effect's input has ramped to (1 once done).
  float input_ramp(EffectKind kind) const { return input_ramp_[index(kind)]; }
  bool reset_pending(EffectKind kind) const { return reset_pending_[index(kind)] != 0; }
  // The last sample left the chain with nothing live, or with a resting
  // Reverb alone (see quiet_): silence may take the short step.
  bool quiet() const { return quiet_ != Quiet::No; }

  // Horn and drum rotor phases (turns, 0..1), for the editor's rotary display.
  std::array<double, 2> rotor_phases() const;

  // The pre-delay most recently handed to the reverb, in seconds.
  float reverb_predelay() const { return reverb_predelay_; }

 private:
  static constexpr std::size_t index(EffectKind k) { return static_cast<std::size_t>(k); }
  // The Mix test: a Mix above 0 that is finite (NaN counts as 0).
  static bool mix_on(float mix) { return mix > 0.0f && mix <= std::numeric_limits<float>::max(); }
  // Both sides 0 (of either sign).
  static bool silent(Stereo in) { return (std::bit_cast<std::uint64_t>(in) & 0x7fffffff7fffffffull) == 0; }
  // The Reverb's Size, Damp, Width and Mix, and its type, the same to the bit
  // as on the sample that brought the chain to quiet.
  bool same_reverb_settings(const FxSettings& s) const {
    return std::memcmp(&s.reverb_size, quiet_reverb_.data(), sizeof quiet_reverb_) == 0 &&
           s.reverb_type == quiet_reverb_type_;
  }
  Stereo process_awake(Stereo in, const FxSettings& s);
  // The silent samples at the start of a run, which a resting Reverb answers
  // 0 to with its resting step (the settings being the ones it came to rest
  // with); answers how many there are.
  std::size_t rest_on_silence(float* left, float* right, std::size_t n);
  // Whether the next n samples go through the positions in pieces. Where the
  // Reverb alone is live and may come to rest on silence within them, they
  // go sample by sample instead, so that process() takes its short step from
  // the sample after the one the Reverb comes to rest on (pieces would
  // answer the same through the Reverb's resting step, at a higher cost).
  bool takes_pieces(const float* left, const float* right, std::size_t n) const;
  // Up to n samples (at most kMaxRun) as process_awake takes them, in place,
  // each live position over all of them in one way; answers how many it took.
  std::size_t run_piece(float* left, float* right, std::size_t n, const FxSettings* settings, std::uint32_t moving);
  // A run that is neither quiet nor steady as a whole, piece by piece. Where
  // the chain comes to quiet within it, the pieces after answer what the
  // short steps would. The settings are those of process_moving (one record
  // for all where `moving` is 0).
  void run_pieces(float* left, float* right, std::size_t n, const FxSettings* settings, std::uint32_t moving);
  // Whether a run of at most kMaxRun samples goes whole through every live
  // position on its steady path: no reorder fade, something live, and not a
  // Reverb alone that may come to rest on silence within it.
  bool runs_steady(const float* left, const float* right, std::size_t n, const FxSettings& s);
  // A run through a position at full fade with its ramp done, in place;
  // and the same with the settings of each sample.
  void run_full(EffectKind kind, float* left, float* right, std::size_t n, const FxSettings& s);
  void run_moving_full(EffectKind kind, float* left, float* right, std::size_t n, const FxSettings* settings);
  // Calls fn with the effect of that kind.
  template <class Fn>
  void with_effect(EffectKind kind, Fn&& fn);
  // A run through the effect of that kind, into the out arrays.
  void run_block(EffectKind kind, const float* in_left, const float* in_right, float* out_left, float* out_right,
                 std::size_t n, const FxSettings& s);
  Stereo run_position(EffectKind kind, Stereo x, const FxSettings& s);
  Stereo run_slot(EffectKind kind, Stereo in, const FxSettings& s);
  // Rebuilds the list of live kinds from the playing order and the flags.
  void list_live();
  // A running effect goes idle.
  void stop(EffectKind kind);
  // Samples of marked delay lines zeroed per block (8 KB).
  static constexpr std::size_t kTidyBudget = 2048;
  // What the next samples may skip, from the state the last sample left.
  void note_quiet(const FxSettings& s);

  // The per-sample steps that process_awake and run_piece share: the
  // reorder fade's step and the order's swap at its silence; one step of a
  // switch fade toward its target and of an input ramp; a position's sample
  // up to its effect (the Mix test, a switch back on or a start, and the
  // fade's step, stopping the effect at a fade of 0), answering whether the
  // effect runs on the sample, with the fade's target and new value.
  void step_reorder();
  float next_reorder_gain(float g) const {
    return reordering_ ? max_to(g - 2.0f * fade_step_, 0.0f) : min_to(g + 2.0f * fade_step_, 1.0f);
  }
  float next_fade(float f, float target) const {
    return target > f ? min_to(f + fade_step_, target) : max_to(f - fade_step_, target);
  }
  float next_ramp(float r) const { return min_to(r + fade_step_, 1.0f); }
  bool enter_position(EffectKind kind, const FxSettings& s, float& target, float& f);

  // How a position takes a piece of a run, the same way on each of its
  // samples: it passes the signal on (off, idle at a Mix of 0, or stopping
  // on the piece's one sample); its effect runs at full fade with its ramp
  // done and stays there (steady, or so from the first sample on); it runs
  // with its ramp done while its fade moves; it runs fed its input times the
  // ramp, which stays below 1; or its settings move, and it takes the piece
  // sample by sample.
  enum class Way : std::uint8_t { Pass, Full, Fading, Ramp, Moving };

  // One live position: its kind, the Mix field it is tested by (none for the
  // Distortion) and the step of its effect with its kind fixed, so a steady
  // position calls its effect without going through the kinds.
  using Runner = Stereo (*)(FxChain&, Stereo, const FxSettings&);
  struct Live {
    EffectKind kind = EffectKind::Filter;
    bool tested = true;
    float FxSettings::*mix = nullptr;
    Runner run = nullptr;
  };
  template <EffectKind K>
  static Stereo run_kind(FxChain& chain, Stereo in, const FxSettings& s) {
    return chain.run_slot(K, in, s);
  }
  // Whether a steady position stays on its steady path over n samples with
  // these settings: its Mix stays up on every one.
  bool stays_steady_over(const Live& live, const FxSettings* settings, std::size_t n) const {
    if (steady_[index(live.kind)] == 0) return false;
    if (!live.tested) return true;
    for (std::size_t i = 0; i < n; ++i) {
      if (!mix_on(settings[i].*live.mix)) return false;
    }
    return true;
  }
  // One sample through a live position, as process_awake takes it.
  Stereo step_live(const Live& live, Stereo x, const FxSettings& s);
  // A steady position stays on its steady path while its Mix stays up; at
  // a Mix of 0 it leaves it. Answers whether it is on it.
  bool stays_steady(const Live& live, const FxSettings& s) {
    std::uint8_t& steady = steady_[index(live.kind)];
    if (steady != 0 && live.tested && !mix_on(s.*live.mix)) steady = 0;
    return steady != 0;
  }
  // How a position off its steady path takes the next n samples, and their
  // fades and ramps; the first sample's steps are taken here. Shortens n to
  // the samples it keeps that way for.
  Way plan_position(const Live& live, const FxSettings& s, float* fades, float* ramps, std::size_t& n);

  float sample_rate_;
  float fade_step_;

  ChorusFx chorus_;
  FlangerFx flanger_;
  DelayFx delay_;
  ReverbFx reverb_;
  RotaryFx rotary_;
  EqFx eq_;
  DistortionFx distortion_;
  FilterFx filter_;

  std::array<std::uint8_t, kEffectCount> enabled_{};
  FxOrder order_ = kIdentityFxOrder;
  FxOrder next_order_ = kIdentityFxOrder;
  bool order_known_ = false;  // no order stored yet: the first is taken at once
  bool reordering_ = false;   // fading out towards next_order_
  float reorder_gain_ = 1.0f;
  std::array<std::uint8_t, kEffectCount> active_{};
  std::array<std::uint8_t, kEffectCount> reset_pending_{};
  std::array<float, kEffectCount> fade_{};
  std::array<float, kEffectCount> input_ramp_{};
  // 1 while a start at full fade ramps its input: the effect's part is then
  // measured against the ramped input, so the dry path keeps its level.
  std::array<std::uint8_t, kEffectCount> ramped_dry_{};
  // 1 while the effect runs on at full fade with its ramp done, its pending
  // reset cleared: a sample then changes none of its flags unless its Mix
  // drops to 0. Cleared with any new flags and at a reset.
  std::array<std::uint8_t, kEffectCount> steady_{};
  float reverb_predelay_ = 0.0f;
  // The kinds that are on or still running (the only ones a position does
  // anything for), in playing order. Only a kind's own position changes its
  // flags during a sample, so the list made before position 0 holds for the
  // whole sample; it is made again after anything that changes the order or
  // a flag.
  std::array<Live, kEffectCount> live_{};
  std::size_t live_count_ = 0;
  bool live_stale_ = true;
  // Set after a sample that left nothing to move but what the short step of
  // process() does. Empty: no kind live and no reorder running, so the signal
  // passes as it is. Reverb: the Reverb alone live, running steady at full
  // fade and come to rest (ReverbFx::resting); while silence comes with the
  // Reverb's settings of that sample (quiet_reverb_), its Mix test passes as
  // it did, the Reverb takes its resting step and answers +0 on both sides
  // for that Mix, and so does the chain. Cleared by anything that changes a
  // flag, the order or a fade, and by the next sample that takes the full step.
  enum class Quiet : std::uint8_t { No, Empty, Reverb };
  Quiet quiet_ = Quiet::No;
  std::array<std::uint32_t, 4> quiet_reverb_{};  // reverb_size .. reverb_mix, as bits
  std::uint8_t quiet_reverb_type_ = 0;
};

// The chain's quiet step compares the Reverb's four float settings in one piece.
static_assert(offsetof(FxSettings, reverb_damp) == offsetof(FxSettings, reverb_size) + 4 &&
              offsetof(FxSettings, reverb_width) == offsetof(FxSettings, reverb_size) + 8 &&
              offsetof(FxSettings, reverb_mix) == offsetof(FxSettings, reverb_size) + 12);

// The effect's Mix field in the record; a non-finite Mix counts as 0.
float effect_mix(EffectKind kind, const FxSettings& s);

}  // namespace fernhook::effects
