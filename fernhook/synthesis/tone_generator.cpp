#include "fernhook/synthesis/tone_generator.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>

#include "fernhook/effects/numeric.h"
#include "fernhook/lanes.h"
#include "fernhook/random.h"

namespace fernhook::synthesis {
namespace {

// 2^(k/12), correctly rounded to double precision.
constexpr std::array<double, kPitchClasses> kSemitoneRatios = {
    1.0,
    1.0594630943592953,
    1.122462048309373,
    1.189207115002721,
    1.2599210498948732,
    1.3348398541700344,
    1.4142135623730951,
    1.4983070768766815,
    1.5874010519681996,
    1.681792830507429,
    1.7817974362806785,
    1.887748625363387,
};

constexpr double kDefaultBase = 32.70319566257483;
constexpr double kTwoTo32 = 4294967296.0;
// The table sizing lifts each octave's top note by this factor on top of the
// headroom; slightly above a whole tone, so a vibrato at full headroom never
// pushes a harmonic past the top frequency.
constexpr double kTableMargin = 1.1228751682139324;
// An Edge filter's memory reaches back to the samples whose weight in its
// state falls below this: far enough below a float's resolution that a
// catch-up over the memory lands on the bits of a filter that never rested,
// but for a rare ulp (from 1e-9 it misses them now and then).
constexpr double kMemoryFloor = 1e-11;

struct ValidConfig {
  double base;
  float headroom;
  unsigned octaves;
};

ValidConfig validate(const ToneGeneratorConfig& c) {
  ValidConfig v{};
  v.base = (std::isfinite(c.base_frequency_hz) && c.base_frequency_hz >= 1.0 &&
            c.base_frequency_hz <= 1000.0)
               ? c.base_frequency_hz
               : kDefaultBase;
  v.headroom = std::isfinite(c.pitch_headroom) ? std::clamp(c.pitch_headroom, 0.0f, 1.0f) : 0.0f;
  v.octaves = c.octave_count == 0 ? 1u : std::min<unsigned>(c.octave_count, kMaxOctaves);
  return v;
}

std::uint32_t to_u32_clamped(double x) {
  if (!(x > 0.0)) return 0;
  if (x >= 4294967295.0) return 4294967295u;
  return static_cast<std::uint32_t>(x);
}

}  // namespace

std::vector<float> saw_table_values(std::uint32_t harmonics, std::uint32_t length) {
  std::vector<float> out(length, 0.0f);
  if (length < 2 || !std::has_single_bit(length)) return out;
  // Every sin(2 pi j i / L) is one entry of a single sine period of L points,
  // at index (j i) mod L; the period is built once, exactly odd about L/2, which
  // turns millions of sine evaluations into table reads.
  const std::uint32_t mask = length - 1;
  const std::uint32_t half = length / 2;
  std::vector<double> sine(length, 0.0);
  for (std::uint32_t m = 1; m < half; ++m) {
    const double s = std::sin(2.0 * std::numbers::pi * static_cast<double>(m) /
                              static_cast<double>(length));
    sine[m] = s;
    sine[length - m] = -s;
  }
  const double scale = -2.0 / std::numbers::pi;
  // The ramp's series is odd: value[L - i] = -value[i], and value[0] = value[L/2] = 0.
  for (std::uint32_t i = 1; i < half; ++i) {
    double sum = 0.0;
    std::uint32_t index = 0;
    for (std::uint32_t j = 1; j <= harmonics; ++j) {
      index = (index + i) & mask;
      sum += sine[index] / static_cast<double>(j);
    }
    const float v = static_cast<float>(scale * sum);
    out[i] = v;
    out[length - i] = -v;
  }
  return out;
}

OctaveTable saw_table(std::uint32_t harmonics, std::uint32_t length) {
  OctaveTable t;
  t.values = saw_table_values(harmonics, length);
  t.values.push_back(t.values.empty() ? 0.0f : t.values.front());
  t.length = length;
  t.shift = 32u - static_cast<std::uint32_t>(std::countr_zero(length));
  t.harmonics = harmonics;
  return t;
}

ToneGenerator::ToneGenerator(const ToneGeneratorConfig& config, std::uint64_t seed,
                             float sample_rate) {
  const ValidConfig v = validate(config);
  base_ = v.base;
  headroom_ = v.headroom;
  octave_count_ = v.octaves;
  sample_rate_ = static_cast<double>(effects::running_rate(sample_rate));
  edge_coefs_.fill(1.0f);
  for (std::size_t k = 0; k < kPitchClasses; ++k) {
    phases_.phase[k] = static_cast<std::uint32_t>(splitmix64(seed ^ (k + 1)) >> 32);
  }
  for (std::size_t k = kPitchClasses; k < phases_.phase.size(); ++k) phases_.phase[k] = phases_.phase[k - kPitchClasses];
  ring_.assign(kReplayRing, {});
  step_slots_.assign(kReplayRing, {});
  largest_slots_.assign(kReplayRing, 0.0f);
  slot_since_.assign(kReplayRing, 0);
  set_duty(0.5f, 0.0f);
  build_tables();
}

std::size_t ToneGenerator::lane_octave(std::size_t b, unsigned l) const {
  const std::size_t o = (kBlockLanes * b + l) / kPitchClasses;
  const std::size_t octaves = std::min<std::size_t>(tables_.size(), kMaxOctaves);
  return l < block_lanes(b) && o < octaves ? o : kMaxOctaves;
}

void ToneGenerator::refresh_blocks() {
  std::array<std::uint32_t, kMaxOctaves> offsets{};
  std::uint32_t at = 0;
  for (std::size_t o = 0; o < tables_.size() && o < kMaxOctaves; ++o) {
    offsets[o] = at;
    at += tables_[o].length + 1;
  }
  const std::uint32_t zeros = at;
  for (std::size_t b = 0; b < kToneBlocks; ++b) {
    ToneBlock& block = blocks_[b];
    block.first_phase = static_cast<std::uint32_t>((kBlockLanes * b) % kPitchClasses);
    for (unsigned l = 0; l < kBlockLanes; ++l) {
      const std::size_t o = lane_octave(b, l);
      if (o < kMaxOctaves) {
        block.up[l] = static_cast<std::uint32_t>(o);
        block.down[l] = tables_[o].shift;
        block.offset[l] = offsets[o];
      } else {
        // Index 0 on the two zeros: the lane answers 0 whatever its fraction.
        block.up[l] = 0;
        block.down[l] = 32;
        block.offset[l] = zeros;
      }
    }
  }
  refresh_duties();
}

void ToneGenerator::refresh_duties() {
  for (std::size_t b = 0; b < kToneBlocks; ++b) {
    for (unsigned l = 0; l < kBlockLanes; ++l) {
      const std::size_t o = lane_octave(b, l);
      blocks_[b].duty[l] = o < kMaxOctaves ? duties_[o] : 0;
    }
  }
}

std::array<std::uint32_t, kPitchClasses> ToneGenerator::phases() const {
  std::array<std::uint32_t, kPitchClasses> out{};
  for (std::size_t k = 0; k < kPitchClasses; ++k) out[k] = phases_.phase[k];
  return out;
}

void ToneGenerator::build_tables() {
  const double top = std::min(0.45 * sample_rate_, 20000.0);
  const double factor = (1.0 + static_cast<double>(headroom_)) * kTableMargin;
  std::vector<OctaveTable> tables;
  tables.reserve(octave_count_);
  std::size_t entries = 2;
  for (unsigned o = 0; o < octave_count_; ++o) {
    const double f_high = base_ * std::exp2(static_cast<double>(o) + 11.0 / 12.0) * factor;
    const double ratio = std::floor(top / f_high);
    std::uint32_t h = ratio > 0.0 ? static_cast<std::uint32_t>(std::min(ratio, 1e9)) : 0u;
    if (h == 0) h = 1;
    if (h > 4095) h = 4096;
    const std::uint32_t length = std::clamp<std::uint32_t>(std::bit_ceil(32u * h), 2048u, 65536u);
    tables.push_back(saw_table(h, length));
    entries += length + 1;
  }
  tables_ = std::move(tables);
  table_store_.clear();
  table_store_.reserve(entries);
  for (const OctaveTable& t : tables_) table_store_.insert(table_store_.end(), t.values.begin(), t.values.end());
  table_store_.push_back(0.0f);
  table_store_.push_back(0.0f);
  refresh_blocks();
  edge_states_.fill(0.0f);
  update_increments();
}

void ToneGenerator::update_increments() {
  for (std::size_t k = 0; k < kPitchClasses; ++k) {
    const double inc = kSemitoneRatios[k] * base_ * tuning_ / 440.0 *
                       std::exp2(static_cast<double>(detune_[k]) / 1200.0) / sample_rate_ *
                       kTwoTo32;
    increments_[k] = to_u32_clamped(inc);
  }
  for (std::size_t k = 0; k < steps_.phase.size(); ++k) steps_.phase[k] = increments_[k % kPitchClasses];
  const std::uint32_t largest = *std::max_element(increments_.begin(), increments_.end());
  largest_step_ = largest < 0x80000000u ? static_cast<float>(largest) : std::numeric_limits<float>::infinity();
  // The ticks from the next one on step by a slot of their own, unless no
  // tick has stepped by the current one yet.
  if (slot_since_[steps_slot_] <= now_) {
    steps_slot_ = (steps_slot_ + 1) & (kReplayRing - 1);
    slot_since_[steps_slot_] = now_ + 1;
  }
  step_slots_[steps_slot_] = steps_;
  largest_slots_[steps_slot_] = largest_step_;
  if (edge_on_) update_edge_coefficients();
}

void ToneGenerator::set_tuning(float tuning_hz) {
  if (!std::isfinite(tuning_hz)) return;
  tuning_ = static_cast<double>(std::clamp(tuning_hz, 400.0f, 480.0f));
  update_increments();
}

void ToneGenerator::set_detune(const std::array<float, kPitchClasses>& cents) {
  for (std::size_t k = 0; k < kPitchClasses; ++k) {
    detune_[k] = std::isfinite(cents[k]) ? std::clamp(cents[k], -50.0f, 50.0f) : 0.0f;
  }
  update_increments();
}

void ToneGenerator::set_duty(float pulse_width, float spread) {
  if (!std::isfinite(pulse_width) || !std::isfinite(spread)) return;
  // Tone values still owed for the current phases belong to the old duties.
  render_pulses(kAllBlocks);
  before_change(0);
  const float d = static_cast<float>(std::max(octave_count_, 2u) - 1u);
  for (std::size_t o = 0; o < kMaxOctaves; ++o) {
    const float duty =
        std::clamp(pulse_width + spread * (static_cast<float>(o) / d - 0.5f), 0.05f, 0.95f);
    duties_[o] = to_u32_clamped(static_cast<double>(duty) * kTwoTo32);
  }
  refresh_duties();
}

void ToneGenerator::set_edge(float ratio) {
  if (!std::isfinite(ratio)) return;
  if (ratio <= 0.0f) {
    if (edge_on_) {
      // The filtered values of this sample stand; the other blocks' values
      // are worked out as raw pulses when read. The states of filters that
      // were behind are left behind: nothing reads a state while Edge is
      // off, and switching on starts every state afresh.
      fresh_ = current_;
    }
    edge_on_ = false;
    edge_ratio_ = 0.0f;
    return;
  }
  if (!edge_on_) {
    // Start the filters on the current tones, so switching on makes no jump.
    edge_states_ = values();
    current_ = kAllBlocks;
    one_behind_ = 0;
    batch_start_ = now_;
    resting_ = false;
    for (Before& b : before_) b.valid = false;
  }
  edge_ratio_ = std::clamp(ratio, 0.001f, 1000.0f);
  edge_on_ = true;
  update_edge_coefficients();
}

const ToneGenerator::EdgeAnswer& ToneGenerator::edge_answer() {
  const float ratio = edge_ratio_;
  for (std::size_t i = 0; i < edge_answers_.size(); ++i) {
    const EdgeAnswer& a = edge_answers_[(newest_answer_ + i) % edge_answers_.size()];
    if (a.valid && a.ratio == ratio && a.tuning == tuning_ && a.detune == detune_) return a;
  }
  newest_answer_ = (newest_answer_ + 1) % edge_answers_.size();
  EdgeAnswer& a = edge_answers_[newest_answer_];
  a.valid = true;
  a.ratio = ratio;
  a.tuning = tuning_;
  a.detune = detune_;
  a.coefs = edge_coefs_;
  a.memory = edge_memory_;
  const double r = static_cast<double>(ratio);
  const double log_floor = std::log(kMemoryFloor);
  for (std::size_t k = 0; k < kPitchClasses; ++k) {
    // Octave o's frequency is 2^o times the lowest one's, to the bit.
    const double lowest = kSemitoneRatios[k] * base_ * tuning_ / 440.0 *
                          std::exp2(static_cast<double>(detune_[k]) / 1200.0);
    for (unsigned o = 0; o < octave_count_; ++o) {
      const double f = std::ldexp(lowest, static_cast<int>(o));
      const double x = -2.0 * std::numbers::pi * r * f / sample_rate_;
      const double c = -std::expm1(x);
      const std::size_t t = 1 + 12 * o + k;
      a.coefs[t] = static_cast<float>(std::clamp(c, 0.0, 1.0));
      // (1 - c)^n = e^(x n) falls below the floor after n = ln(floor) / x samples.
      const double memory = c >= 1.0 ? 1.0 : std::ceil(log_floor / x);
      a.memory[t] = static_cast<std::uint32_t>(std::clamp(memory, 1.0, 1048576.0));
    }
  }
  return a;
}

void ToneGenerator::update_edge_coefficients() {
  const EdgeAnswer& a = edge_answer();
  const std::uint32_t keep = running_blocks(a.memory);
  // A block that starts to run now catches up with the coefficients it had:
  // afterwards it never falls far behind.
  before_change(keep & ~keep_running_);
  edge_coefs_ = a.coefs;
  edge_memory_ = a.memory;
  keep_running_ = keep;
  for (std::size_t b = 0; b < kToneBlocks; ++b) {
    const std::uint32_t* memory = edge_memory_.data() + 1 + kBlockLanes * b;
    shortest_memory_[b] = *std::min_element(memory, memory + block_lanes(b));
  }
}

std::uint32_t ToneGenerator::running_blocks(const std::array<std::uint32_t, kToneCount>& memory) const {
  // From the top down, while the catch-ups of all resting blocks together
  // stay within the budget. A block whose catch-up would outgrow it runs on,
  // and so does every block below it (their filters are slower still). A
  // block's catch-up is as long as its longest memory.
  std::uint32_t keep = kAllBlocks;
  if (!rest_allowed_) return keep;
  std::uint32_t total = 0;
  for (std::size_t b = kToneBlocks; b-- > 0;) {
    std::uint32_t longest = 0;
    for (unsigned l = 0; l < block_lanes(b); ++l) longest = std::max(longest, memory[1 + kBlockLanes * b + l]);
    if (longest > kReplayRing || total + longest > kWakeBudget) break;
    total += longest;
    keep &= ~(1u << b);
  }
  return keep;
}

void ToneGenerator::set_rest_allowed(bool allowed) {
  if (edge_on_) catch_up(kAllBlocks);
  rest_allowed_ = allowed;
  keep_running_ = running_blocks(edge_memory_);
  resting_ = false;
}

void ToneGenerator::apply_settings(std::optional<ToneSettings>& cached, const ToneSettings& next) {
  ToneSettings s = next;
  for (float& c : s.detune_cents) {
    if (!std::isfinite(c)) c = 0.0f;
  }
  if (!std::isfinite(s.edge_ratio)) s.edge_ratio = 0.0f;

  if (cached && *cached == s) return;
  if (!cached) {
    set_tuning(s.tuning_hz);
    set_duty(s.pulse_width, s.duty_spread);
    set_edge(s.edge_ratio);
    set_detune(s.detune_cents);
  } else {
    const ToneSettings& c = *cached;
    if (s.tuning_hz != c.tuning_hz) set_tuning(s.tuning_hz);
    if (s.pulse_width != c.pulse_width || s.duty_spread != c.duty_spread) {
      set_duty(s.pulse_width, s.duty_spread);
    }
    if (s.edge_ratio != c.edge_ratio) set_edge(s.edge_ratio);
    if (s.detune_cents != c.detune_cents) set_detune(s.detune_cents);
  }
  cached = s;
}

template <class Step>
[[gnu::always_inline]] inline void ToneGenerator::move_phases(Step&& step) {
  using U = Uint4;
  // Each quad of phases moves by what `step` makes of its increments, in place.
  for (std::size_t i = 0; i < kPitchClasses / 4; ++i) {
    U p, inc;
    std::memcpy(&p, phases_.phase.data() + 4 * i, sizeof p);
    std::memcpy(&inc, steps_.phase.data() + 4 * i, sizeof inc);
    p += step(inc);
    std::memcpy(phases_.phase.data() + 4 * i, &p, sizeof p);
  }
  // The copy of the first four that lets a block's phases load in one piece.
  std::memcpy(phases_.phase.data() + kPitchClasses, phases_.phase.data(), 4 * sizeof(std::uint32_t));
}

[[gnu::always_inline]] inline void ToneGenerator::advance_phases(float vibrato_offset) {
  using U = Uint4;
  if (vibrato_offset == 0.0f) {
    // No bend, the common case: every step is its increment.
    move_phases([](U inc) __attribute__((always_inline)) { return inc; });
  } else {
    const float largest = largest_step_;
    move_phases([vibrato_offset, largest](U inc) __attribute__((always_inline)) {
      bend_step<U, Int4, Float4>(inc, vibrato_offset, largest);
      return inc;
    });
  }
}

[[gnu::always_inline]] inline void ToneGenerator::step(float vibrato_offset) {
  advance_phases(vibrato_offset);
  ++now_;
  if (vibrato_offset != 0.0f) last_bend_ = now_;
  if (!edge_on_) {
    fresh_ = 0;
    return;
  }
  ring_[now_ & (kReplayRing - 1)] = {vibrato_offset, steps_slot_};
  if (!rest_allowed_) {
    kernels_->edge(blocks_.data(), table_store_.data(), phases_, kAllBlocks, edge_coefs_.data(), edge_states_.data(),
                   values_.data());
    return;
  }
  // Every block falls a sample behind; those a sample behind already fall
  // two behind and remember where they stand.
  for (std::uint32_t behind = one_behind_; behind != 0; behind &= behind - 1) {
    done_[std::size_t(std::countr_zero(behind))] = now_ - 2;
  }
  one_behind_ = current_;
  current_ = 0;
  resting_ = true;
  if (now_ - batch_start_ >= kRunBatch) {
    batch_start_ = now_;
    catch_up(keep_running_);
  }
}

void ToneGenerator::tick(float vibrato_offset) { step(vibrato_offset); }

void ToneGenerator::tick_run(const float* vibrato_offsets, std::size_t n) {
  std::size_t i = 0;
  while (i < n) {
    const std::size_t still = still_ticks(vibrato_offsets + i, n - i);
    if (still != 0) {
      skip_still_ticks(still);
      i += still;
    } else {
      step(vibrato_offsets[i++]);
    }
  }
}

std::size_t ToneGenerator::still_ticks(const float* vibrato_offsets, std::size_t n) const {
  // Ticks that only move the phases and note themselves in the ring: no bend,
  // no filter current or a sample behind (those fall behind and remember
  // where), and not the tick that starts a batch.
  if (edge_on_) {
    if (!rest_allowed_ || current_ != 0 || one_behind_ != 0) return 0;
    const std::uint64_t into_batch = now_ - batch_start_;
    n = std::min<std::uint64_t>(n, into_batch < kRunBatch - 1 ? kRunBatch - 1 - into_batch : 0);
  }
  // A bent tick next (the vibrato sounding) needs no further look.
  if (n == 0 || std::bit_cast<std::uint32_t>(vibrato_offsets[0]) != 0) return 0;
  // Most often none bends: one pass over them all says so.
  std::uint32_t any = 0;
  for (std::size_t k = 0; k < n; ++k) any |= std::bit_cast<std::uint32_t>(vibrato_offsets[k]);
  if (any == 0) return n;
  std::size_t k = 0;
  while (std::bit_cast<std::uint32_t>(vibrato_offsets[k]) == 0) ++k;
  return k;
}

void ToneGenerator::skip_still_ticks(std::size_t k) {
  // k unbent steps are k times the increments: integers that wrap alike.
  const auto times = static_cast<std::uint32_t>(k);
  move_phases([times](Uint4 inc) __attribute__((always_inline)) { return inc * times; });
  if (edge_on_) {
    const ReplayTick tick{0.0f, steps_slot_};
    const std::size_t first = (now_ + 1) & (kReplayRing - 1);
    const std::size_t to_end = std::min<std::size_t>(k, kReplayRing - first);
    std::fill_n(ring_.begin() + std::ptrdiff_t(first), to_end, tick);
    std::fill_n(ring_.begin(), k - to_end, tick);
    resting_ = true;
  } else {
    fresh_ = 0;
  }
  now_ += k;
}

void ToneGenerator::catch_up(std::uint32_t blocks) {
  blocks &= ~current_;
  if (blocks == 0) return;
  // Those a sample behind step together from the current phases.
  const std::uint32_t one = blocks & one_behind_;
  if (one != 0) {
    kernels_->edge(blocks_.data(), table_store_.data(), phases_, one, edge_coefs_.data(), edge_states_.data(),
                   values_.data());
  }
  for (std::uint32_t m = blocks & ~one; m != 0; m &= m - 1) replay(std::size_t(std::countr_zero(m)));
  current_ |= blocks;
  one_behind_ &= ~blocks;
}

void ToneGenerator::replay(std::size_t b) {
  const std::uint64_t missed = now_ - done_[b];
  if (before_[b].valid || missed > shortest_memory_[b]) {
    replay_memory(b);
    return;
  }
  // Every filter of the block steps over every sample it missed.
  const std::size_t t0 = 1 + kBlockLanes * b;
  kernels_->replay(blocks_[b], b, table_store_.data(), replay_phases(phases_, now_, missed),
                   static_cast<std::uint32_t>(now_), static_cast<std::uint32_t>(missed), nullptr,
                   edge_coefs_.data() + t0, edge_states_.data() + t0);
  std::memcpy(values_.data() + t0, edge_states_.data() + t0, sizeof(float) * block_lanes(b));
}

ReplayPhases ToneGenerator::replay_phases(const PhaseSet& phases, std::uint64_t newest, std::uint64_t longest) const {
  // Even: no tick from the oldest one replayed on was bent, and all of them
  // stepped by the slot the newest stepped by.
  const std::uint64_t oldest = newest + 1 - longest;
  const std::uint32_t slot = ring_[newest & (kReplayRing - 1)].steps;
  return {ring_.data(),          kReplayRing - 1, step_slots_.data(), largest_slots_.data(),
          &phases, last_bend_ < oldest && slot_since_[slot] <= oldest};
}

void ToneGenerator::replay_memory(std::size_t b) {
  // Each filter steps over the samples it missed as far back as its memory
  // reaches, oldest first: those after a duty or coefficient change with the
  // constants it has now, those before with the ones it had then. What lies
  // beyond the memory has decayed below 1e-11 and is not stepped; the state
  // from before it has decayed with it.
  const std::uint64_t missed = now_ - done_[b];
  const std::size_t t0 = 1 + kBlockLanes * b;
  Before& before = before_[b];
  const std::uint64_t since = before.valid ? now_ - before.end : missed;
  std::array<std::uint32_t, kBlockLanes> newer{};
  std::array<std::uint32_t, kBlockLanes> older{};
  std::uint32_t longest_newer = 0;
  std::uint32_t longest_older = 0;
  bool even = true;
  for (unsigned l = 0; l < block_lanes(b); ++l) {
    std::uint64_t memory = edge_memory_[t0 + l];
    if (before.valid) memory = std::max<std::uint64_t>(memory, before.memory[l]);
    const std::uint64_t steps = std::min({missed, memory, std::uint64_t(kReplayRing)});
    if (steps < missed) edge_states_[t0 + l] = 0.0f;
    newer[l] = static_cast<std::uint32_t>(std::min(steps, since));
    older[l] = static_cast<std::uint32_t>(steps) - newer[l];
    even = even && newer[l] == newer[0] && older[l] == older[0];
    longest_newer = std::max(longest_newer, newer[l]);
    longest_older = std::max(longest_older, older[l]);
  }
  if (longest_older != 0) {
    ToneBlock then = blocks_[b];
    then.duty = before.duty;
    kernels_->replay(then, b, table_store_.data(), replay_phases(before.phases, before.end, longest_older),
                     static_cast<std::uint32_t>(before.end), longest_older, even ? nullptr : older.data(),
                     before.coefs.data(), edge_states_.data() + t0);
  }
  kernels_->replay(blocks_[b], b, table_store_.data(), replay_phases(phases_, now_, longest_newer),
                   static_cast<std::uint32_t>(now_), longest_newer, even ? nullptr : newer.data(),
                   edge_coefs_.data() + t0, edge_states_.data() + t0);
  before.valid = false;
  std::memcpy(values_.data() + t0, edge_states_.data() + t0, sizeof(float) * block_lanes(b));
}

void ToneGenerator::before_change(std::uint32_t now) {
  if (!edge_on_) return;
  // A block a few samples behind, or one that would need the constants of
  // two changes, catches up; any other block that is behind keeps the
  // constants its missed samples had.
  std::uint32_t wake = now | one_behind_;
  for (std::uint32_t m = kAllBlocks & ~current_ & ~wake; m != 0; m &= m - 1) {
    const std::size_t b = std::size_t(std::countr_zero(m));
    const Before& before = before_[b];
    if (now_ - done_[b] <= kRunBatch) {
      wake |= 1u << b;
    } else if (before.valid && before.end != now_) {
      std::uint32_t memory = 0;
      for (unsigned l = 0; l < block_lanes(b); ++l) {
        memory = std::max({memory, before.memory[l], edge_memory_[1 + kBlockLanes * b + l]});
      }
      if (now_ - before.end < memory) wake |= 1u << b;
    }
  }
  catch_up(wake);
  for (std::uint32_t m = kAllBlocks & ~current_; m != 0; m &= m - 1) {
    const std::size_t b = std::size_t(std::countr_zero(m));
    Before& before = before_[b];
    if (before.valid && before.end == now_) continue;  // kept already for this sample
    before.valid = true;
    before.end = now_;
    before.phases = phases_;
    before.duty = blocks_[b].duty;
    std::memcpy(before.coefs.data(), edge_coefs_.data() + 1 + kBlockLanes * b, sizeof(float) * block_lanes(b));
    std::memcpy(before.memory.data(), edge_memory_.data() + 1 + kBlockLanes * b,
                sizeof(std::uint32_t) * block_lanes(b));
  }
}

const ToneValues& ToneGenerator::values_of_blocks(std::uint32_t mask) {
  if (!edge_on_) {
    render_pulses(mask);
    return values_;
  }
  resting_ = false;
  const std::uint32_t behind = mask & ~current_;
  if (behind == 0) return values_;
  if ((behind & ~one_behind_) == 0) {
    // Read in the last sample as well: one step together from the current
    // phases, as blocks read every sample take it.
    kernels_->edge(blocks_.data(), table_store_.data(), phases_, behind, edge_coefs_.data(), edge_states_.data(),
                   values_.data());
    current_ |= behind;
    one_behind_ &= ~behind;
    return values_;
  }
  catch_up(behind);
  return values_;
}

const ToneValues& ToneGenerator::values() { return values_of_blocks(kAllBlocks); }

const ToneValues& ToneGenerator::values(std::size_t first_tone, std::size_t last_tone) {
  if (first_tone < 1) first_tone = 1;
  if (first_tone > last_tone || last_tone >= kToneCount) return values_;
  const std::size_t low = (first_tone - 1) / kBlockLanes;
  const std::size_t high = std::min((last_tone - 1) / kBlockLanes, kToneBlocks - 1);
  return values_of_blocks(((2u << high) - 1u) & ~((1u << low) - 1u));
}

const ToneValues& ToneGenerator::values(const std::array<std::uint64_t, 2>& tone_mask) {
  // Block b holds tones 1 + 8 b .. 8 + 8 b: byte b of the mask shifted down by
  // one. Each byte that is not zero gives its block's bit.
  const std::uint64_t words[2] = {(tone_mask[0] >> 1) | (tone_mask[1] << 63), tone_mask[1] >> 1};
  std::uint32_t mask = 0;
  for (std::size_t w = 0; w < 2; ++w) {
    constexpr std::uint64_t kLow7 = 0x7f7f7f7f7f7f7f7full;
    const std::uint64_t x = words[w];
    // The top bit of each byte that is not zero.
    const std::uint64_t any = (((x & kLow7) + kLow7) | x) & ~kLow7;
    // Gathers the eight top bits into one byte.
    mask |= static_cast<std::uint32_t>(((any >> 7) * 0x0102040810204080ull) >> 56) << (8 * w);
  }
  return values_of_blocks(mask & kAllBlocks);
}

void ToneGenerator::render_pulses(std::uint32_t blocks) {
  if (edge_on_) return;  // the Edge filters work every value out as they step
  blocks &= ~fresh_;
  if (blocks == 0) return;
  fresh_ |= blocks;
  kernels_->pulses(blocks_.data(), table_store_.data(), phases_, blocks, values_.data());
}

std::optional<std::uint8_t> ToneGenerator::note_index(const ToneGeneratorConfig& config,
                                                      std::int32_t note) {
  const ValidConfig v = validate(config);
  const double base_note_f = std::round(69.0 + 12.0 * std::log2(v.base / 440.0));
  const std::int64_t base_note =
      static_cast<std::int64_t>(std::clamp(base_note_f, 0.0, 4294967295.0));
  const std::int64_t diff = static_cast<std::int64_t>(note) - base_note;
  if (diff < 0) return std::nullopt;
  const std::int64_t octave = diff / 12;
  const std::int64_t pitch_class = diff % 12;
  if (octave >= static_cast<std::int64_t>(v.octaves)) return std::nullopt;
  return static_cast<std::uint8_t>(1 + 12 * octave + pitch_class);
}

}  // namespace fernhook::synthesis
