#pragma once
// The Distortion effect: a low cut, a fourth-order Linkwitz-Riley crossover
// that can keep part of the bass clean, and one of three waveshapers (soft,
// hard, fold) run at twice the sample rate with antiderivative anti-aliasing,
// followed by a tone control, a presence shelf, a DC blocker and a level
// compensation that holds the wet level near the level entering the shaper.
//
// The half-band pair around the shaper passes up to 0.4 x rate within 0.001 dB
// and rejects 0.59 x rate .. rate (the doubled rate's upper band) by at least
// 85 dB. Up- and downsampling together delay the signal by exactly 31 samples;
// the dry signal and the clean bass are delayed to match, so the effect's
// output is always 31 samples late, also at Mix 0.

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>

#include "fernhook/effects/biquad.h"
#include "fernhook/effects/kinds.h"
#include "fernhook/effects/numeric.h"
#include "fernhook/effects/settings.h"
#include "fernhook/effects/svf_filter.h"
#include "fernhook/simd.h"

namespace fernhook::effects {

inline constexpr std::size_t kDistortionLatency = 31;

// The settings as the channel step uses them: limited, with fixed values in
// place of anything not finite, and the shape byte read as a shape.
struct DistortionControls {
  float drive = 1.0f;
  float tone = 0.5f;
  float mix = 0.0f;
  float bias = 0.0f;
  float lcut = 20.0f;
  float presence = 0.0f;  // dB, quantised to 0.05 dB
  float xover = 150.0f;
  float keep = 0.0f;
  DistShape shape = DistShape::Soft;
  // The shape's drive (fold folds faster per unit) and its value at the bias
  // alone, which is taken off so that silence stays silent.
  float shaper_drive = 1.0f;
  float shaper_offset = 0.0f;
};

DistortionControls distortion_controls(const FxSettings& s);

// The shaper's last argument, with the soft shape's antiderivative at it when
// that is known (NaN otherwise), so each soft step evaluates it only once.
struct ShaperMemory {
  float arg = 0.0f;
  float soft_antiderivative = std::numeric_limits<float>::quiet_NaN();
};

// The last 32 samples of a signal for the half-band filter, each stored twice
// (at i and i + 32), so that those 32 always lie side by side in memory and
// the filter reads them with vector loads.
struct HalfBandRing {
  std::array<float, 64> x{};
  unsigned index = 0;  // where the newest sample is, 0..31

  // The index moves on first, then the sample is stored.
  void push(float v) {
    index = (index + 1) & 31;
    x[index] = v;
    x[index + 32] = v;
  }

  // The sample written j steps ago (0 the newest), for j up to 31.
  float back(unsigned j) const { return x[(index - j) & 31]; }

  // The 31 newest samples into to[0..30], oldest first.
  void copy_latest(float* to) const { std::memcpy(to, x.data() + ((index + 2) & 31), 31 * sizeof(float)); }

  // v[0 .. n-1] pushed in turn. Only the 32 newest stay, so only they are
  // written.
  void push_all(const float* v, std::size_t n) {
    const std::size_t first = kept_from(n);
    index = (index + unsigned(first)) & 31;
    for (std::size_t i = first; i < n; ++i) push(v[i]);
  }

  // Of n samples pushed in turn into a ring of 32, the first that stays.
  static std::size_t kept_from(std::size_t n) { return n > 32 ? n - 32 : 0; }
};

// Half-band lowpass, odd taps h_0..h_15 (the centre tap is 0.5); they sum to
// 0.25, so each polyphase branch has a gain of 0.5.
inline constexpr std::array<float, 16> kHalfBandTaps = {
    0.316989154f,    -0.102201447f,   0.0573462546f,  -0.0370070115f,  0.0250899661f,    -0.0172331557f,
    0.0117592989f,   -0.00786780473f, 0.00510646543f, -0.00318124634f, 0.00187925063f,   -0.00103571999f,
    0.000519638066f, -0.000227256271f, 0.0000786498713f, -0.0000150301512f,
};

// The symmetric half-band sum over the ring's newest sample r[n] and the 31
// before it, sum h_k (r[n-15+k] + r[n-16-k]), added up k by k from k = 0.
float half_band(const HalfBandRing& ring);

struct DistortionChannel {
  // Input delays: the low band and the dry signal. The shaper input's is the
  // upsampler's ring.
  std::array<float, 32> low_ring{};
  std::array<float, 32> dry_ring{};
  unsigned delay_index = 0;
  HalfBandRing up;
  // The downsampler's odd phase; the even phase is read at one fixed delay
  // and keeps a plain ring with the same index.
  HalfBandRing down_odd;
  std::array<float, 32> down_even{};

  float presence_db = std::numeric_limits<float>::quiet_NaN();
  float presence_rate = 0.0f;
  BiquadCoefsF32 presence;
  BiquadStateF32 presence_state;

  float dc_in = 0.0f;
  float dc_out = 0.0f;

  SvfFilter crossover_a;
  SvfFilter crossover_b;
  SvfFilter low_cut;

  ShaperMemory memory;           // of the current shape
  ShaperMemory outgoing_memory;  // of the shape being faded out
  DistShape shape = DistShape::Soft;
  DistShape outgoing_shape = DistShape::Soft;
  float crossfade = 1.0f;  // 1: no shape crossfade running
  bool first_sample = true;

  float tone_lp = 0.0f;

  float slow_in = 0.0f;
  float slow_out = 0.0f;
  float fast_in = 0.0f;
  float fast_out = 0.0f;
  float log_gain = 0.0f;

  // Rate constants and the rate they were made for (0: none yet).
  float cached_rate = 0.0f;
  float tone_pole = 0.0f;
  float slow_coef = 0.0f;
  float fast_coef = 0.0f;
  float fall_coef = 0.0f;
  float rise_coef = 0.0f;
  float crossfade_step = 0.0f;
  float dc_pole = 0.0f;
};

class DistortionFx {
 public:
  explicit DistortionFx(float sample_rate);

  // Both channels back to the state of a new effect.
  void reset();

  Stereo process(Stereo in, const FxSettings& s) { return kernels_.step(*this, in, s); }

  // A run of n samples (1 .. kMaxRun) with one settings record: the outputs
  // and the state that n calls of process() give, to the bit, each stage
  // worked over the whole run in turn.
  void process_block(const float* in_left, const float* in_right, float* out_left, float* out_right, std::size_t n,
                     const FxSettings& s);

  // The instruction set the sample and block steps run with (see
  // fernhook/simd.h); every level gives the same results to the bit.
  void set_simd_level(SimdLevel level) { kernels_ = simd_kernels().at(level); }

  // One output sample of one channel.
  static float process_channel(DistortionChannel& ch, const DistortionControls& c, float x, float rate);

  const DistortionChannel& left() const { return left_; }

 private:
  // The entry points per instruction set: one sample, and one channel over
  // a run of samples.
  struct Kernels {
    Stereo (*step)(DistortionFx&, Stereo, const FxSettings&);
    void (*run)(DistortionChannel&, const DistortionControls&, const float*, float*, std::size_t, float);
  };

  // One sample, inlined into an entry point per instruction set.
  Stereo step(Stereo in, const FxSettings& s);
  static Stereo step_sse2(DistortionFx& fx, Stereo in, const FxSettings& s);
  static Stereo step_avx2(DistortionFx& fx, Stereo in, const FxSettings& s);
  // One channel over a run of samples, inlined into an entry point per
  // instruction set.
  static void run_sse2(DistortionChannel& ch, const DistortionControls& c, const float* in, float* out, std::size_t n,
                       float rate);
  static void run_avx2(DistortionChannel& ch, const DistortionControls& c, const float* in, float* out, std::size_t n,
                       float rate);
  static const SimdKernels<Kernels>& simd_kernels();
  // The controls of these settings, with the channels' filters tuned to them.
  const DistortionControls& controls(const FxSettings& s);

  DistortionChannel left_;
  DistortionChannel right_;
  // The controls of the nine settings last seen.
  KeptValue<DistortionControls, 9> controls_;
  // The channels' filters are tuned to the controls in force (cleared by a
  // reset and by new controls), so a sample steps them without comparing.
  bool tuned_ = false;
  // Both channels have been fed the same bits since the last reset: right_
  // is not stepped, and takes left_'s state when the inputs first differ.
  bool linked_ = true;
  float sample_rate_;
  Kernels kernels_ = simd_kernels().chosen();
};

// The shaper's mean value over the step from x1 to x (first-order
// antiderivative anti-aliasing); equal arguments give the shaper itself.
float adaa_shape(DistShape shape, float x, float x1);

}  // namespace fernhook::effects
