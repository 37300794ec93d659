/*
 * Evaluates, at one frequency, the responses of the effects' filters, rebuilding their
 * coefficients with the shared design helpers (clamped_one_pole_coef, matched_biquad_design,
 * biquad_design_f32) and evaluating them on the unit circle, either in closed form or with
 * std::complex. EqResponse designs its present bands once in its constructor, and db() sums their
 * dB powers. eq_response_db does the same through a temporary. No function keeps state between
 * calls.
 */
#include "fernhook/effects/response.h"

#include <cmath>
#include <complex>

#include "fernhook/effects/numeric.h"
#include "fernhook/effects/svf_filter.h"

namespace fernhook::effects {

namespace {

// The power is floored at 1e-24, so a null reads -240 dB instead of log10(0), which is minus
// infinity.
double power_db(const BiquadCoefs& c, double phi1) {
  const double p = biquad_power(c, phi1);
  return 10.0 * std::log10(p > 1e-24 ? p : 1e-24);
}

// r^4 / (1 + r^4) without an infinite over infinite.
float high_share(float r4) { return std::isinf(r4) ? 1.0f : r4 / (1.0f + r4); }

// At freq == corner r is 1, so r^4 is 1, high_share gives 0.5 and filter_magnitude gives
// sqrt(0.5), about 0.707 (-3 dB).
float bilinear_ratio4(float freq, float corner, float rate) {
  const float r = std::tan(kPi * freq / rate) / std::tan(kPi * corner / rate);
  return r * r * r * r;
}

}  // namespace

float filter_response_magnitude(FilterMode mode, float cutoff, float resonance, float freq, float rate) {
  // A rate below 1, or NaN, is raised to 1 before it divides.
  rate = rate >= 1.0f ? rate : 1.0f;
  const double g = std::tan(double(svf_held_cutoff(cutoff, rate)) * kPiD / double(rate));
  const double w = std::tan(kPiD * double(freq) / double(rate)) / g;
  if (!std::isfinite(w)) return (mode == FilterMode::Highpass || mode == FilterMode::Notch) ? 1.0f : 0.0f;
  const double k = svf_damping(resonance);
  const double lp = 1.0 / std::hypot(1.0 - w * w, k * w);
  switch (mode) {
    case FilterMode::Highpass: return float(w * w * lp);
    case FilterMode::Bandpass: return float(w * lp);
    case FilterMode::Notch: return float(std::abs(1.0 - w * w) * lp);
    case FilterMode::Lowpass: break;
  }
  return float(lp);
}

float eq_response_db(const EqValues& v, float freq, float rate) { return EqResponse(v, rate).db(freq); }

EqResponse::EqResponse(const EqValues& v, float rate) : rate_(rate) {
  for (const EqBand& band : eq_bands(v)) {
    // Only present bands are designed, packed at the front of designs_, so db() loops over count_
    // alone.
    if (band.present()) designs_[count_++] = matched_biquad_design(band, rate);
  }
}

float EqResponse::db(float freq) const {
  // phi1 is sin^2(w/2), the variable biquad_power takes; at freq = rate/4 it is sin^2(pi/4) = 0.5.
  const double sh = std::sin(2.0 * kPiD * double(freq) / double(rate_) * 0.5);
  const double phi1 = sh * sh;
  double db = 0.0;
  for (std::size_t i = 0; i < count_; ++i) db += power_db(designs_[i], phi1);
  return float(db);
}

float flanger_comb_db(const FlangerComb& comb, float freq, float delay, float rate) {
  using Complex = std::complex<double>;
  const double w = 2.0 * kPiD * double(freq) / double(rate);
  const Complex z = std::polar(1.0, -w * (double(delay) + 1.0));
  Complex loop = 1.0;
  // A corner of 20 kHz or more leaves loop at 1, an undamped feedback path.
  if (comb.damp_hz < 20000.0f) {
    const double c = clamped_one_pole_coef(comb.damp_hz, rate);
    loop = c / (1.0 - (1.0 - c) * std::polar(1.0, -w));
  }
  const double mix = comb.mix;
  const Complex y = (1.0 - mix) + mix * z / (1.0 - double(comb.feedback) * loop * z);
  const double m = std::abs(y);
  return float(20.0 * std::log10(m > 0.001 ? m : 0.001));
}

float one_pole_magnitude(float cutoff, float freq, float rate) {
  // The negated test also catches a NaN rate. Below about 22.2 Hz no 10 Hz corner fits under 0.45
  // rate, and the filter reads flat.
  if (!(0.45f * rate >= 10.0f)) return 1.0f;
  const float c = clamped_one_pole_coef(cutoff, rate);
  const float p = 1.0f - c;
  const float w = 2.0f * kPi * freq / rate;
  // |c / (1 - p e^-jw)|: at DC this is c / (1 - p) = c / c = 1.
  return c / std::hypot(1.0f - p * std::cos(w), p * std::sin(w));
}

float filter_magnitude(float cutoff, float freq, float rate) {
  const float fc = cutoff > 20.0f ? cutoff : 20.0f;
  return std::sqrt(high_share(bilinear_ratio4(freq, fc, rate)));
}

CrossoverMagnitude butterworth_magnitude(float crossover, float freq, float rate) {
  const float r4 = bilinear_ratio4(freq, crossover, rate);
  // An infinite r^4 (tan overflowing near Nyquist) puts everything in the high band.
  if (std::isinf(r4)) return {0.0f, 1.0f};
  return {1.0f / (1.0f + r4), r4 / (1.0f + r4)};
}

float svf_magnitude(float tone, float presence_db, float freq, float rate) {
  const float d = one_pole_pole(1000.0f, rate);  // the tone one-pole's pole
  const float w = 2.0f * kPi * freq / rate;
  const float s = std::sin(w);
  const float c = std::cos(w);
  const float den = (1.0f - d * c) * (1.0f - d * c) + (d * s) * (d * s);
  float re = (1.0f - d) * (1.0f - d * c) / den;
  float im = -(1.0f - d) * d * s / den;
  const float t = clamp_or(tone, 0.0f, 1.0f, 0.0f);
  // H + t (1 - H): t = 0 keeps the one-pole, t = 1 gives a flat 1.
  re += t * (1.0f - re);
  im -= t * im;

  const BiquadCoefsF32 f = biquad_design_f32({EqBandKind::HighShelf, 3000.0f, presence_db, 0.0f}, rate);
  const BiquadCoefs wide{f.b0, f.b1, f.b2, f.a1, f.a2};
  const double sh = std::sin(double(w) / 2.0);
  // The shelf's dB power is turned back into amplitude with 10^(dB/20).
  const float presence = std::pow(10.0f, float(power_db(wide, sh * sh)) / 20.0f);
  return std::hypot(re, im) * presence;
}

CutCoefs cut_coefs(float low_cut, float high_cut, float rate) {
  CutCoefs c;
  if (!(0.45f * rate >= 10.0f)) return c;
  // Comparisons with NaN are false, so a NaN cut keeps its off default.
  if (low_cut > 20.0f) c.low_c = clamped_one_pole_coef(low_cut, rate);
  if (high_cut < 20000.0f) c.high_c = clamped_one_pole_coef(high_cut, rate);
  return c;
}

float cut_magnitude(CutCoefs coefs, float freq, float rate) {
  const std::complex<double> z1 = std::polar(1.0, -2.0 * kPiD * double(freq) / double(rate));
  // A zero coefficient is a lowpass that passes nothing (and would be 0/0 at DC).
  const auto lowpass = [&z1](float c) {
    return c == 0.0f ? std::complex<double>(0.0) : double(c) / (1.0 - (1.0 - double(c)) * z1);
  };
  // With both cuts off, high_c = 1 makes the lowpass 1 / (1 - 0) = 1 and low_c = 0 makes it 0, so
  // the magnitude is 1.
  return float(std::abs(lowpass(coefs.high_c) * (1.0 - lowpass(coefs.low_c))));
}

}  // namespace fernhook::effects
