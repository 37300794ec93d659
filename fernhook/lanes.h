#pragma once
// Vectors of lanes for the DSP kernels, and the helpers every kernel shares.
// They are GCC's generic vectors of W floats, 32-bit integers, doubles or
// 64-bit integers, for code that runs one formula for several channels,
// voices, taps or samples at once: each lane takes the operations of the
// one-lane form, so it rounds the same and gives the same bits. Inside a
// function built for AVX2 (see fernhook/simd.h) they become its instructions,
// elsewhere SSE2's, a vector wider than 16 bytes then as two halves. Every
// helper is always inlined into the kernel that calls it, so a vector is never
// passed by value between functions of different builds; those that need AVX2
// (the eight-lane sign bits) take only eight-lane vectors, which only code
// built for it holds in whole registers.

#include <immintrin.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <type_traits>
#include <utility>

// g++ warns that 32-byte vectors passed by value change the ABI without AVX;
// the helpers below are always inlined, so none is.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"

namespace fernhook {

template <typename T, std::size_t W>
struct VectorOf {
  typedef T type __attribute__((vector_size(sizeof(T) * W)));
};

// W lanes of floats, of 32-bit signed and unsigned integers (what comparing
// floats answers: all ones where true), of doubles and of 64-bit integers
// (what comparing doubles answers).
template <std::size_t W>
using Floats = typename VectorOf<float, W>::type;
template <std::size_t W>
using Ints = typename VectorOf<std::int32_t, W>::type;
template <std::size_t W>
using Uints = typename VectorOf<std::uint32_t, W>::type;
template <std::size_t W>
using Doubles = typename VectorOf<double, W>::type;
template <std::size_t W>
using Longs = typename VectorOf<std::int64_t, W>::type;

// The widths most code works in: four lanes, one SSE2 register, and eight,
// one AVX2 register.
using Float4 = Floats<4>;
using Int4 = Ints<4>;
using Uint4 = Uints<4>;
using Float8 = Floats<8>;
using Int8 = Ints<8>;

// The type of one lane of V, the mask a comparison of two V answers, and the
// number of lanes.
template <class V>
using LaneOf = std::remove_cvref_t<decltype(std::declval<V>()[0])>;
template <class V>
using MaskOf = decltype(std::declval<V>() < std::declval<V>());
template <class V>
inline constexpr std::size_t kLanesOf = sizeof(V) / sizeof(LaneOf<V>);

// A vector (or one lane, V a float) from memory at any address, and back.
template <class V, class T>
[[gnu::always_inline]] inline V load(const T* p) {
  static_assert(sizeof(V) % sizeof(T) == 0);
  V v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

template <class V, class T>
[[gnu::always_inline]] inline void store(T* p, V v) {
  static_assert(sizeof(V) % sizeof(T) == 0);
  std::memcpy(p, &v, sizeof v);
}

// The same from an address aligned to the vector's size, which an
// instruction may then read in place.
template <class V, class T>
[[gnu::always_inline]] inline V load_aligned(const T* p) {
  return load<V>(static_cast<const T*>(__builtin_assume_aligned(p, sizeof(V))));
}

template <class V, class T>
[[gnu::always_inline]] inline void store_aligned(T* p, V v) {
  store(static_cast<T*>(__builtin_assume_aligned(p, sizeof(V))), v);
}

// Every lane `x`.
template <class V, std::size_t... I>
[[gnu::always_inline]] inline V splat(LaneOf<V> x, std::index_sequence<I...>) {
  return V{(void(I), x)...};
}

template <class V>
[[gnu::always_inline]] inline V splat(LaneOf<V> x) {
  return splat<V>(x, std::make_index_sequence<kLanesOf<V>>{});
}

// Two floats from each of two addresses: a[0] a[1] b[0] b[1] (two 64-bit
// loads), and the first two with 0 above them.
[[gnu::always_inline]] inline Float4 load_pair(const float* a) {
  return Float4(_mm_loadl_pi(_mm_setzero_ps(), reinterpret_cast<const __m64*>(a)));
}

[[gnu::always_inline]] inline Float4 load_pairs(const float* a, const float* b) {
  return Float4(_mm_loadh_pi(__m128(load_pair(a)), reinterpret_cast<const __m64*>(b)));
}

// mask ? a : b, lane by lane, bit by bit (mask lanes all ones or all zeros),
// and std::fabs lane by lane (the sign bit cleared). The four-float forms
// work in SSE's float instructions (andps rather than pand), which spares
// the processor a move of the values between its float and integer units.
template <class V, class M>
[[gnu::always_inline]] inline V pick(M mask, V a, V b) {
  return V((M(a) & mask) | (M(b) & ~mask));
}

[[gnu::always_inline]] inline Float4 pick(Int4 mask, Float4 a, Float4 b) {
  return Float4(_mm_or_ps(_mm_and_ps(__m128(mask), __m128(a)), _mm_andnot_ps(__m128(mask), __m128(b))));
}

template <class V>
[[gnu::always_inline]] inline V magnitude(V v) {
  return V(MaskOf<V>(v) & std::numeric_limits<LaneOf<MaskOf<V>>>::max());
}

[[gnu::always_inline]] inline Float4 magnitude(Float4 v) {
  return Float4(_mm_and_ps(__m128(v), _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff))));
}

// maxps and minps: a > b ? a : b and a < b ? a : b, lane by lane, so a lane
// where either is NaN answers b's.
[[gnu::always_inline]] inline Float4 max_lanes(Float4 a, Float4 b) { return Float4(_mm_max_ps(__m128(a), __m128(b))); }
[[gnu::always_inline]] inline Float4 min_lanes(Float4 a, Float4 b) { return Float4(_mm_min_ps(__m128(a), __m128(b))); }

// std::sqrt lane by lane (sqrtps rounds each lane correctly, as sqrtss does).
[[gnu::always_inline]] inline Float4 sqrt_lanes(Float4 v) { return Float4(_mm_sqrt_ps(__m128(v))); }

// The guards. A lane is finite where its magnitude is at most the largest
// value of its type (NaN fails every comparison); a guard's lane that fails
// reads +0 (or `fallback`), every bit of it, and one that passes keeps its
// bits.
template <class V>
[[gnu::always_inline]] inline MaskOf<V> finite_lanes(V v) {
  return magnitude(v) <= std::numeric_limits<LaneOf<V>>::max();
}

template <class V>
[[gnu::always_inline]] inline V finite_or_zero(V v) {
  return pick(finite_lanes(v), v, V{});
}

template <class V>
[[gnu::always_inline]] inline V finite_or(V v, LaneOf<V> fallback) {
  return pick(finite_lanes(v), v, splat<V>(fallback));
}

// A lane whose magnitude lies in floor .. the largest value keeps its value;
// one below the floor, infinite or NaN reads +0.
template <class V>
[[gnu::always_inline]] inline V at_least_or_zero(V v, LaneOf<V> floor) {
  const V a = magnitude(v);
  return pick((a >= floor) & (a <= std::numeric_limits<LaneOf<V>>::max()), v, V{});
}

// Only normal finite lanes survive; zero, subnormal, infinite and NaN lanes
// read +0.
template <class V>
[[gnu::always_inline]] inline V normal_or_zero(V v) {
  return at_least_or_zero(v, std::numeric_limits<LaneOf<V>>::min());
}

// The sign bits of a mask's lanes (or of a vector's), lane l at bit l.
[[gnu::always_inline]] inline unsigned sign_bits(Int4 m) { return unsigned(_mm_movemask_ps(__m128(m))); }
[[gnu::always_inline]] inline unsigned sign_bits(Longs<2> m) { return unsigned(_mm_movemask_pd(__m128d(m))); }
[[gnu::always_inline, gnu::target("avx2")]] inline unsigned sign_bits(Int8 m) {
  return unsigned(_mm256_movemask_ps(__m256(m)));
}
[[gnu::always_inline, gnu::target("avx2")]] inline unsigned sign_bits(Longs<4> m) {
  return unsigned(_mm256_movemask_pd(__m256d(m)));
}

// The bits of every lane of eight ORed together, in any build.
[[gnu::always_inline]] inline std::uint32_t or_lanes(Int8 v) {
  v |= __builtin_shufflevector(v, v, 4, 5, 6, 7, 0, 1, 2, 3);
  v |= __builtin_shufflevector(v, v, 2, 3, 0, 1, 6, 7, 4, 5);
  v |= __builtin_shufflevector(v, v, 1, 0, 3, 2, 5, 4, 7, 6);
  return std::uint32_t(v[0]);
}

// Rows to columns: lane j of result k is lane k of rows[j]. Code that loads
// four neighbouring values per lane in one piece turns them into one vector
// per value with it.
[[gnu::always_inline]] inline std::array<Float4, 4> transpose(const std::array<Float4, 4>& rows) {
  const Float4 lo01 = __builtin_shufflevector(rows[0], rows[1], 0, 4, 1, 5);
  const Float4 lo23 = __builtin_shufflevector(rows[2], rows[3], 0, 4, 1, 5);
  const Float4 hi01 = __builtin_shufflevector(rows[0], rows[1], 2, 6, 3, 7);
  const Float4 hi23 = __builtin_shufflevector(rows[2], rows[3], 2, 6, 3, 7);
  return {__builtin_shufflevector(lo01, lo23, 0, 1, 4, 5), __builtin_shufflevector(lo01, lo23, 2, 3, 6, 7),
          __builtin_shufflevector(hi01, hi23, 0, 1, 4, 5), __builtin_shufflevector(hi01, hi23, 2, 3, 6, 7)};
}

}  // namespace fernhook

#pragma GCC diagnostic pop
