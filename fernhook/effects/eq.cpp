#include "fernhook/effects/eq.h"

#include <cmath>
#include <cstring>

#include "fernhook/effects/numeric.h"

namespace fernhook::effects {

namespace {

// A sample that is not finite counts as silence; others stay within +-100.
double clean_input(float v) {
  if (!std::isfinite(v)) return 0.0;
  return v < -100.0f ? -100.0 : (v > 100.0f ? 100.0 : double(v));
}

double run_biquad(Biquad& f, double x) {
  const BiquadCoefs& c = f.c;
  const double y = c.b0 * x + f.s1;
  const double s1 = c.b1 * x - c.a1 * y + f.s2;
  const double s2 = c.b2 * x - c.a2 * y;
  if (!std::isfinite(y) || !std::isfinite(s1) || !std::isfinite(s2)) {
    f.s1 = 0.0;
    f.s2 = 0.0;
    return x;
  }
  f.s1 = s1;
  f.s2 = s2;
  flush_pair(f.s1, f.s2, 1e-30);
  return y;
}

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

Stereo EqFx::process(Stereo in, const FxSettings& s) {
  if (linked_ && !same_bits(in.left, in.right)) {
    // The channels part: each right-hand biquad takes up from where both stand.
    for (EqSlot& slot : slots_) {
      slot.right.s1 = slot.left.s1;
      slot.right.s2 = slot.left.s2;
    }
    linked_ = false;
  }
  const double dry_l = clean_input(in.left);
  const double dry_r = clean_input(in.right);
  const double mix = std::isfinite(s.eq_mix) ? double(clamp_or(s.eq_mix, 0.0f, 1.0f, 0.0f)) : 0.0;

  // Values the same to the bit as the cached ones need no band update. (The
  // update is a no-op for values that compare equal, so signed zeros and
  // repeated NaNs, which the bits and the float compare see differently, come
  // out the same either way.)
  const EqValues v = eq_values(s);
  if (!cache_valid_ || std::memcmp(&v, &cached_, sizeof v) != 0) update_bands(v);

  double l = dry_l;
  double r = dry_r;
  for (EqSlot& slot : slots_) {
    if (!slot.band.present()) continue;
    if (slot.fading_out) {
      slot.weight = slot.weight - fade_step_ > 0.0 ? slot.weight - fade_step_ : 0.0;
      if (slot.weight == 0.0) {
        slot = EqSlot{};
        continue;
      }
    } else {
      slot.weight = slot.weight + fade_step_ < 1.0 ? slot.weight + fade_step_ : 1.0;
    }
    l += slot.weight * (run_biquad(slot.left, l) - l);
    if (!linked_) r += slot.weight * (run_biquad(slot.right, r) - r);
  }
  const float out_left = float(dry_l + mix * (l - dry_l));
  if (linked_) return {out_left, out_left};
  return {out_left, float(dry_r + mix * (r - dry_r))};
}

}  // namespace fernhook::effects
