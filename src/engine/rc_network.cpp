/*
 * Solves the RC ladders declared in the header and steps banks of them together. update() turns
 * the wiring, the sample rate and any pre-warp into trapezoidal companion conductances and a
 * tridiagonal system eliminated in advance, so tick() costs one forward and one back substitution
 * per sample. The analogue response works from the same resistances and capacitances, with no
 * sample rate, through a complex elimination written out in real pairs. RcBank copies each
 * network's derived fields and state into vector lanes with load(), steps them through the SSE2 or
 * AVX2 kernel, and hands the state back with store_state() before the network's next update().
 */
#include "src/engine/rc_network.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <numbers>

#include "fernhook/lanes.h"

// The step's helpers take and answer 256-bit vectors; they are always
// inlined, into entry points built for AVX2, so no call ever passes one.
#pragma GCC diagnostic ignored "-Wpsabi"

namespace tolvanel::engine {

template <std::size_t N>
void RcNetwork<N>::update() {
  // k is 2 for the plain trapezoidal rule, giving each capacitor the conductance 2 fs C.
  double k = 2.0;
  if (prewarp_hz > 0.0) {
    // The cap at 0.45 fs keeps a below pi/2, where tan has its pole; at fs/4, a = pi/4, tan a = 1
    // and k = pi/2 ≈ 1.571 instead of 2.
    const double a = std::min(prewarp_hz, 0.45 * fs) * std::numbers::pi / fs;
    k = 2.0 * a / std::tan(a);
  }
  g_in = 1.0 / (r_series[0] + r_source);
  for (std::size_t n = 0; n < N; ++n) g_series[n] = 1.0 / r_series[n];
  for (std::size_t n = 0; n < N; ++n) {
    const double g_new = k * fs * c[n];
    // Adding v times the change in gc offsets the change in the diagonal, so the present voltages
    // still solve the system after the update.
    i_hist[n] += v[n] * (g_new - gc[n]);
    gc[n] = g_new;
  }
  // Diagonal of the nodal matrix; neighbours k, k+1 couple by -1/R(k+1).
  std::array<double, N> diag{};
  diag[0] = g_in + 1.0 / r_series[1] + gc[0];
  for (std::size_t n = 1; n + 1 < N; ++n) {
    diag[n] = 1.0 / r_series[n] + 1.0 / r_series[n + 1] + gc[n];
  }
  // An infinite load adds no conductance.
  diag[N - 1] = 1.0 / r_series[N - 1] + (std::isfinite(r_load) ? 1.0 / r_load : 0.0) + gc[N - 1];

  // Each step folds the link conductance g into the next pivot, d' = diag - g²/d; mult keeps -g/d
  // for the back substitution.
  double d = diag[0];
  inv_pivot[0] = 1.0 / d;
  for (std::size_t n = 0; n + 1 < N; ++n) {
    const double g = 1.0 / r_series[n + 1];
    mult[n] = -g / d;
    d = diag[n + 1] - g * g / d;
    inv_pivot[n + 1] = 1.0 / d;
  }
}

template <std::size_t N>
float RcNetwork<N>::tick(float x) {
  // A non-finite input is treated as 0.
  const double in = std::isfinite(x) ? static_cast<double>(x) : 0.0;
  // A ladder at rest with no input stays at rest: skip the solve.
  bool at_rest = in == 0.0;
  // Rest needs a zero input and every history current at 0; the voltages are then zeroed too.
  for (std::size_t n = 0; n < N && at_rest; ++n) at_rest = i_hist[n] == 0.0;
  if (at_rest) {
    v.fill(0.0);
    return 0.0f;
  }
  std::array<double, N> y{};
  // The right-hand side is the source current g_in x plus each history current; the coupling
  // enters with a plus sign because the off-diagonal is -g.
  y[0] = (g_in * in + i_hist[0]) * inv_pivot[0];
  for (std::size_t n = 1; n < N; ++n) {
    y[n] = (i_hist[n] + g_series[n] * y[n - 1]) * inv_pivot[n];
  }
  v[N - 1] = y[N - 1];
  for (std::size_t n = N - 1; n-- > 0;) v[n] = y[n] - mult[n] * v[n + 1];
  for (std::size_t n = 0; n < N; ++n) {
    // The trapezoidal history update; values below 1e-200 are flushed so a decaying ladder reaches
    // exact zero and the rest check can skip the solve.
    i_hist[n] = 2.0 * gc[n] * v[n] - i_hist[n];
    if (std::fabs(i_hist[n]) < 1e-200) i_hist[n] = 0.0;
  }
  // Clamping to the float range keeps the narrowing finite; outputs below 1e-30 come back as 0.
  const double out = std::clamp(v[N - 1], -3.4028234663852886e38, 3.4028234663852886e38);
  const float narrowed = static_cast<float>(out);
  return std::fabs(narrowed) < 1e-30f ? 0.0f : narrowed;
}

template <std::size_t N>
AnalogLadder<N> RcNetwork<N>::analog_ladder() const {
  AnalogLadder<N> ladder;
  // The same conductances update() builds, without the capacitor terms, which the response adds as
  // j w C.
  ladder.g_source = 1.0 / (r_series[0] + r_source);
  ladder.g_node[0] = ladder.g_source + 1.0 / r_series[1];
  for (std::size_t n = 1; n + 1 < N; ++n) ladder.g_node[n] = 1.0 / r_series[n] + 1.0 / r_series[n + 1];
  ladder.g_node[N - 1] = 1.0 / r_series[N - 1] + (std::isfinite(r_load) ? 1.0 / r_load : 0.0);
  for (std::size_t n = 0; n + 1 < N; ++n) ladder.g_link[n] = 1.0 / r_series[n + 1];
  ladder.c = c;
  return ladder;
}

template <std::size_t N>
std::complex<double> RcNetwork<N>::analog_response(double hz) const {
  return analog_ladder().response(hz);
}

namespace {

// The forward elimination of the ladder's nodal system at one frequency, with
// each capacitor's admittance j w C beside its node's conductances and 1 V at
// the source: the last node's diagonal and right-hand side, whose quotient is
// the output. Complex numbers are written out as pairs, so that no step goes
// through the library's guarded division.
struct Eliminated {
  double diag_re, diag_im, rhs_re, rhs_im;
};

template <std::size_t N>
Eliminated eliminate(const AnalogLadder<N>& ladder, double hz) {
  const double w = 2.0 * std::numbers::pi * hz;
  double d_re = ladder.g_node[0], d_im = w * ladder.c[0];
  double r_re = ladder.g_source, r_im = 0.0;
  for (std::size_t n = 0; n + 1 < N; ++n) {
    const double g = ladder.g_link[n];
    // m = g / d
    const double scale = g / (d_re * d_re + d_im * d_im);
    const double m_re = d_re * scale, m_im = -d_im * scale;
    const double next_r_re = m_re * r_re - m_im * r_im;
    const double next_r_im = m_re * r_im + m_im * r_re;
    d_re = ladder.g_node[n + 1] - g * m_re;
    d_im = w * ladder.c[n + 1] - g * m_im;
    r_re = next_r_re;
    r_im = next_r_im;
  }
  return {d_re, d_im, r_re, r_im};
}

}  // namespace

template <std::size_t N>
std::complex<double> AnalogLadder<N>::response(double hz) const {
  const Eliminated e = eliminate(*this, hz);
  const double norm = e.diag_re * e.diag_re + e.diag_im * e.diag_im;
  // The quotient rhs / diag, multiplied out by the conjugate of diag over its squared norm.
  return {(e.rhs_re * e.diag_re + e.rhs_im * e.diag_im) / norm, (e.rhs_im * e.diag_re - e.rhs_re * e.diag_im) / norm};
}

template <std::size_t N>
double AnalogLadder<N>::magnitude(double hz) const {
  const Eliminated e = eliminate(*this, hz);
  // Only the magnitude: the square root of the ratio of the squared norms, with no division of
  // complex numbers.
  return std::sqrt((e.rhs_re * e.rhs_re + e.rhs_im * e.rhs_im) / (e.diag_re * e.diag_re + e.diag_im * e.diag_im));
}

template struct AnalogLadder<2>;
template struct AnalogLadder<3>;
template struct RcNetwork<2>;
template struct RcNetwork<3>;

template <std::size_t N, std::size_t M>
void RcBank<N, M>::load(std::size_t lane, const RcNetwork<N>& n) {
  g_in[lane] = n.g_in;
  for (std::size_t k = 0; k < N; ++k) {
    g_series[k][lane] = n.g_series[k];
    inv_pivot[k][lane] = n.inv_pivot[k];
    // The bank keeps 2 gc, the factor its history update uses.
    gc2[k][lane] = 2.0 * n.gc[k];
    i_hist[k][lane] = n.i_hist[k];
    v[k][lane] = n.v[k];
  }
  for (std::size_t k = 0; k + 1 < N; ++k) mult[k][lane] = n.mult[k];
}

template <std::size_t N, std::size_t M>
void RcBank<N, M>::store_state(std::size_t lane, RcNetwork<N>& n) const {
  for (std::size_t k = 0; k < N; ++k) {
    n.i_hist[k] = i_hist[k][lane];
    n.v[k] = v[k][lane];
  }
}

template <std::size_t N, std::size_t M>
bool RcBank<N, M>::at_rest() const {
  for (std::size_t k = 0; k < N; ++k) {
    for (std::size_t m = 0; m < M; ++m) {
      // Lanes past M are included; they hold no ladder and stay 0.
      if (i_hist[k][m] != 0.0 || v[k][m] != 0.0) return false;
    }
  }
  return true;
}

template <std::size_t N, std::size_t M>
void RcBank<N, M>::clear_state() {
  for (auto& row : i_hist) row.fill(0.0);
  for (auto& row : v) row.fill(0.0);
}

namespace {

// The include supplies the sse2:: and avx2:: tick_lanes called below, built from the body named by
// SIMD_BODY.
#define SIMD_BODY "src/engine/rc_bank_body.inc"
#include "fernhook/simd_levels.inc"
#undef SIMD_BODY

template <std::size_t N, std::size_t M>
void tick_sse2(RcBank<N, M>& bank, const float* x, float* out) {
  sse2::tick_lanes(bank, x, out);
}

template <std::size_t N, std::size_t M>
[[gnu::target("avx2")]] void tick_avx2(RcBank<N, M>& bank, const float* x, float* out) {
  avx2::tick_lanes(bank, x, out);
}

}  // namespace

template <std::size_t N, std::size_t M>
const fernhook::SimdKernels<typename RcBank<N, M>::Kernels>& RcBank<N, M>::simd_kernels() {
  static constexpr fernhook::SimdKernels<Kernels> kKernels{
      fernhook::SimdUse::Lanes, {&tick_sse2<N, M>}, {&tick_avx2<N, M>}};
  return kKernels;
}

// The one bank in use: six three-node ladders, padded to kLanes = (6 + 3) / 4 * 4 = 8 lanes.
template struct RcBank<3, 6>;

}  // namespace tolvanel::engine
