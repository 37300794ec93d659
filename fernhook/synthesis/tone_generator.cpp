#include "fernhook/synthesis/tone_generator.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <numbers>

#include "fernhook/effects/numeric.h"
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
constexpr std::uint32_t kAllOctaves = (1u << kMaxOctaves) - 1u;
constexpr double kTwoTo32 = 4294967296.0;
// The table sizing lifts each octave's top note by this factor on top of the
// headroom; slightly above a whole tone, so a vibrato at full headroom never
// pushes a harmonic past the top frequency.
constexpr double kTableMargin = 1.1228751682139324;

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

// Float to int32 toward zero, saturating at the limits; NaN gives 0.
std::int32_t to_i32_saturating(float x) {
  if (!(x == x)) return 0;
  if (x >= 2147483648.0f) return std::numeric_limits<std::int32_t>::max();
  if (x <= -2147483648.0f) return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(x);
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
  t.pairs.resize(2 * std::size_t(length));
  for (std::size_t i = 0; i < length; ++i) {
    t.pairs[2 * i] = t.values[i];
    t.pairs[2 * i + 1] = t.values[i + 1] - t.values[i];
  }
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
  kernels_ = &tone_kernels(best_simd_level());
  set_duty(0.5f, 0.0f);
  build_tables();
  rested_phases_.assign(kReplayRing, {});
}

ToneGenerator::ToneGenerator(const ToneGenerator& other)
    : tables_(other.tables_),
      sample_rate_(other.sample_rate_),
      base_(other.base_),
      headroom_(other.headroom_),
      octave_count_(other.octave_count_),
      tuning_(other.tuning_),
      detune_(other.detune_),
      phases_(other.phases_),
      increments_(other.increments_),
      edge_coefs_(other.edge_coefs_),
      edge_states_(other.edge_states_),
      values_(other.values_),
      duties_(other.duties_),
      kernels_(other.kernels_),
      edge_ratio_(other.edge_ratio_),
      edge_on_(other.edge_on_),
      fresh_octaves_(other.fresh_octaves_),
      edge_memory_(other.edge_memory_),
      rest_allowed_(other.rest_allowed_),
      first_resting_octave_(other.first_resting_octave_),
      resting_(other.resting_),
      rested_ticks_(other.rested_ticks_),
      ring_pos_(other.ring_pos_),
      rested_phases_(other.rested_phases_) {
  refresh_views();
}

ToneGenerator& ToneGenerator::operator=(const ToneGenerator& other) {
  if (this != &other) {
    ToneGenerator copy(other);
    *this = std::move(copy);
  }
  return *this;
}

void ToneGenerator::refresh_views() {
  views_ = {};
  for (std::size_t o = 0; o < tables_.size() && o < kMaxOctaves; ++o) {
    views_[o] = {tables_[o].pairs.data(), tables_[o].shift, duties_[o]};
  }
}

void ToneGenerator::set_simd_level(SimdLevel level) {
  if (simd_level_available(level)) kernels_ = &tone_kernels(level);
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
  for (unsigned o = 0; o < octave_count_; ++o) {
    const double f_high = base_ * std::exp2(static_cast<double>(o) + 11.0 / 12.0) * factor;
    const double ratio = std::floor(top / f_high);
    std::uint32_t h = ratio > 0.0 ? static_cast<std::uint32_t>(std::min(ratio, 1e9)) : 0u;
    if (h == 0) h = 1;
    if (h > 4095) h = 4096;
    const std::uint32_t length = std::clamp<std::uint32_t>(std::bit_ceil(32u * h), 2048u, 65536u);
    tables.push_back(saw_table(h, length));
  }
  tables_ = std::move(tables);
  refresh_views();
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
  if (edge_on_) update_edge_coefficients();
}

void ToneGenerator::set_tuning(float tuning_hz) {
  if (!std::isfinite(tuning_hz)) return;
  wake();
  tuning_ = static_cast<double>(std::clamp(tuning_hz, 400.0f, 480.0f));
  update_increments();
}

void ToneGenerator::set_detune(const std::array<float, kPitchClasses>& cents) {
  wake();
  for (std::size_t k = 0; k < kPitchClasses; ++k) {
    detune_[k] = std::isfinite(cents[k]) ? std::clamp(cents[k], -50.0f, 50.0f) : 0.0f;
  }
  update_increments();
}

void ToneGenerator::set_duty(float pulse_width, float spread) {
  if (!std::isfinite(pulse_width) || !std::isfinite(spread)) return;
  wake();
  // Tone values still owed for the current phases belong to the old duties.
  render_pulses(kAllOctaves);
  const float d = static_cast<float>(std::max(octave_count_, 2u) - 1u);
  for (std::size_t o = 0; o < kMaxOctaves; ++o) {
    const float duty =
        std::clamp(pulse_width + spread * (static_cast<float>(o) / d - 0.5f), 0.05f, 0.95f);
    duties_[o] = to_u32_clamped(static_cast<double>(duty) * kTwoTo32);
  }
  refresh_views();
}

void ToneGenerator::set_edge(float ratio) {
  if (!std::isfinite(ratio)) return;
  wake();
  if (ratio <= 0.0f) {
    edge_on_ = false;
    edge_ratio_ = 0.0f;
    return;
  }
  if (!edge_on_) {
    // Start the filters on the current tones, so switching on makes no jump.
    edge_states_ = values();
  }
  edge_ratio_ = std::clamp(ratio, 0.001f, 1000.0f);
  edge_on_ = true;
  update_edge_coefficients();
}

void ToneGenerator::update_edge_coefficients() {
  const double ratio = static_cast<double>(edge_ratio_);
  for (unsigned o = 0; o < octave_count_; ++o) {
    for (std::size_t k = 0; k < kPitchClasses; ++k) {
      const double f = kSemitoneRatios[k] * std::exp2(static_cast<double>(o)) * base_ * tuning_ /
                       440.0 * std::exp2(static_cast<double>(detune_[k]) / 1200.0);
      const double c = -std::expm1(-2.0 * std::numbers::pi * ratio * f / sample_rate_);
      const std::size_t t = 1 + 12 * o + k;
      edge_coefs_[t] = static_cast<float>(std::clamp(c, 0.0, 1.0));
      // (1 - c)^n falls below 1e-9 after n = ln(1e-9) / ln(1 - c) samples.
      const double memory = c >= 1.0 ? 1.0 : std::ceil(std::log(1e-9) / std::log1p(-std::max(c, 1e-12)));
      edge_memory_[t] = static_cast<std::uint32_t>(std::clamp(memory, 1.0, 1048576.0));
    }
  }
  choose_resting_octaves();
}

void ToneGenerator::choose_resting_octaves() {
  // From the top down, while the replays of all resting octaves together stay
  // within the budget. An octave whose replay would outgrow it runs on, and so
  // does every octave below it (their filters are slower still).
  first_resting_octave_ = octave_count_;
  if (!rest_allowed_) return;
  std::uint32_t replay = 0;
  for (unsigned o = octave_count_; o-- > 0;) {
    std::uint32_t octave = 0;
    bool fits = true;
    for (std::size_t k = 0; k < kPitchClasses; ++k) {
      octave += edge_memory_[1 + 12 * o + k];
      fits = fits && edge_memory_[1 + 12 * o + k] <= kReplayRing;
    }
    if (!fits || replay + octave > kWakeBudget) break;
    replay += octave;
    first_resting_octave_ = o;
  }
}

void ToneGenerator::set_rest_allowed(bool allowed) {
  wake();
  rest_allowed_ = allowed;
  choose_resting_octaves();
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

void ToneGenerator::tick(float vibrato_offset, bool heard) {
  if (resting_ && heard) wake();
  if (!resting_ && !heard && edge_on_ && first_resting_octave_ < octave_count_) {
    resting_ = true;
    rested_ticks_ = 0;
  }
  advance_phases(vibrato_offset);
  if (!edge_on_) {
    fresh_octaves_ = 0;
    return;
  }
  unsigned running = octave_count_;
  if (resting_) {
    // Nobody listens: the resting octaves only keep this sample's phases, so
    // that the samples they miss can be replayed exactly.
    rested_phases_[ring_pos_] = phases_;
    ring_pos_ = (ring_pos_ + 1) & (kReplayRing - 1);
    if (rested_ticks_ < kReplayRing) ++rested_ticks_;
    running = first_resting_octave_;
  }
  // Tone 0 and the tones above the last octave stay 0 (their states start at
  // 0 and their inputs are 0).
  kernels_->edge(views_.data(), phases_, 0, std::min<unsigned>(running, unsigned(tables_.size())), edge_coefs_.data(),
                 edge_states_.data(), values_.data());
  fresh_octaves_ = kAllOctaves;
}

void ToneGenerator::advance_phases(float vibrato_offset) {
  for (std::size_t k = 0; k < kPitchClasses; ++k) phases_.phase[k] += step_of(increments_[k], vibrato_offset);
}

std::uint32_t ToneGenerator::step_of(std::uint32_t inc, float vibrato_offset) {
  const std::int32_t bend = to_i32_saturating(static_cast<float>(inc) * vibrato_offset);
  return inc + static_cast<std::uint32_t>(bend);
}

void ToneGenerator::wake() {
  if (!resting_) return;
  resting_ = false;
  const std::uint32_t missed = rested_ticks_;
  rested_ticks_ = 0;
  if (missed == 0) return;
  // A count that reached the ring's length stands for a rest of any length
  // beyond every resting filter's memory.
  const bool outlasted = missed >= kReplayRing;
  // Replay each resting filter over the samples it missed, oldest first, from
  // the phases kept for them. What lies beyond a filter's memory has decayed
  // below 1e-9 and is not replayed. The twelve filters of an octave step
  // side by side.
  const std::size_t octaves = std::min<std::size_t>(tables_.size(), kMaxOctaves);
  const std::uint32_t newest = (ring_pos_ + kReplayRing - 1) & (kReplayRing - 1);
  for (std::size_t o = first_resting_octave_; o < octaves; ++o) {
    float* states = edge_states_.data() + 1 + 12 * o;
    const float* coefs = edge_coefs_.data() + 1 + 12 * o;
    std::array<std::uint32_t, 16> replay{};
    std::uint32_t longest = 0;
    for (std::size_t k = 0; k < kPitchClasses; ++k) {
      replay[k] = std::min(missed, edge_memory_[1 + 12 * o + k]);
      longest = std::max(longest, replay[k]);
      if (outlasted) {
        states[k] = 0.0f;
      } else if (missed > replay[k]) {
        states[k] *= static_cast<float>(std::pow(1.0 - double(coefs[k]), double(missed - replay[k])));
      }
    }
    kernels_->replay(views_[o], unsigned(o), rested_phases_.data(), kReplayRing - 1, newest, longest, replay.data(),
                     edge_coefs_.data(), edge_states_.data());
    for (std::size_t k = 0; k < kPitchClasses; ++k) values_[1 + 12 * o + k] = states[k];
  }
}

const ToneValues& ToneGenerator::values() {
  wake();
  render_pulses(kAllOctaves);
  return values_;
}

const ToneValues& ToneGenerator::values(std::size_t first_tone, std::size_t last_tone) {
  wake();
  if (first_tone < 1) first_tone = 1;
  if (first_tone <= last_tone && last_tone < kToneCount) {
    const std::size_t low = (first_tone - 1) / kPitchClasses;
    const std::size_t high = std::min<std::size_t>((last_tone - 1) / kPitchClasses, kMaxOctaves - 1);
    if (low <= high) render_pulses(((2u << high) - 1u) & ~((1u << low) - 1u));
  }
  return values_;
}

void ToneGenerator::render_pulses(std::uint32_t octaves) {
  if (edge_on_) return;  // the Edge filters work every value out as they step
  octaves &= ~fresh_octaves_ & ((1u << std::min<std::size_t>(tables_.size(), kMaxOctaves)) - 1u);
  fresh_octaves_ |= octaves;
  while (octaves != 0) {
    // One run of consecutive octaves at a time.
    const unsigned first = unsigned(std::countr_zero(octaves));
    const unsigned last = first + unsigned(std::countr_one(octaves >> first));
    kernels_->pulses(views_.data(), phases_, first, last, values_.data());
    octaves &= ~(((1u << last) - 1u) & ~((1u << first) - 1u));
  }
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
