#pragma once
// Second-order sections for the EQ and the other effects: the band vocabulary,
// the audio-EQ cookbook design, the magnitude-matched designs that keep the
// EQ's bands true to their analog shapes right up to the Nyquist frequency,
// and the band list the EQ settings switch on.

#include <array>
#include <cmath>
#include <cstdint>
#include <optional>

#include "fernhook/effects/settings.h"

namespace fernhook::effects {

enum class EqBandKind : std::uint32_t {
  LowCut = 0,     // second-order highpass, Q 1/sqrt 2
  LowShelf = 1,   // frequency, gain
  Peak = 2,       // frequency, gain, Q
  HighShelf = 3,  // frequency, gain
  HighCut = 4,    // second-order lowpass, Q 1/sqrt 2
  None = 0xFFFFFFFFu,
};

struct EqBand {
  EqBandKind kind = EqBandKind::None;
  float freq = 0.0f;  // Hz
  float gain = 0.0f;  // dB
  float q = 0.0f;

  bool present() const { return kind != EqBandKind::None; }
  // Equal when the kinds match and the fields that count for that kind
  // compare equal as floats (a NaN field never does).
  bool operator==(const EqBand& o) const;
};

// y = b0 x + b1 x[n-1] + b2 x[n-2] - a1 y[n-1] - a2 y[n-2]  (a0 = 1).
struct BiquadCoefs {
  double b0 = 1.0;
  double b1 = 0.0;
  double b2 = 0.0;
  double a1 = 0.0;
  double a2 = 0.0;
};

struct BiquadCoefsF32 {
  float b0 = 1.0f;
  float b1 = 0.0f;
  float b2 = 0.0f;
  float a1 = 0.0f;
  float a2 = 0.0f;
};

// The running state of a single-precision biquad in transposed direct form II.
struct BiquadStateF32 {
  float s1 = 0.0f;
  float s2 = 0.0f;

  // One sample: states that are not finite restart from 0 first, and both go
  // to 0 together once both are below 1e-24.
  float step(const BiquadCoefsF32& c, float x) {
    if (!std::isfinite(s1) || !std::isfinite(s2)) {
      s1 = 0.0f;
      s2 = 0.0f;
    }
    const float y = c.b0 * x + s1;
    s1 = c.b1 * x - c.a1 * y + s2;
    s2 = c.b2 * x - c.a2 * y;
    if (std::fabs(s1) < 1e-24f && std::fabs(s2) < 1e-24f) {
      s1 = 0.0f;
      s2 = 0.0f;
    }
    return y;
  }
  void clear() {
    s1 = 0.0f;
    s2 = 0.0f;
  }
};

// A biquad in transposed direct form II, run in double precision.
struct Biquad {
  BiquadCoefs c;
  double s1 = 0.0;
  double s2 = 0.0;
};

// The nine EQ settings in their fixed order.
struct EqValues {
  float lcut = 20.0f;
  float lfreq = 120.0f;
  float lgain = 0.0f;
  float mfreq = 1000.0f;
  float mgain = 0.0f;
  float mq = 1.0f;
  float hfreq = 6000.0f;
  float hgain = 0.0f;
  float hcut = 20000.0f;

  bool operator==(const EqValues&) const = default;  // float compare: NaN never equal
};

inline EqValues eq_values(const FxSettings& s) {
  return {s.eq_lcut, s.eq_lfreq, s.eq_lgain, s.eq_mfreq, s.eq_mgain, s.eq_mq, s.eq_hfreq, s.eq_hgain, s.eq_hcut};
}

// The five bands in processing order (low cut, low shelf, peak, high shelf,
// high cut); a band that is switched off has kind None.
std::array<EqBand, 5> eq_bands(const EqValues& v);

// Audio-EQ cookbook design. The frequency is held to 10 Hz .. 0.49 rate; a
// rate too low for that range, an absent band or a design that is not finite
// gives the identity.
BiquadCoefs biquad_design(const EqBand& band, float rate);
BiquadCoefsF32 biquad_design_f32(const EqBand& band, float rate);

// The EQ's design: the cookbook low cut, matched shelves, and peak and high
// cut whose magnitudes match the analog prototypes at DC, at the centre and at
// the Nyquist frequency. Falls back to the cookbook design when matching fails.
BiquadCoefs matched_biquad_design(const EqBand& band, float rate);

// Second-order shelf matched to the analog response at DC, Nyquist and two
// further frequencies; none when the matching equations have no real solution.
std::optional<BiquadCoefs> matched_shelf_design(bool high, float freq, float gain_db, float rate);

// |H|^2 of a biquad at phi1 = sin^2(w / 2), in the numerically robust form
// N / D with phi0 = 1 - phi1 and phi2 = 4 phi0 phi1.
double biquad_power(const BiquadCoefs& c, double phi1);

}  // namespace fernhook::effects
