#include "fernhook/effects/eq.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include "fernhook/effects/numeric.h"

namespace fernhook::effects {

namespace {

// A sample that is not finite counts as silence; others stay within +-100.
[[gnu::always_inline]] inline double clean_input(float v) {
  if (!std::isfinite(v)) return 0.0;
  return v < -100.0f ? -100.0 : (v > 100.0f ? 100.0 : double(v));
}

// The bits of |v|. For numbers they order as the magnitudes do, and the
// infinities and NaN lie at and above kInfinityBits. The biquad tests its
// states on these bits in integer registers, which leaves the floating-point
// adders to the recurrences.
[[gnu::always_inline]] inline std::uint64_t magnitude_bits(double v) {
  return std::bit_cast<std::uint64_t>(v) & 0x7fff'ffff'ffff'ffffull;
}
constexpr std::uint64_t kInfinityBits = std::bit_cast<std::uint64_t>(std::numeric_limits<double>::infinity());
constexpr std::uint64_t kFlushBits = std::bit_cast<std::uint64_t>(1e-30);

[[gnu::always_inline]] inline double run_biquad(Biquad& f, double x) {
  const BiquadCoefs& c = f.c;
  const double y = c.b0 * x + f.s1;
  const double s1 = c.b1 * x - c.a1 * y + f.s2;
  const double s2 = c.b2 * x - c.a2 * y;
  // States that are not finite restart from 0, and the sample passes. A y
  // that is not finite needs no test of its own: a1 y is then not finite
  // whatever a1 is, and nothing added to it makes s1 finite again.
  const std::uint64_t m1 = magnitude_bits(s1);
  const std::uint64_t m2 = magnitude_bits(s2);
  if (m1 >= kInfinityBits || m2 >= kInfinityBits) {
    f.s1 = 0.0;
    f.s2 = 0.0;
    return x;
  }
  // flush_pair's test at 1e-30, made on the same bits.
  const bool tiny = m1 < kFlushBits && m2 < kFlushBits;
  f.s1 = tiny ? 0.0 : s1;
  f.s2 = tiny ? 0.0 : s2;
  return y;
}

// A band's wet signal added to x at its fade weight.
[[gnu::always_inline]] inline double through_band(Biquad& f, double weight, double x) {
  return x + weight * (run_biquad(f, x) - x);
}

double eq_mix(const FxSettings& s) {
  return std::isfinite(s.eq_mix) ? double(clamp_or(s.eq_mix, 0.0f, 1.0f, 0.0f)) : 0.0;
}

// A band at full weight that is not fading stays at full weight.
bool steady(const EqSlot& slot) { return slot.weight == 1.0 && !slot.fading_out; }

// Two steady bands over n samples of one signal l, the second a sample behind
// the first, so that their two recurrences overlap.
void run_steady_pair(EqSlot& first, EqSlot& second, double* l, std::size_t n) {
  Biquad a = first.left;
  Biquad b = second.left;
  double ahead = through_band(a, 1.0, l[0]);
  for (std::size_t i = 1; i < n; ++i) {
    const double next = through_band(a, 1.0, l[i]);
    l[i - 1] = through_band(b, 1.0, ahead);
    ahead = next;
  }
  l[n - 1] = through_band(b, 1.0, ahead);
  first.left = a;
  second.left = b;
}

[[gnu::always_inline]] inline float mixed(double dry, double wet, double mix) { return float(dry + mix * (wet - dry)); }

}  // namespace

EqFx::EqFx(float sample_rate) : sample_rate_(running_rate(sample_rate)) {
  const double ramp = 0.01 * double(sample_rate_);
  fade_step_ = 1.0 / (ramp > 1.0 ? ramp : 1.0);
}

void EqFx::reset() {
  cache_valid_ = false;
  slots_.fill(EqSlot{});
  linked_ = true;
}

void EqFx::update_bands(const EqValues& v) {
  cache_valid_ = true;
  cached_ = v;
  const std::array<EqBand, 5> bands = eq_bands(v);
  for (std::size_t i = 0; i < bands.size(); ++i) {
    EqSlot& slot = slots_[i];
    if (!bands[i].present()) {
      slot.fading_out = true;  // keeps its band, coefficients and states while it fades
      continue;
    }
    slot.fading_out = false;
    if (!(slot.band == bands[i])) {
      const BiquadCoefs c = matched_biquad_design(bands[i], sample_rate_);
      slot.left.c = c;
      slot.right.c = c;
      slot.band = bands[i];
    }
  }
}

void EqFx::follow(const FxSettings& s) {
  // Values the same to the bit as the cached ones need no band update. (The
  // update is a no-op for values that compare equal, so signed zeros and
  // repeated NaNs, which the bits and the float compare see differently, come
  // out the same either way.)
  const EqValues v = eq_values(s);
  if (!cache_valid_ || std::memcmp(&v, &cached_, sizeof v) != 0) update_bands(v);
}

void EqFx::part() {
  for (EqSlot& slot : slots_) {
    slot.right.s1 = slot.left.s1;
    slot.right.s2 = slot.left.s2;
  }
  linked_ = false;
}

[[gnu::always_inline]] inline bool EqFx::advance_weight(EqSlot& slot) const {
  if (slot.fading_out) {
    slot.weight = slot.weight - fade_step_ > 0.0 ? slot.weight - fade_step_ : 0.0;
    if (slot.weight == 0.0) {
      slot = EqSlot{};
      return false;
    }
  } else {
    slot.weight = slot.weight + fade_step_ < 1.0 ? slot.weight + fade_step_ : 1.0;
  }
  return true;
}

Stereo EqFx::process(Stereo in, const FxSettings& s) {
  if (linked_ && !same_bits(in.left, in.right)) part();
  const double dry_l = clean_input(in.left);
  const double dry_r = clean_input(in.right);
  const double mix = eq_mix(s);
  follow(s);

  double l = dry_l;
  double r = dry_r;
  for (EqSlot& slot : slots_) {
    if (!slot.band.present() || !advance_weight(slot)) continue;
    l = through_band(slot.left, slot.weight, l);
    if (!linked_) r = through_band(slot.right, slot.weight, r);
  }
  const float out_left = mixed(dry_l, l, mix);
  if (linked_) return {out_left, out_left};
  return {out_left, mixed(dry_r, r, mix)};
}

void EqFx::run_bands(double* l, double* r, std::size_t n) {
  // The bands in order, each over the whole run. While the channels are
  // linked, steady bands go two at a time; a steady band waits for the next
  // present band to see whether it is steady too.
  EqSlot* waiting = nullptr;
  for (EqSlot& slot : slots_) {
    if (!slot.band.present()) continue;
    if (r == nullptr && steady(slot)) {
      if (waiting == nullptr) {
        waiting = &slot;
      } else {
        run_steady_pair(*waiting, slot, l, n);
        waiting = nullptr;
      }
      continue;
    }
    if (waiting != nullptr) run_band(*waiting, l, r, n);
    waiting = nullptr;
    run_band(slot, l, r, n);
  }
  if (waiting != nullptr) run_band(*waiting, l, r, n);
}

void EqFx::run_band(EqSlot& slot, double* l, double* r, std::size_t n) const {
  // The biquads work on copies, so that their states stay in registers.
  Biquad left = slot.left;
  Biquad right = slot.right;
  if (steady(slot)) {
    if (r == nullptr) {
      for (std::size_t i = 0; i < n; ++i) l[i] = through_band(left, 1.0, l[i]);
    } else {
      // The two channels' recurrences overlap.
      for (std::size_t i = 0; i < n; ++i) {
        l[i] = through_band(left, 1.0, l[i]);
        r[i] = through_band(right, 1.0, r[i]);
      }
    }
  } else {
    for (std::size_t i = 0; i < n; ++i) {
      if (!advance_weight(slot)) return;
      l[i] = through_band(left, slot.weight, l[i]);
      if (r != nullptr) r[i] = through_band(right, slot.weight, r[i]);
    }
  }
  slot.left = left;
  slot.right = right;
}

void EqFx::process_block(const float* in_left, const float* in_right, float* out_left, float* out_right,
                         std::size_t n, const FxSettings& s) {
  const double mix = eq_mix(s);
  follow(s);
  // While the channels are linked, the samples up to the first pair that
  // differs step the left-hand biquads alone; the rest step both.
  std::size_t linked_end = 0;
  if (linked_) {
    while (linked_end < n && same_bits(in_left[linked_end], in_right[linked_end])) ++linked_end;
  }
  alignas(32) std::array<double, kMaxRun> dry_l;
  alignas(32) std::array<double, kMaxRun> dry_r;
  alignas(32) std::array<double, kMaxRun> l;
  alignas(32) std::array<double, kMaxRun> r;
  for (std::size_t i = 0; i < n; ++i) l[i] = dry_l[i] = clean_input(in_left[i]);
  for (std::size_t i = linked_end; i < n; ++i) r[i] = dry_r[i] = clean_input(in_right[i]);

  if (linked_end > 0) {
    run_bands(l.data(), nullptr, linked_end);
    for (std::size_t i = 0; i < linked_end; ++i) out_left[i] = out_right[i] = mixed(dry_l[i], l[i], mix);
  }
  if (linked_end < n) {
    if (linked_) part();
    const std::size_t m = n - linked_end;
    run_bands(l.data() + linked_end, r.data() + linked_end, m);
    for (std::size_t i = linked_end; i < n; ++i) {
      out_left[i] = mixed(dry_l[i], l[i], mix);
      out_right[i] = mixed(dry_r[i], r[i], mix);
    }
  }
}

}  // namespace fernhook::effects
