#pragma once
// The Rotary effect: a rotating-speaker cabinet picked up by two microphones.
//
// The mono sum of the input is split into three bands that sum to an allpass
// of the input: the treble (above 800 Hz) feeds a rotating horn, the middle
// (200 to 800 Hz) a rotating drum, and the bass stays put. Each rotor is a
// point source on a circle around the rotor axis. Its distance to each
// microphone sets a propagation delay (hence the Doppler shift) and a 1/r
// level; the angle between the way it faces and the microphone sets a
// directivity gain and a one-pole low-pass corner. The horn also has a mirror
// source, its reflection in the cabinet's back wall.
//
// Cabinet geometry: metres in a plane with the rotor axis at the origin and
// the x axis pointing toward the listener. A rotor at phase 0 faces the
// listener; positive rates turn counter-clockwise (toward +y). The horn turns
// counter-clockwise, the drum clockwise.
//
// The rotors turn only while the effect is processed and keep their phase and
// speed through a reset, so the cabinet resumes where it stood.

#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>

#include "fernhook/effects/biquad.h"
#include "fernhook/effects/delay_line.h"
#include "fernhook/effects/kinds.h"
#include "fernhook/effects/numeric.h"
#include "fernhook/effects/settings.h"
#include "fernhook/effects/svf_filter.h"
#include "fernhook/simd.h"

namespace fernhook::effects {

// One rotor's motion. The rate follows its target through a one-pole ramp
// whose coefficient covers 95 % of the way in the ramp's time.
struct Rotor {
  double phase = 0.0;  // turns, 0 <= phase < 1, 0 facing the listener
  double rate = 0.0;   // Hz, signed (positive: counter-clockwise)
  double accel_coef = 0.0;
  double decel_coef = 0.0;
  double brake_coef = 0.0;

  // One sample: the rate moves toward the target by the coefficient (and
  // stops exactly once it is within 0.01 Hz of a target of 0), then the phase
  // advances by rate / rate-of-samples and wraps into 0..1.
  void advance(double target, double coef, double sample_rate);

  // advance with the ramp that applies: the brake's under the brake, else
  // the acceleration's while the target is faster than the rate and the
  // deceleration's otherwise.
  void turn(double target, bool brake, double sample_rate);
};

// Coefficient of a speed ramp that covers 95 % of its way in `seconds`:
// 1 - 0.05^(1 / (seconds x rate)).
double rotor_ramp_coef(float seconds, float sample_rate);

// Directivity of a rotor by angle index k = 0..64, from facing the
// microphone (k = 0) to facing away (k = 64): a gain from 0 dB down to -8 dB
// and a one-pole coefficient whose corner falls from 16 kHz to about 3 kHz.
struct Directivity {
  static constexpr std::size_t kSize = 65;
  std::array<float, kSize> gain{};
  std::array<float, kSize> coef{};
  // The same entries paired, gain then coefficient for each k, so that the
  // two entries a look-up blends lie in a row of four from 2 k on.
  std::array<float, 2 * kSize> pairs{};

  explicit Directivity(float sample_rate);
};

// A microphone position in the cabinet plane, metres.
struct MicPosition {
  float x = 0.0f;
  float y = 0.0f;
};
using MicPair = std::array<MicPosition, 2>;  // left, right

// Per microphone (left, right): the one-pole state of the direct path, then
// that of the reflected path (which stays 0 for a rotor without a mirror).
using MicStates = std::array<std::array<float, 2>, 2>;

// What makes one rotor's sound: its circle, its mirror source and its read.
struct RotorSource {
  float radius = 0.0f;      // m
  float reflection = 0.0f;  // level of the mirror source, 0 for none
  bool cubic_read = false;  // four-point read (horn) or two-point (drum)
};
// The cabinet's back wall, which mirrors the horn: this far behind the rotor axis (m).
inline constexpr float kRotaryBackWall = 0.26f;

inline constexpr RotorSource kHornSource{0.15f, 0.5f, true};
inline constexpr RotorSource kDrumSource{0.05f, 0.0f, false};

// The signal `delay` samples before the most recently written sample of a
// line, interpolated linearly between neighbours; the delay is held to
// 0 .. length - 1 (NaN reads as 0).
float read_linear(const DelayLine& line, float delay);

// read_linear in two halves, for a delay that holds from sample to sample:
// where the read lies, then the read of the line there.
struct LinearTap {
  std::size_t whole = 0;  // the held delay's whole samples
  float frac = 0.0f;      // and its fraction
};
LinearTap linear_tap(const DelayLine& line, float delay);
// The blend of a linear read's two neighbours at its fraction, for one read
// or several side by side.
template <typename T, typename F>
inline T linear_blend(T a, T b, F frac) {
  return a + (b - a) * frac;
}
inline float read_linear_tap(const DelayLine& line, const LinearTap& tap) {
  // x[n] sits n places before the sample just written, which is read(1).
  return linear_blend(line.read(tap.whole + 1), line.read(tap.whole + 2), tap.frac);
}

class RotaryFx {
 public:
  // Speed of sound, m/s.
  static constexpr float kSoundSpeed = 343.0f;

  explicit RotaryFx(float sample_rate);

  // Silent lines and filter and microphone memories; the rotors keep their
  // phase and rate, the filters their cached coefficients.
  void reset();

  Stereo process(Stereo in, const FxSettings& s) { return kernels_.step(*this, in, s); }

  // n samples (up to kMaxRun) with one settings record: the bits and the
  // state that n calls of process() give.
  void process_block(const float* in_left, const float* in_right, float* out_left, float* out_right, std::size_t n,
                     const FxSettings& s) {
    kernels_.block(*this, in_left, in_right, out_left, out_right, n, s);
  }

  // The instruction set the sample and block steps run with (see
  // fernhook/simd.h); every level gives the same results to the bit.
  void set_simd_level(SimdLevel level) { kernels_ = simd_kernels().at(level); }

  // What the two microphones receive from one rotor whose line was written
  // this sample: the rotor's phase places the source (and its mirror), the
  // states are the rotor's per-microphone one-pole memories.
  static Stereo process_rotor(const DelayLine& line, const Rotor& rotor, const RotorSource& source,
                              const Directivity& directivity, MicStates& states, const MicPair& mics,
                              float sample_rate, float distance);

  // The two microphones for a Distance (m) and a Spread (degrees), clamped to
  // 0.4 .. 2 m and 0 .. 180 degrees (NaN: 0.4 m, 0 degrees). The left one sits
  // at +y.
  static MicPair mic_positions(float distance, float spread);

  // Horn then drum phase, in turns; the chain publishes them once per block.
  std::array<double, 2> rotor_phases() const { return {horn_.phase, drum_.phase}; }

  const Rotor& horn() const { return horn_; }
  const Rotor& drum() const { return drum_; }
  const Directivity& directivity() const { return directivity_; }
  const MicStates& horn_mic_states() const { return horn_mic_states_; }
  const MicStates& drum_mic_states() const { return drum_mic_states_; }
  std::size_t line_length() const { return horn_line_.size(); }
  float sample_rate() const { return sample_rate_; }

 private:
  // The band split and horn voicing of one mono sample: the horn signal, the
  // inverted middle band and the bass.
  struct Bands {
    float horn = 0.0f;
    float mid = 0.0f;
    float bass = 0.0f;
  };
  Bands split(float x);
  // The bands of one sample into the lines, as normal numbers or 0.
  void write(const Bands& b);
  void spin(const FxSettings& s);
  // One sample, and a run, each inlined into an entry point per instruction set.
  Stereo step(Stereo in, const FxSettings& s);
  void block(const float* in_left, const float* in_right, float* out_left, float* out_right, std::size_t n,
             const FxSettings& s);
  static Stereo step_sse2(RotaryFx& fx, Stereo in, const FxSettings& s);
  static Stereo step_avx2(RotaryFx& fx, Stereo in, const FxSettings& s);
  static void block_sse2(RotaryFx& fx, const float* in_left, const float* in_right, float* out_left,
                         float* out_right, std::size_t n, const FxSettings& s);
  static void block_avx2(RotaryFx& fx, const float* in_left, const float* in_right, float* out_left,
                         float* out_right, std::size_t n, const FxSettings& s);

  static const SimdKernels<EffectKernels<RotaryFx>>& simd_kernels();
  EffectKernels<RotaryFx> kernels_ = simd_kernels().chosen();

  float sample_rate_;
  float samples_per_metre_;

  DelayLine horn_line_;
  DelayLine drum_line_;
  DelayLine bass_line_;
  Directivity directivity_;
  Rotor horn_;
  Rotor drum_;
  MicStates horn_mic_states_{};
  MicStates drum_mic_states_{};

  // State-variable sections tuned once with the effect's rate. At damping 2
  // (no resonance) lp and -hp of a step are the two halves of a second-order
  // Linkwitz-Riley crossover, and lp - hp is a first-order allpass at the
  // corner.
  SvfFilter crossover_high_;  // 800 Hz
  SvfFilter crossover_low_;   // 200 Hz, on the low band
  SvfFilter phase_align_;     // 200 Hz allpass on the inverted high band
  SvfFilter horn_lowpass_;    // 5500 Hz Butterworth low-pass
  BiquadCoefsF32 horn_peak_;
  BiquadStateF32 horn_peak_state_;

  // What Distance, Spread, Balance and Mix give, kept with them: the
  // distance, the microphones, the bass's read, the balance gains and the mix.
  struct Controls {
    float distance = 0.4f;
    MicPair mics{};
    LinearTap bass{};
    float horn_gain = 1.0f;
    float drum_gain = 1.0f;
    float mix = 0.0f;
  };
  KeptValue<Controls, 4> controls_;
  // The kept controls, made afresh when the settings have changed.
  const Controls& controls(const FxSettings& s);
};

}  // namespace fernhook::effects
