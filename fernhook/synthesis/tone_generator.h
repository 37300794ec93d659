#pragma once
// The organ's tone bank, built like a divider organ: twelve master oscillators
// (one per pitch class in the lowest octave) whose 32-bit phases are doubled to
// give every higher octave in phase. Each octave reads its own band-limited
// sawtooth table, and each tone is a pulse made as the difference of two readings
// of that table a duty apart. An optional per-tone one-pole ("Edge") whose corner
// follows the tone's frequency softens the pulses.

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "fernhook/simd.h"
#include "fernhook/synthesis/tone_kernels.h"

namespace fernhook::synthesis {

// Tone index 0 is silence; index 1 + 12 x octave + pitch class carries a tone.
inline constexpr std::size_t kToneCount = 112;
inline constexpr std::size_t kPitchClasses = 12;
inline constexpr std::size_t kMaxOctaves = 9;

using ToneValues = std::array<float, kToneCount>;

struct ToneGeneratorConfig {
  double base_frequency_hz = 32.70319566257483;  // C1, MIDI note 24
  float pitch_headroom = 0.1f;                    // largest relative vibrato offset
  std::uint8_t octave_count = 9;
};

// The one configuration the organ uses; it also maps notes to tone indices.
inline constexpr ToneGeneratorConfig kToneGeneratorConfig{};

// The per-sample tone record handed to ToneGenerator::apply_settings.
struct ToneSettings {
  std::array<float, kPitchClasses> detune_cents{};
  float tuning_hz = 440.0f;
  float pulse_width = 0.5f;
  float duty_spread = 0.0f;
  float edge_ratio = 0.0f;  // 0 or below: the per-tone filter is off

  // Plain float equality: a NaN field never compares equal.
  bool operator==(const ToneSettings&) const = default;
};

// One period of a band-limited rising ramp (-1 .. +1, jump at the wrap).
// `values` holds length + 1 entries: the last repeats the first so that the
// interpolating read never has to wrap its index.
struct OctaveTable {
  std::vector<float> values;
  std::uint32_t length = 0;
  std::uint32_t shift = 0;  // 32 - log2(length)
  std::uint32_t harmonics = 0;
};

// value[i] = -(2/pi) sum_{j=1..h} sin(2 pi j i / length) / j, for a power-of-two
// length; summed in double precision and rounded to float.
std::vector<float> saw_table_values(std::uint32_t harmonics, std::uint32_t length);
OctaveTable saw_table(std::uint32_t harmonics, std::uint32_t length);

class ToneGenerator {
 public:
  ToneGenerator(const ToneGeneratorConfig& config, std::uint64_t seed, float sample_rate);

  // The tone index of a MIDI note under `config`, or none.
  static std::optional<std::uint8_t> note_index(const ToneGeneratorConfig& config,
                                                std::int32_t note);

  // Pushes the changed fields of `next` (all of them while `cached` is empty) and
  // stores the record, cleaned of non-finite detune and Edge values, in `cached`.
  void apply_settings(std::optional<ToneSettings>& cached, const ToneSettings& next);

  void set_tuning(float tuning_hz);
  void set_duty(float pulse_width, float spread);
  void set_edge(float ratio);
  void set_detune(const std::array<float, kPitchClasses>& cents);

  // Advances every oscillator by one sample; `vibrato_offset` is the relative
  // pitch offset, already limited to +-headroom.
  //
  // With Edge on, the filters work in blocks of eight tones (see
  // tone_kernels.h), and a block steps only when its tones are read: the tick
  // keeps the phases in a ring, and a read brings the blocks it asks for up to
  // the current sample, from the phases kept for the samples they missed, as
  // far back as their filters' memory reaches (to 1e-11). Read every sample, a
  // block steps once per tick. The blocks whose memory is too long to catch
  // up on in one go (the lower octaves: all the resting blocks' memories
  // together stay within kWakeBudget block steps) are never left more than
  // kRunBatch samples behind; they catch up in runs of that many samples.
  void tick(float vibrato_offset);
  // n ticks in a row, with these offsets, and nothing read between them.
  void tick_run(const float* vibrato_offsets, std::size_t n);

  // Catch-up work allowed for all resting blocks together, in steps of one
  // block (eight filters, one sample).
  static constexpr std::uint32_t kWakeBudget = 768;
  // The most samples a block that never rests falls behind.
  static constexpr std::uint32_t kRunBatch = 32;

  // Whether unread Edge filters may rest (the default). Without the rest every
  // filter steps every sample with the tick; the tone values are the same
  // either way.
  void set_rest_allowed(bool allowed);
  // True while Edge filters rest: nothing has been read since the last tick.
  bool resting() const { return resting_; }

  // The instruction set the inner loops run on (see fernhook/simd.h); every
  // level gives the same results to the bit.
  void set_simd_level(SimdLevel level) { kernels_ = &tone_kernels().at(level); }

  // The 112 tone values of the current sample. Only the tones asked for are
  // sure to be current: values(first, last) works out those of tones
  // first..last, values(mask) those whose bit is set in the mask (bit t of
  // word t / 64 for tone t), values() all of them. The others may be stale.
  const ToneValues& values();
  const ToneValues& values(std::size_t first_tone, std::size_t last_tone);
  const ToneValues& values(const std::array<std::uint64_t, 2>& tone_mask);

  double sample_rate() const { return sample_rate_; }
  float headroom() const { return headroom_; }
  unsigned octave_count() const { return octave_count_; }
  double tuning() const { return tuning_; }
  bool edge_on() const { return edge_on_; }
  float edge_ratio() const { return edge_ratio_; }
  const std::array<float, kPitchClasses>& detune() const { return detune_; }
  std::array<std::uint32_t, kPitchClasses> phases() const;
  const std::array<std::uint32_t, kPitchClasses>& increments() const { return increments_; }
  const std::array<std::uint32_t, kMaxOctaves>& duties() const { return duties_; }
  const std::array<float, kToneCount>& edge_coefficients() const { return edge_coefs_; }
  const std::vector<OctaveTable>& tables() const { return tables_; }

 private:
  static constexpr std::uint32_t kAllBlocks = (1u << kToneBlocks) - 1u;

  // The constants a resting block's filters had before a duty or coefficient
  // change, for the samples it missed up to and including `end`.
  struct Before {
    PhaseSet phases;  // at `end`
    bool valid = false;
    std::uint64_t end = 0;
    std::array<std::uint32_t, kBlockLanes> duty{};
    std::array<float, kBlockLanes> coefs{};
    std::array<std::uint32_t, kBlockLanes> memory{};
  };

  // Edge coefficients and memories worked out for one ratio, tuning and
  // detune (the rate, base and octaves are the generator's own).
  struct EdgeAnswer {
    bool valid = false;
    float ratio = 0.0f;
    double tuning = 0.0;
    std::array<float, kPitchClasses> detune{};
    std::array<float, kToneCount> coefs{};
    std::array<std::uint32_t, kToneCount> memory{};
  };

  // The blocks `mask` asks for, made current for this sample: raw pulses
  // without Edge, filters caught up with it.
  const ToneValues& values_of_blocks(std::uint32_t mask);
  void build_tables();
  void update_increments();
  void update_edge_coefficients();
  // The Edge coefficients and memories for the current ratio, tuning and
  // detune, from the last answers if one fits.
  const EdgeAnswer& edge_answer();
  // The raw pulses of the blocks in `blocks` that are not yet worked out for
  // the current phases.
  void render_pulses(std::uint32_t blocks);
  // Brings the Edge filters of the blocks in `blocks` up to the current sample.
  void catch_up(std::uint32_t blocks);
  // Block b's catch-up: over every sample it missed, or (replay_memory) over
  // those its filters' memory reaches, with the constants of their time.
  void replay(std::size_t b);
  // What a replay of the `longest` ticks up to `newest` works their phases
  // out from, `phases` those of tick `newest`.
  ReplayPhases replay_phases(const PhaseSet& phases, std::uint64_t newest, std::uint64_t longest) const;
  [[gnu::noinline]] void replay_memory(std::size_t b);
  // Before the duties or coefficients change: the blocks in `now` and those
  // a few samples behind catch up, the others keep what they had.
  void before_change(std::uint32_t now);
  std::uint32_t running_blocks(const std::array<std::uint32_t, kToneCount>& memory) const;
  template <class Step>
  void move_phases(Step&& step);
  void advance_phases(float vibrato_offset);
  // The tick, inlined into tick() and tick_run().
  void step(float vibrato_offset);
  // How many of the next ticks (at most n) leave all but the phases, the
  // tick count and the ring as they are; the step over k such ticks at once.
  std::size_t still_ticks(const float* vibrato_offsets, std::size_t n) const;
  void skip_still_ticks(std::size_t k);
  // The lane constants of every block from the tables and duties, and the
  // duties alone (the tables stay).
  void refresh_blocks();
  void refresh_duties();
  // The octave whose tone lane l of block b carries, or kMaxOctaves for a
  // lane that carries none.
  std::size_t lane_octave(std::size_t b, unsigned l) const;

  std::vector<OctaveTable> tables_;
  // Every octave's table (with its first entry again at its end), one after
  // another, then two zeros for lanes that carry no tone. A read takes an
  // entry and the one after it in one load: the table as the kernels read it,
  // at half the memory of stored steps.
  std::vector<float> table_store_;
  double sample_rate_ = 8000.0;
  double base_ = 32.70319566257483;
  float headroom_ = 0.1f;
  unsigned octave_count_ = 9;
  double tuning_ = 440.0;
  std::array<float, kPitchClasses> detune_{};
  PhaseSet phases_;
  std::array<std::uint32_t, kPitchClasses> increments_{};
  PhaseSet steps_;  // the increments laid out as the phases are
  // The largest increment as a float, or infinity from 2^31 on: while the
  // vibrato's bends stay below 2^31 the plain conversions are exact.
  float largest_step_ = 0.0f;
  std::array<float, kToneCount> edge_coefs_{};
  std::array<float, kToneCount> edge_states_{};
  ToneValues values_{};
  std::array<std::uint32_t, kMaxOctaves> duties_{};
  std::array<ToneBlock, kToneBlocks> blocks_{};
  const ToneKernels* kernels_ = &tone_kernels().chosen();
  float edge_ratio_ = 0.0f;
  bool edge_on_ = false;
  // Blocks of values_ worked out for the current phases (without Edge): all
  // of them before the first tick, when every value is 0.
  std::uint32_t fresh_ = kAllBlocks;
  // Samples each Edge filter remembers to 1e-11 of its input, and the
  // shortest memory of each block.
  std::array<std::uint32_t, kToneCount> edge_memory_{};
  std::array<std::uint32_t, kToneBlocks> shortest_memory_{};
  // The last two answers of edge_answer, and which of them is the newer.
  std::array<EdgeAnswer, 2> edge_answers_{};
  std::size_t newest_answer_ = 0;
  // With Edge on: the blocks whose filters are current for this sample, those
  // current for the one before, and for every other block the tick it is
  // current for.
  std::uint32_t current_ = kAllBlocks;
  std::uint32_t one_behind_ = 0;
  std::array<std::uint64_t, kToneBlocks> done_{};
  std::array<Before, kToneBlocks> before_{};
  // The blocks that never rest, and the tick they last caught up at.
  std::uint32_t keep_running_ = kAllBlocks;
  std::uint64_t batch_start_ = 0;
  bool rest_allowed_ = true;
  bool resting_ = false;
  // Ticks so far, and the last that bent the phases.
  std::uint64_t now_ = 0;
  std::uint64_t last_bend_ = 0;
  // The last ticks in a ring at the tick modulo its length, each with its
  // vibrato offset and the slot of the increments it stepped by: a replay
  // works the phases of the ticks it steps over back from the current ones,
  // eight bytes a tick where a ring of the phases would take a line. No
  // resting filter remembers further back than the wake budget, and a
  // replay reaches one tick further: the smallest power of two past it.
  static constexpr std::uint32_t kReplayRing = 1024;
  static_assert(kReplayRing > kWakeBudget + 1 && (kReplayRing & (kReplayRing - 1)) == 0);
  std::vector<ReplayTick> ring_;
  // The increments the phases stepped by, a slot for each set, laid out as
  // the phases are, with the largest as a float and the first tick that
  // stepped by it; the current set in slot steps_slot_. A new slot is taken
  // only once a tick has stepped by the current one, so as many slots as
  // ticks in the ring outlast every tick a replay reaches.
  std::vector<PhaseSet> step_slots_;
  std::vector<float> largest_slots_;
  std::vector<std::uint64_t> slot_since_;
  std::uint32_t steps_slot_ = 0;
};

}  // namespace fernhook::synthesis
