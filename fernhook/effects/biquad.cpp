/*
 * Turns EQ settings into normalised biquad coefficients, with a0 taken as 1. eq_bands fills five
 * fixed slots, leaving out bands that are not finite or not audible. biquad_design applies the
 * textbook shelf, peak and cut formulas. matched_biquad_design first tries matched-magnitude
 * designs for the shelves, the peak and the high cut, and falls back to biquad_design when a
 * design has no real solution or gives non-finite values. biquad_power evaluates the squared
 * magnitude of a set of coefficients at a frequency given as sin²(w/2).
 */
#include "fernhook/effects/biquad.h"

#include <cmath>

#include "fernhook/effects/numeric.h"

namespace fernhook::effects {

namespace {

constexpr double kSqrt2 = 1.4142135623730951;

bool finite(const BiquadCoefs& c) {
  return std::isfinite(c.b0) && std::isfinite(c.b1) && std::isfinite(c.b2) && std::isfinite(c.a1) &&
         std::isfinite(c.a2);
}

// The design frequency as an angle, or none when 10 Hz .. 0.49 rate is empty.
std::optional<double> design_angle(float freq, float rate) {
  const double r = rate;
  const double hi = 0.49 * r;
  // NaN rates and rates whose 0.49 × rate falls below 10 Hz have no usable range; at rate 20 the
  // top is 9.8, so no angle is returned.
  if (!(hi >= 10.0)) return std::nullopt;
  double f = freq;
  // Clamped to 10 Hz .. 0.49 rate: 30000 Hz at 48 kHz becomes 23520 Hz, w0 ≈ 3.079.
  f = f > 10.0 ? f : 10.0;  // NaN -> 10
  if (f > hi) f = hi;
  return 2.0 * kPiD * f / r;
}

BiquadCoefs normalised(double b0, double b1, double b2, double a0, double a1, double a2) {
  // Dividing everything by a0 lets a0 stay implicit as 1.
  return {b0 / a0, b1 / a0, b2 / a0, a1 / a0, a2 / a0};
}

double min_q(float q) { return q > 0.1f ? double(q) : 0.1; }  // NaN -> 0.1

BiquadCoefs cookbook(const EqBand& band, double w0) {
  const double s = std::sin(w0);
  const double c = std::cos(w0);
  switch (band.kind) {
    case EqBandKind::LowCut:
    case EqBandKind::HighCut: {
      // alpha = sin w0 / (2Q) with Q fixed at 1/√2.
      const double alpha = s / kSqrt2;
      const double a0 = 1.0 + alpha;
      if (band.kind == EqBandKind::LowCut) {
        return normalised((1.0 + c) / 2.0, -(1.0 + c), (1.0 + c) / 2.0, a0, -2.0 * c, 1.0 - alpha);
      }
      return normalised((1.0 - c) / 2.0, 1.0 - c, (1.0 - c) / 2.0, a0, -2.0 * c, 1.0 - alpha);
    }
    case EqBandKind::LowShelf:
    case EqBandKind::HighShelf: {
      // A = 10^(gain/40), so +6 dB gives A ≈ 1.413; the shelves use the same fixed alpha as the
      // cuts.
      const double A = std::pow(10.0, double(band.gain) / 40.0);
      const double alpha = s / kSqrt2;
      const double beta = 2.0 * std::sqrt(A) * alpha;
      if (band.kind == EqBandKind::LowShelf) {
        return normalised(A * ((A + 1) - (A - 1) * c + beta), 2.0 * A * ((A - 1) - (A + 1) * c),
                          A * ((A + 1) - (A - 1) * c - beta), (A + 1) + (A - 1) * c + beta,
                          -2.0 * ((A - 1) + (A + 1) * c), (A + 1) + (A - 1) * c - beta);
      }
      return normalised(A * ((A + 1) + (A - 1) * c + beta), -2.0 * A * ((A - 1) + (A + 1) * c),
                        A * ((A + 1) + (A - 1) * c - beta), (A + 1) - (A - 1) * c + beta,
                        2.0 * ((A - 1) - (A + 1) * c), (A + 1) - (A - 1) * c - beta);
    }
    case EqBandKind::Peak: {
      const double A = std::pow(10.0, double(band.gain) / 40.0);
      const double alpha = s / (2.0 * min_q(band.q));
      return normalised(1.0 + alpha * A, -2.0 * c, 1.0 - alpha * A, 1.0 + alpha / A, -2.0 * c, 1.0 - alpha / A);
    }
    case EqBandKind::None: break;
  }
  // None and any unhandled kind give value-initialised coefficients.
  return {};
}

// Poles of a damped resonance at w0: the impulse-invariant mapping of the
// analog pole pair, exact in decay and frequency.
void matched_poles(double zeta, double root, double w0, double& a1, double& a2) {
  // The pole radius is decay; an underdamped pair uses cos of the damped frequency, an overdamped
  // one cosh, and a2 is decay² in both cases.
  const double decay = std::exp(-zeta * w0);
  a1 = zeta <= 1.0 ? -2.0 * decay * std::cos(root * w0) : -2.0 * decay * std::cosh(root * w0);
  a2 = std::exp(-2.0 * zeta * w0);
}

std::optional<BiquadCoefs> matched_peak_or_cut(const EqBand& band, double w0) {
  double a1 = 0.0;
  double a2 = 0.0;
  double G = 1.0;
  if (band.kind == EqBandKind::Peak) {
    G = std::pow(10.0, double(band.gain) / 20.0);
    // Damping falls as gain rises: +12 dB gives G ≈ 3.98, so with Q = 1 zeta ≈ 1/(1.995 × 2) ≈
    // 0.251.
    const double zeta = 1.0 / (std::sqrt(G) * 2.0 * min_q(band.q));
    matched_poles(zeta, std::sqrt(std::fabs(1.0 - zeta * zeta)), w0, a1, a2);
  } else {
    // Only the high cut reaches this branch: its pole pair is fixed by w0 alone.
    a1 = -2.0 * std::exp(-0.7071067811865475 * w0) * std::cos(0.7071067811865476 * w0);
    a2 = std::exp(-1.414213562373095 * w0);
  }
  const double sh = std::sin(w0 / 2.0);
  // phi1 = sin²(w0/2), phi0 = cos²(w0/2) and phi2 = 4·phi0·phi1, the same forms biquad_power
  // takes; A0, A1 and A2 are the pole side's terms in them.
  const double phi1 = sh * sh;
  const double phi0 = 1.0 - phi1;
  const double phi2 = 4.0 * phi0 * phi1;
  const double A0 = (1.0 + a1 + a2) * (1.0 + a1 + a2);
  const double A1 = (1.0 - a1 + a2) * (1.0 - a1 + a2);
  const double A2 = -4.0 * a2;

  if (band.kind == EqBandKind::HighCut) {
    // Target |H|^2 = 1/2 at w0 with unity at DC and a zero at Nyquist.
    const double B1 = ((A0 * phi0 + A1 * phi1 + A2 * phi2) * 0.5 - A0 * phi0) / phi1;
    // A negative or NaN B1 has no real root, so nothing is returned and the caller falls back to
    // biquad_design.
    if (!(B1 >= 0.0)) return std::nullopt;
    const double b0 = (std::sqrt(B1) + (1.0 + a1 + a2)) / 2.0;
    // b0 + b1 = 1 + a1 + a2 with b2 = 0, so the gain at DC is exactly 1.
    return BiquadCoefs{b0, (1.0 + a1 + a2) - b0, 0.0, a1, a2};
  }
  const double G2 = G * G;
  const double R1 = (A0 * phi0 + A1 * phi1 + A2 * phi2) * G2;
  const double R2 = (4.0 * (phi0 - phi1) * A2 + A1 - A0) * G2;
  const double B2 = (R1 - phi1 * R2 - A0) / (4.0 * phi1 * phi1);
  const double B1 = 4.0 * (phi1 - phi0) * B2 + R2 + A0;
  // Each square root below is checked first; a failure returns nothing, which leads to the
  // fallback.
  if (!(B1 >= 0.0)) return std::nullopt;
  const double W = (std::sqrt(A0) + std::sqrt(B1)) / 2.0;
  if (!(W * W + B2 >= 0.0)) return std::nullopt;
  const double b0 = (W + std::sqrt(W * W + B2)) / 2.0;
  return BiquadCoefs{b0, (std::sqrt(A0) - std::sqrt(B1)) / 2.0, -B2 / (4.0 * b0), a1, a2};
}

}  // namespace

// Compares only the fields each kind uses: two cuts at one frequency are equal whatever their gain
// and q, and two None bands are always equal.
bool EqBand::operator==(const EqBand& o) const {
  if (kind != o.kind) return false;
  switch (kind) {
    case EqBandKind::LowCut:
    case EqBandKind::HighCut: return freq == o.freq;
    case EqBandKind::LowShelf:
    case EqBandKind::HighShelf: return freq == o.freq && gain == o.gain;
    case EqBandKind::Peak: return freq == o.freq && gain == o.gain && q == o.q;
    case EqBandKind::None: break;
  }
  return true;
}

std::array<EqBand, 5> eq_bands(const EqValues& v) {
  // Clamps gain to ±30 dB; NaN passes through here, but audible rejects it first.
  const auto gain = [](float g) { return g < -30.0f ? -30.0f : (g > 30.0f ? 30.0f : g); };
  const auto audible = [](float g) { return std::isfinite(g) && std::fabs(g) > 0.01f; };
  // Fixed slots: 0 low cut, 1 low shelf, 2 peak, 3 high shelf, 4 high cut; a slot that is not
  // filled stays value-initialised.
  std::array<EqBand, 5> bands{};
  // A low cut only above 20 Hz and a high cut only below 20 kHz, so the settings at the ends of
  // the range switch those bands off.
  if (std::isfinite(v.lcut) && v.lcut > 20.0f) bands[0] = {EqBandKind::LowCut, v.lcut, 0.0f, 0.0f};
  if (std::isfinite(v.lfreq) && audible(v.lgain)) bands[1] = {EqBandKind::LowShelf, v.lfreq, gain(v.lgain), 0.0f};
  if (std::isfinite(v.mfreq) && std::isfinite(v.mq) && audible(v.mgain)) {
    // Q is held to 0.1 .. 20.
    const float q = v.mq < 0.1f ? 0.1f : (v.mq > 20.0f ? 20.0f : v.mq);
    bands[2] = {EqBandKind::Peak, v.mfreq, gain(v.mgain), q};
  }
  if (std::isfinite(v.hfreq) && audible(v.hgain)) bands[3] = {EqBandKind::HighShelf, v.hfreq, gain(v.hgain), 0.0f};
  if (std::isfinite(v.hcut) && v.hcut < 20000.0f) bands[4] = {EqBandKind::HighCut, v.hcut, 0.0f, 0.0f};
  return bands;
}

BiquadCoefs biquad_design(const EqBand& band, float rate) {
  const auto w0 = design_angle(band.freq, rate);
  // Value-initialised coefficients when the rate leaves no range or the band is not present.
  if (!w0 || !band.present()) return {};
  const BiquadCoefs c = cookbook(band, *w0);
  return finite(c) ? c : BiquadCoefs{};
}

BiquadCoefsF32 biquad_design_f32(const EqBand& band, float rate) {
  const BiquadCoefs c = biquad_design(band, rate);
  return {float(c.b0), float(c.b1), float(c.b2), float(c.a1), float(c.a2)};
}

BiquadCoefs matched_biquad_design(const EqBand& band, float rate) {
  const auto w0 = design_angle(band.freq, rate);
  if (!w0 || !band.present()) return {};
  std::optional<BiquadCoefs> m;
  switch (band.kind) {
    case EqBandKind::LowShelf:
    case EqBandKind::HighShelf:
      // The shelves take their own design from the raw frequency and gain, not from w0.
      m = matched_shelf_design(band.kind == EqBandKind::HighShelf, band.freq, band.gain, rate);
      break;
    case EqBandKind::Peak:
    case EqBandKind::HighCut: m = matched_peak_or_cut(band, *w0); break;
    // A low cut always uses the textbook design.
    case EqBandKind::LowCut:
    case EqBandKind::None: break;
  }
  if (m && finite(*m)) return *m;
  return biquad_design(band, rate);
}

std::optional<BiquadCoefs> matched_shelf_design(bool high, float freq, float gain_db, float rate) {
  const double G = std::pow(10.0, double(gain_db) / 20.0);
  // Near 0 dB (G within 1e-6 of 1) a shelf gives value-initialised coefficients.
  if (std::fabs(1.0 - G) < 1e-6) return BiquadCoefs{};
  // The prototype is always built as a high shelf of gain gp (1/G for a low shelf), and L scales
  // the result back to G.
  const double gp = high ? G : 1.0 / G;
  const double h = 1.0 / gp;
  const double r = rate;
  if (!(0.49 * r >= 10.0)) return std::nullopt;
  double f = freq;
  f = f > 10.0 ? f : 10.0;
  if (f > 0.49 * r) f = 0.49 * r;
  // nu is the frequency as a fraction of Nyquist: 1000 Hz at 48 kHz gives 1000 / 24000 ≈ 0.0417.
  const double nu = f / (r / 2.0);

  // Analog prototype |H|^2 at a fraction m of the Nyquist frequency.
  const double nu4 = nu * nu * nu * nu;
  const auto P = [&](double m) {
    const double m4 = m * m * m * m;
    // P is 1 at m = 0 and tends to gp/h = gp² as m grows.
    return (gp * m4 + nu4) / (h * m4 + nu4);
  };
  // Together with Nyquist (m = 1), these give the three frequencies at which the design's power is
  // set to P.
  const double m0 = nu / std::sqrt(1.543 * nu * nu + 0.16);
  const double m1 = nu / std::sqrt(3.806 * nu * nu + 0.947);
  const double P0 = P(1.0);
  const double P1 = P(m0);
  const double P2 = P(m1);
  const double sn0 = std::sin(kPiD * m0 / 2.0);
  const double sn1 = std::sin(kPiD * m1 / 2.0);
  const double s0 = sn0 * sn0;
  const double s1 = sn1 * sn1;
  const double c0 = 1.0 - s0;
  const double c1 = 1.0 - s1;
  const double W0 = (P0 - P1) * s0 * s0;
  const double W1 = (P0 - P2) * s1 * s1;
  const double C = (W1 * c0 * (P1 - 1.0) - W0 * c1 * (P2 - 1.0)) / (W0 * s1 * c1 * (P2 - 1.0) - W1 * s0 * c0 * (P1 - 1.0));
  const double D = c0 * (P1 - 1.0) * (1.0 + s0 * C) / W0;
  // Any negative or NaN value under a root returns nothing, and the caller then uses
  // biquad_design.
  if (!(D >= 0.0) || !(P0 * D >= 0.0)) return std::nullopt;
  const double U0 = (C - P0 * D) / 4.0;
  const double U1 = (C - D) / 4.0;
  const double E0 = (1.0 + std::sqrt(P0 * D)) / 2.0;
  const double E1 = (1.0 + std::sqrt(D)) / 2.0;
  const double F0 = E0 * E0 + U0;
  const double F1 = E1 * E1 + U1;
  if (!(F0 >= 0.0) || !(F1 >= 0.0)) return std::nullopt;
  const double H0 = (E0 + std::sqrt(F0)) / 2.0;
  const double H1 = (E1 + std::sqrt(F1)) / 2.0;
  const double L = high ? 1.0 / H1 : G / H1;
  // The denominator comes from E1, U1 and H1, and the numerator from E0, U0 and H0 scaled by L.
  return BiquadCoefs{H0 * L, (1.0 - E0) * L, -U0 * L / (4.0 * H0), (1.0 - E1) / H1, -U1 / (4.0 * H1 * H1)};
}

// At phi1 = 0 (DC) the result is ((b0 + b1 + b2) / (1 + a1 + a2))², and at phi1 = 1 (Nyquist) it
// is ((b0 - b1 + b2) / (1 - a1 + a2))².
double biquad_power(const BiquadCoefs& c, double phi1) {
  const double phi0 = 1.0 - phi1;
  const double phi2 = 4.0 * phi0 * phi1;
  const double bs = c.b0 + c.b1 + c.b2;
  const double bd = c.b0 - c.b1 + c.b2;
  const double as = 1.0 + c.a1 + c.a2;
  const double ad = 1.0 - c.a1 + c.a2;
  const double N = bs * bs * phi0 + bd * bd * phi1 - 4.0 * c.b0 * c.b2 * phi2;
  const double D = as * as * phi0 + ad * ad * phi1 - 4.0 * c.a2 * phi2;
  return N / D;
}

}  // namespace fernhook::effects
