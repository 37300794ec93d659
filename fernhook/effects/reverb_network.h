#pragma once
// What the Reverb's three networks (reverb_room.h, reverb_hall.h,
// reverb_plate.h) share: the stillness count that lets a silent network skip
// its samples, the diffusing allpass, the rotating oscillator, the loop gains
// and the loudness that follows them, and the runs. Each network also takes
// runs of samples (process_run, at most kMaxRun): what process() answers
// sample by sample, in pieces of at most run_limit samples, the shortest
// distance at which the network reads a ring it writes, so that every read of
// a piece lies behind its writes. A piece in which the network could come to
// rest goes sample by sample; any other takes its reads first, then its few
// recurrences sample by sample, then its writes.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <utility>

#include "fernhook/effects/delay_line.h"
#include "fernhook/effects/delay_stage.h"
#include "fernhook/effects/kinds.h"
#include "fernhook/effects/numeric.h"
#include "fernhook/effects/run_lanes.h"
#include "fernhook/simd.h"

// g++ warns that eight-float vectors passed by value change the ABI without
// AVX; none is passed by value here (the eight-lane helpers are always
// inlined).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"

namespace fernhook::effects {

// Input allpass of the Hall and input diffuser of the Plate.
struct DiffuserAllpass {
  DelayLine line;
  std::size_t delay;
  float coefficient;

  // One sample; the magnitude of what it stored is added to `stored`.
  float process(float s, float& stored);
};

// A sine oscillator advanced by rotation: two multiply-adds a step instead of
// a sine per sample, renormalised every 4096 steps against amplitude drift.
inline constexpr std::uint32_t kLfoRenormalisePeriod = 4096;

struct RotatingLfo {
  float sin = 0.0f;
  float cos = 1.0f;
  float step_sin = 0.0f;
  float step_cos = 1.0f;
  std::uint32_t count = 0;

  // An oscillator stepping by `step_angle` radians, starting at `phase`.
  static RotatingLfo make(float step_angle, float phase);
  void rotate();
};

inline void RotatingLfo::rotate() {
  const float s = sin * step_cos + cos * step_sin;
  const float c = cos * step_cos - sin * step_sin;
  sin = s;
  cos = c;
  if (++count == kLfoRenormalisePeriod) {
    count = 0;
    const float r = std::sqrt(s * s + c * c);
    sin /= r;
    cos /= r;
  }
}

// A network whose every ring and state holds 0 answers 0 to an input of 0 and
// stays as it is; this counts the samples since anything but 0 was stored, so
// that such samples can be skipped once every ring has been written over.
struct Stillness {
  std::uint32_t still = 0;   // samples in a row that stored nothing but 0
  std::uint32_t needed = 0;  // the longest ring of the network

  bool at_rest(float a, float b) const { return a == 0.0f && b == 0.0f && still >= needed; }
  // After a sample that stored values whose magnitudes sum to `stored`.
  void note(float stored) { note_stored(stored != 0.0f); }
  void note_stored(bool stored) { still = stored ? 0 : (still < needed ? still + 1 : still); }
  // After n samples, sample i having stored something where stored_at(i):
  // the count from the last of them on.
  template <typename F>
  void note_run(std::size_t n, F&& stored_at) {
    std::size_t last = n;  // one past the last sample that stored something
    while (last > 0 && !stored_at(last - 1)) --last;
    if (last > 0) still = 0;
    if (still < needed) still = std::uint32_t(std::min<std::size_t>(still + (n - last), needed));
  }
  void reset() { still = 0; }
  // The ceiling of a network whose rings bank.each_ring() visits: its longest
  // ring; the count starts there, as a network of zeros.
  template <class Bank>
  void take_rings(Bank& bank) {
    bank.each_ring([this](const DelayLine& l) { needed = std::max(needed, std::uint32_t(l.size())); });
    still = needed;
  }
};

// The rate at which the Room's and the Hall's lengths are given.
inline constexpr float kRoomReferenceRate = 44100.0f;

template <std::size_t N, typename Make>
auto make_array(Make&& make) {
  return [&]<std::size_t... I>(std::index_sequence<I...>) {
    return std::array<decltype(make(std::size_t{0})), N>{make(I)...};
  }(std::make_index_sequence<N>{});
}

// A length of the Room or the Hall scaled to `rate`.
std::size_t room_delay(float reference, float rate);

template <std::size_t N>
std::array<DiffuserAllpass, N> diffuser_chain(const std::array<float, N>& lengths, const std::array<float, N>& coefs,
                                         float reference_rate, float rate) {
  return make_array<N>([&](std::size_t i) {
    const std::size_t d = scaled_delay(lengths[i], reference_rate, rate);
    return DiffuserAllpass{DelayLine(reverb_ring_length(d)), d, coefs[i]};
  });
}

// The gains of a loop of `delay` samples that falls by 60 dB in `seconds`,
// with the damping pole `damping`.
LoopGains loop_gains_for(std::size_t delay, float seconds, float damping, float rate);

// Output gain that keeps a network's loudness steady across sizes and damping.
// The mean loop, g (e + (1 - e)(1 - z) / (1 - z e^-jw)), is evaluated at
// octave steps from 31.25 Hz up to 8 kHz (and below 0.45 of the rate); its
// power gain m gives the recirculated energy, 1 / (1 - m) for the parallel
// room loops, m / (1 - m) for the hall's mixed lines.
float normalised_gain(const LoopGains* gains, std::size_t count, float constant, bool tail_only, float rate);

// Runs of samples of L lines side by side and back: row i of `rows` holds
// sample i of every line, runs[j] the samples of line j in turn.
template <std::size_t L>
[[gnu::always_inline]] inline void runs_to_lanes(const std::array<const float*, L>& runs, float (*rows)[L],
                                                 std::size_t n) {
  for (std::size_t g = 0; g < L; g += 4) {
    std::size_t i = 0;
    for (; i + 4 <= n; i += 4) {
      const std::array<Float4, 4> cols = transpose({load<Float4>(runs[g] + i), load<Float4>(runs[g + 1] + i),
                                                    load<Float4>(runs[g + 2] + i), load<Float4>(runs[g + 3] + i)});
      for (std::size_t c = 0; c < 4; ++c) store(&rows[i + c][g], cols[c]);
    }
    for (; i < n; ++i) {
      for (std::size_t j = 0; j < 4; ++j) rows[i][g + j] = runs[g + j][i];
    }
  }
}

template <std::size_t L>
[[gnu::always_inline]] inline void lanes_to_runs(const float (*rows)[L], const std::array<float*, L>& runs,
                                                 std::size_t n) {
  for (std::size_t g = 0; g < L; g += 4) {
    std::size_t i = 0;
    for (; i + 4 <= n; i += 4) {
      const std::array<Float4, 4> cols = transpose({load<Float4>(&rows[i][g]), load<Float4>(&rows[i + 1][g]),
                                                    load<Float4>(&rows[i + 2][g]), load<Float4>(&rows[i + 3][g])});
      for (std::size_t c = 0; c < 4; ++c) store(runs[g + c] + i, cols[c]);
    }
    for (; i < n; ++i) {
      for (std::size_t j = 0; j < 4; ++j) runs[g + j][i] = rows[i][g + j];
    }
  }
}

// The allpass of the Hall's inputs and the Plate's diffusers on its input s
// and what its line reads, r: answers what it passes on and sets w, what goes
// into the line.
template <typename T>
[[gnu::always_inline]] inline T diffuse(T s, T r, float coefficient, T& w) {
  const T v = s + coefficient * r;
  w = normal_or_zero(v);
  return r - coefficient * v;
}

inline float DiffuserAllpass::process(float s, float& stored) {
  float w;
  const float out = diffuse(s, line.read(delay), coefficient, w);
  line.write(w);
  stored += std::fabs(w);
  return out;
}

// A piece of samples s, no longer than the delay, through an allpass whose
// line reads at that delay, in place: step(s, r, w) answers what the allpass
// passes on for the input s and the read r and sets w, what goes into the
// line. What it stores is marked.
template <typename Step>
[[gnu::always_inline]] inline void allpass_run(DelayLine& line, std::size_t delay, float* s, std::size_t n,
                                               std::uint32_t* marks, Step step) {
  alignas(32) std::array<float, kMaxRun> scratch;
  alignas(32) std::array<float, kMaxRun> stored;
  const float* r = line.run_reads(delay, n, scratch.data());
  over_run<Float8>(n, [&](auto lane, std::size_t i) __attribute__((always_inline)) {
    using T = decltype(lane);
    T w;
    store(s + i, step(load<T>(s + i), load<T>(r + i), w));
    store(stored.data() + i, w);
    mark_run(marks + i, w);
  });
  line.write_run(stored.data(), n);
}

[[gnu::always_inline]] inline void diffuse_run(DiffuserAllpass& ap, float* s, std::size_t n, std::uint32_t* marks) {
  allpass_run(ap.line, ap.delay, s, n, marks, [&](auto x, auto r, auto& w) __attribute__((always_inline)) {
    return diffuse(x, r, ap.coefficient, w);
  });
}

// process_run of any network: pieces of at most its run_limit samples, each
// through run_piece unless the network could come to rest in it (its
// stillness count, rising by at most 1 a sample, could reach its ceiling).
template <class Bank>
void run_in_pieces(Bank& bank, const float* a, const float* b, float* left, float* right, std::size_t n) {
  for (std::size_t from = 0; from < n;) {
    const std::size_t m = std::min(bank.run_limit, n - from);
    if (bank.stillness.still + m > bank.stillness.needed) {
      for (std::size_t i = from; i < from + m; ++i) {
        const Stereo o = bank.process(a[i], b[i]);
        left[i] = o.left;
        right[i] = o.right;
      }
    } else {
      bank.run_piece(a + from, b + from, left + from, right + from, m);
    }
    from += m;
  }
}

// The shortest of a network's read distances, held to 1 .. kMaxRun.
inline std::size_t run_limit_of(std::size_t shortest) { return std::clamp<std::size_t>(shortest, 1, kMaxRun); }

// A network's sample step and its step over a piece of a run, each built
// once per instruction set (fernhook/simd.h): the eight-lane steps are one
// AVX instruction each where the processor has AVX2, two SSE2 ones
// elsewhere, with the same results to the bit. Bank, the network, derives
// from NetworkSteps<Bank> and defines the bodies step() and piece(), always
// inlined, in its own file; there its constructor hands the base
// kNetworkKernels<Bank>, whose entry points inline them.
template <class Bank>
struct NetworkKernels {
  Stereo (*step)(Bank&, float, float);
  void (*piece)(Bank&, const float*, const float*, float*, float*, std::size_t);
};

template <class Bank>
struct NetworkEntries {
  static Stereo step_sse2(Bank& bank, float a, float b) { return bank.step(a, b); }
  [[gnu::target("avx2")]] static Stereo step_avx2(Bank& bank, float a, float b) { return bank.step(a, b); }
  static void piece_sse2(Bank& bank, const float* a, const float* b, float* left, float* right, std::size_t n) {
    bank.piece(a, b, left, right, n);
  }
  [[gnu::target("avx2")]] static void piece_avx2(Bank& bank, const float* a, const float* b, float* left, float* right,
                                                 std::size_t n) {
    bank.piece(a, b, left, right, n);
  }
};

template <class Bank>
inline constexpr SimdKernels<NetworkKernels<Bank>> kNetworkKernels{
    SimdUse::Lanes,
    {&NetworkEntries<Bank>::step_sse2, &NetworkEntries<Bank>::piece_sse2},
    {&NetworkEntries<Bank>::step_avx2, &NetworkEntries<Bank>::piece_avx2}};

template <class Bank>
class NetworkSteps {
 public:
  Stereo process(float a, float b) { return kernels_.step(bank(), a, b); }
  // One piece of process_run, in which the network does not come to rest.
  void run_piece(const float* a, const float* b, float* left, float* right, std::size_t n) {
    kernels_.piece(bank(), a, b, left, right, n);
  }
  // The instruction set both steps run with; every level gives the same
  // results to the bit.
  void set_simd_level(SimdLevel level) { kernels_ = levels_->at(level); }

 protected:
  explicit NetworkSteps(const SimdKernels<NetworkKernels<Bank>>& levels)
      : levels_(&levels), kernels_(levels.chosen()) {}

 private:
  Bank& bank() { return static_cast<Bank&>(*this); }

  const SimdKernels<NetworkKernels<Bank>>* levels_;
  NetworkKernels<Bank> kernels_;
};

}  // namespace fernhook::effects

#pragma GCC diagnostic pop
