#pragma once
// Pure response functions of the effects, shared by the audio path and the
// editor's effect displays: each evaluates the same mathematics the effect
// runs, so a drawn curve is the sound's own. All are free of state and safe to
// call from any thread.

#include <array>
#include <cstddef>
#include <cstdint>

#include "fernhook/effects/biquad.h"
#include "fernhook/effects/kinds.h"

namespace fernhook::effects {

// Magnitude of the Filter effect's resonant state-variable filter in `mode`
// at `freq`: the filter is the bilinear image of the analog two-pole section
// at its prewarped cutoff, so with W = tan(pi freq / rate) / tan(pi fc / rate)
// and k its damping, |lp| = 1 / |1 - W^2 + j k W|, hp = W^2 |lp|, bp = W |lp|
// (the unscaled band tap: Q at the cutoff) and notch = |1 - W^2| |lp|. Cutoff
// and resonance are held as the filter holds them (svf_held_cutoff,
// svf_damping); at the Nyquist frequency lp and bp are 0, hp and notch 1.
float filter_response_magnitude(FilterMode mode, float cutoff, float resonance, float freq, float rate);

// EQ magnitude in dB at one frequency: the sum over the switched-on bands of
// their matched designs. Mix and band fades are not part of the curve.
float eq_response_db(const EqValues& v, float freq, float rate);

// The same response with the bands designed once, for a curve of many
// frequencies: db(freq) is eq_response_db(v, freq, rate), to the bit. It
// holds the designs alone, which nothing changes once it is made.
class EqResponse {
 public:
  EqResponse(const EqValues& v, float rate);
  float db(float freq) const;

 private:
  float rate_;
  std::array<BiquadCoefs, 5> designs_{};
  std::size_t count_ = 0;  // the switched-on bands, first in designs_
};

// Magnitude of the one-pole lowpass y += c (x - y) with its corner held to
// 10 Hz .. 0.45 rate (the Chorus tone).
float one_pole_magnitude(float cutoff, float freq, float rate);

// Second-order Butterworth highpass under the bilinear transform, corner at
// least 20 Hz (the Distortion's low cut).
float filter_magnitude(float cutoff, float freq, float rate);

// Squared Butterworth responses of the Distortion's crossover; they sum to 1.
struct CrossoverMagnitude {
  float low = 0.0f;
  float high = 0.0f;
};
CrossoverMagnitude butterworth_magnitude(float crossover, float freq, float rate);

// The Distortion's tone control (a 1 kHz one-pole blended towards flat) times
// its presence shelf at 3 kHz.
float svf_magnitude(float tone, float presence_db, float freq, float rate);

// The Distortion's static transfer curve: drive, bias and shaper without
// filters, oversampling or level compensation.
float shaper_curve(DistShape shape, float drive, float bias, float x);

// The Flanger's settings that shape its comb.
struct FlangerComb {
  float feedback = 0.0f;     // -0.95 .. 0.95
  float mix = 0.0f;          // 0 .. 1
  float damp_hz = 20000.0f;  // corner of the one-pole in the feedback path; none at 20 kHz and above
};

// The Flanger's response in dB at `freq` while its line is read `delay`
// samples back (flanger_tap_delay): the dry share plus mix times the copy that
// comes round the loop, (1 - mix) + mix z / (1 - feedback L z), with
// z = e^(-jw(delay + 1)) (a read before the write hears one sample more) and
// L the damping one-pole. Held at -60 dB and above; a mix of 0 is 0 dB.
float flanger_comb_db(const FlangerComb& comb, float freq, float delay, float rate);

// Pan position (-1 left .. 1 right) of chorus voice `index` of `count`.
float voice_pan(std::uint8_t count, unsigned index, float width);

// The Delay's feedback-loop filter pair: the one-pole lowpass coefficient of
// the high cut (1 = off) and that of the low cut (0 = off), whose lowpass
// output is subtracted to make the highpass.
struct CutCoefs {
  float high_c = 1.0f;
  float low_c = 0.0f;
};

// Coefficients c = -expm1(-2 pi fc / rate) for both cuts, each corner held
// to 10 Hz .. 0.45 rate. A low cut at 20 Hz or below and a high cut at
// 20 kHz or above are off; so is a cut that is not a number, and both are
// off at a rate too low to hold a 10 Hz corner.
CutCoefs cut_coefs(float low_cut, float high_cut, float rate);

// Magnitude of one pass through the loop filters at `freq`:
// |H(high_c) (1 - H(low_c))| with H(c) = c / (1 - (1 - c) e^-jw).
float cut_magnitude(CutCoefs coefs, float freq, float rate);

}  // namespace fernhook::effects
