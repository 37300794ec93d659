#pragma once
// A resistor-capacitor ladder of N nodes, solved per sample with the trapezoidal
// rule (optionally pre-warped to be exact at one frequency). The input drives
// node 1 through the source and first series resistances; every node has a
// capacitor to ground; an optional load resistor hangs on the last node, whose
// voltage is the output. The tridiagonal nodal system is eliminated once per
// coefficient change, so a sample costs a forward and a back substitution.

#include <array>
#include <complex>
#include <cstddef>
#include <limits>

#include "fernhook/simd.h"

namespace tolvanel::engine {

// A ladder's conductances and capacitances as its analogue response needs
// them, worked out once for a curve of many frequencies.
template <std::size_t N>
struct AnalogLadder {
  double g_source = 0.0;               // S: from the input into node 1, through the source
  std::array<double, N> g_node{};      // S: all that meets node k but its capacitor
  std::array<double, N - 1> g_link{};  // S: between node k and node k+1
  std::array<double, N> c{};           // F: node to ground

  // The last node's voltage for 1 V at the input (RcNetwork::analog_response).
  std::complex<double> response(double hz) const;
  // Its magnitude.
  double magnitude(double hz) const;
};

template <std::size_t N>
struct RcNetwork {
  static_assert(N >= 2 && N <= 3, "the organ uses two- and three-node ladders");

  double fs = 48000.0;
  std::array<double, N> r_series{};  // input to node 1, then node k-1 to node k
  double r_source = 0.0;
  double r_load = std::numeric_limits<double>::infinity();  // infinite: no load
  std::array<double, N> c{};         // node to ground, at least 1e-15 F
  double prewarp_hz = 0.0;           // 0 or less: plain trapezoidal rule

  double g_in = 0.0;
  std::array<double, N> gc{};
  std::array<double, N> g_series{};  // 1 / r_series
  std::array<double, N> inv_pivot{};
  std::array<double, N - 1> mult{};
  std::array<double, N> i_hist{};
  std::array<double, N> v{};

  // Recomputes the derived fields; the history currents are corrected so that
  // the node voltages carry over without a jump.
  void update();

  // One input sample in, the last node's voltage out.
  float tick(float x);

  // The ladder's analogue response at a frequency: the last node's voltage for
  // 1 V at the input, from the resistances and capacitances alone (no sample
  // rate, no pre-warp). At 0 Hz it is the resistive divider's gain; for hz that
  // is not a number the result is not a number.
  std::complex<double> analog_response(double hz) const;
  // What analog_response works from, for many frequencies in turn.
  AnalogLadder<N> analog_ladder() const;

  // At rest: no history current, so an input of 0 answers 0 and changes nothing.
  bool at_rest() const {
    for (std::size_t n = 0; n < N; ++n) {
      if (i_hist[n] != 0.0 || v[n] != 0.0) return false;
    }
    return true;
  }

  // History currents and node voltages to 0.
  void clear_state() {
    i_hist.fill(0.0);
    v.fill(0.0);
  }
};

extern template struct AnalogLadder<2>;
extern template struct AnalogLadder<3>;
extern template struct RcNetwork<2>;
extern template struct RcNetwork<3>;

// M ladders of N nodes stepped together, side by side in vector lanes: two
// to a vector on SSE2, four on AVX2 (the rows hold whole vectors of four;
// lanes past M hold no ladder and stay 0). Each lane does RcNetwork::tick's
// arithmetic in the same order, so it answers what its network would, to the
// bit, on either instruction set. The networks keep the wiring and the
// derived fields; the bank copies them in and holds the running state.
template <std::size_t N, std::size_t M>
struct RcBank {
  static constexpr std::size_t kLanes = (M + 3) / 4 * 4;
  using Row = std::array<double, kLanes>;
  // A sample's inputs and outputs, one per lane (those past M unused).
  using Samples = std::array<float, kLanes>;

  alignas(32) Row g_in{};
  alignas(32) std::array<Row, N> g_series{};
  alignas(32) std::array<Row, N> inv_pivot{};
  alignas(32) std::array<Row, N> gc2{};  // 2 gc
  alignas(32) std::array<Row, N - 1> mult{};
  alignas(32) std::array<Row, N> i_hist{};
  alignas(32) std::array<Row, N> v{};

  // Lane `lane` takes the network's derived fields and state.
  void load(std::size_t lane, const RcNetwork<N>& network);
  // The network takes lane `lane`'s state (before an update()).
  void store_state(std::size_t lane, RcNetwork<N>& network) const;

  // One input sample per lane in, each lane's last node voltage out.
  void tick(const Samples& x, Samples& out) { kernels_.tick(*this, x.data(), out.data()); }

  // Every lane at rest (RcNetwork::at_rest).
  bool at_rest() const;
  void clear_state();

  // The instruction set the step runs on (see fernhook/simd.h); every level
  // gives the same results to the bit.
  void set_simd_level(fernhook::SimdLevel level) { kernels_ = simd_kernels().at(level); }

 private:
  struct Kernels {
    void (*tick)(RcBank& bank, const float* x, float* out);
  };
  static const fernhook::SimdKernels<Kernels>& simd_kernels();

  Kernels kernels_ = simd_kernels().chosen();
};

extern template struct RcBank<3, 6>;

}  // namespace tolvanel::engine
