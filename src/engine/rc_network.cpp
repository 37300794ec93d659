#include "src/engine/rc_network.h"

#include <emmintrin.h>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace tolvanel::engine {

template <std::size_t N>
void RcNetwork<N>::update() {
  double k = 2.0;
  if (prewarp_hz > 0.0) {
    const double a = std::min(prewarp_hz, 0.45 * fs) * std::numbers::pi / fs;
    k = 2.0 * a / std::tan(a);
  }
  g_in = 1.0 / (r_series[0] + r_source);
  for (std::size_t n = 0; n < N; ++n) g_series[n] = 1.0 / r_series[n];
  for (std::size_t n = 0; n < N; ++n) {
    const double g_new = k * fs * c[n];
    i_hist[n] += v[n] * (g_new - gc[n]);
    gc[n] = g_new;
  }
  // Diagonal of the nodal matrix; neighbours k, k+1 couple by -1/R(k+1).
  std::array<double, N> diag{};
  diag[0] = g_in + 1.0 / r_series[1] + gc[0];
  for (std::size_t n = 1; n + 1 < N; ++n) {
    diag[n] = 1.0 / r_series[n] + 1.0 / r_series[n + 1] + gc[n];
  }
  diag[N - 1] = 1.0 / r_series[N - 1] + (std::isfinite(r_load) ? 1.0 / r_load : 0.0) + gc[N - 1];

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
  const double in = std::isfinite(x) ? static_cast<double>(x) : 0.0;
  // A ladder at rest with no input stays at rest: skip the solve.
  bool at_rest = in == 0.0;
  for (std::size_t n = 0; n < N && at_rest; ++n) at_rest = i_hist[n] == 0.0;
  if (at_rest) {
    v.fill(0.0);
    return 0.0f;
  }
  std::array<double, N> y{};
  y[0] = (g_in * in + i_hist[0]) * inv_pivot[0];
  for (std::size_t n = 1; n < N; ++n) {
    y[n] = (i_hist[n] + g_series[n] * y[n - 1]) * inv_pivot[n];
  }
  v[N - 1] = y[N - 1];
  for (std::size_t n = N - 1; n-- > 0;) v[n] = y[n] - mult[n] * v[n + 1];
  for (std::size_t n = 0; n < N; ++n) {
    i_hist[n] = 2.0 * gc[n] * v[n] - i_hist[n];
    if (std::fabs(i_hist[n]) < 1e-200) i_hist[n] = 0.0;
  }
  const double out = std::clamp(v[N - 1], -3.4028234663852886e38, 3.4028234663852886e38);
  const float narrowed = static_cast<float>(out);
  return std::fabs(narrowed) < 1e-30f ? 0.0f : narrowed;
}

template <std::size_t N>
std::complex<double> RcNetwork<N>::analog_response(double hz) const {
  // The same tridiagonal nodal system as update(), with each capacitor's
  // admittance j w C in place of its companion conductance; the source is 1 V.
  using Complex = std::complex<double>;
  const double w = 2.0 * std::numbers::pi * hz;
  std::array<Complex, N> diag{};
  diag[0] = 1.0 / (r_series[0] + r_source) + 1.0 / r_series[1] + Complex(0.0, w * c[0]);
  for (std::size_t n = 1; n + 1 < N; ++n) {
    diag[n] = 1.0 / r_series[n] + 1.0 / r_series[n + 1] + Complex(0.0, w * c[n]);
  }
  diag[N - 1] = 1.0 / r_series[N - 1] + (std::isfinite(r_load) ? 1.0 / r_load : 0.0) + Complex(0.0, w * c[N - 1]);
  // Forward elimination down to the last node, whose voltage is the output.
  std::array<Complex, N> rhs{};
  rhs[0] = 1.0 / (r_series[0] + r_source);
  for (std::size_t n = 0; n + 1 < N; ++n) {
    const double g = 1.0 / r_series[n + 1];
    const Complex m = g / diag[n];
    diag[n + 1] -= g * m;
    rhs[n + 1] += m * rhs[n];
  }
  return rhs[N - 1] / diag[N - 1];
}

template struct RcNetwork<2>;
template struct RcNetwork<3>;

template <std::size_t N, std::size_t M>
void RcBank<N, M>::load(std::size_t lane, const RcNetwork<N>& n) {
  g_in[lane] = n.g_in;
  for (std::size_t k = 0; k < N; ++k) {
    g_series[k][lane] = n.g_series[k];
    inv_pivot[k][lane] = n.inv_pivot[k];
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

template <std::size_t N, std::size_t M>
void RcBank<N, M>::tick(const std::array<float, M>& x, std::array<float, M>& out) {
  const auto row = [](const std::array<double, M>& r, std::size_t m) { return _mm_load_pd(&r[m]); };
  const __m128d abs_mask = _mm_castsi128_pd(_mm_set1_epi64x(0x7fffffffffffffff));
  const __m128d float_max = _mm_set1_pd(3.4028234663852886e38);

  // The inputs widened, a non-finite one as 0 (a float infinity stays infinite
  // when widened, and NaN stays NaN).
  __m128d in[M / 2];
  __m128d live = _mm_setzero_pd();  // lanes with an input
  for (std::size_t m = 0; m < M; m += 2) {
    const __m128d wide = _mm_cvtps_pd(_mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(&x[m]))));
    in[m / 2] = _mm_and_pd(wide, _mm_cmple_pd(_mm_and_pd(wide, abs_mask), float_max));
    live = _mm_or_pd(live, _mm_cmpneq_pd(in[m / 2], _mm_setzero_pd()));
  }
  if (_mm_movemask_pd(live) == 0) {
    for (std::size_t k = 0; k < N; ++k) {
      for (std::size_t m = 0; m < M; m += 2) live = _mm_or_pd(live, _mm_cmpneq_pd(row(i_hist[k], m), _mm_setzero_pd()));
    }
    if (_mm_movemask_pd(live) == 0) {
      // Ladders at rest with no input stay at rest: skip the solve.
      for (auto& r : v) r.fill(0.0);
      out.fill(0.0f);
      return;
    }
  }

  const __m128d tiny = _mm_set1_pd(1e-200);
  const __m128 tiny_out = _mm_set1_ps(1e-30f);
  const __m128 abs_mask_out = _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff));
  for (std::size_t m = 0; m < M; m += 2) {
    // A lane at rest with no input solves to exact zeros, as its skip would give.
    __m128d y[N];
    y[0] = _mm_mul_pd(_mm_add_pd(_mm_mul_pd(row(g_in, m), in[m / 2]), row(i_hist[0], m)), row(inv_pivot[0], m));
    for (std::size_t k = 1; k < N; ++k) {
      y[k] = _mm_mul_pd(_mm_add_pd(row(i_hist[k], m), _mm_mul_pd(row(g_series[k], m), y[k - 1])),
                        row(inv_pivot[k], m));
    }
    __m128d node[N];
    node[N - 1] = y[N - 1];
    for (std::size_t k = N - 1; k-- > 0;) node[k] = _mm_sub_pd(y[k], _mm_mul_pd(row(mult[k], m), node[k + 1]));
    for (std::size_t k = 0; k < N; ++k) {
      const __m128d h = _mm_sub_pd(_mm_mul_pd(row(gc2[k], m), node[k]), row(i_hist[k], m));
      // |h| below 1e-200 becomes 0 (NaN compares false and stays).
      _mm_store_pd(&i_hist[k][m], _mm_andnot_pd(_mm_cmplt_pd(_mm_and_pd(h, abs_mask), tiny), h));
      _mm_store_pd(&v[k][m], node[k]);
    }
    // Held to the float range (max(lo, x) and min(hi, x) keep a NaN), narrowed,
    // and 0 below 1e-30.
    const __m128d held = _mm_min_pd(float_max, _mm_max_pd(_mm_xor_pd(float_max, _mm_set1_pd(-0.0)), node[N - 1]));
    const __m128 narrowed = _mm_cvtpd_ps(held);
    const __m128 result = _mm_andnot_ps(_mm_cmplt_ps(_mm_and_ps(narrowed, abs_mask_out), tiny_out), narrowed);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(&out[m]), _mm_castps_si128(result));
  }
}

template struct RcBank<3, 6>;

}  // namespace tolvanel::engine
