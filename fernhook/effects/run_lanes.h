#pragma once
// Runs of samples taken elementwise in vectors over time: each lane holds one
// sample of the run and takes the operations of the one-sample form, so it
// rounds the same and gives the same bits. For the block steps of effects
// whose samples depend on each other only through a few recurrences.

#include <bit>
#include <cstddef>
#include <cstdint>

#include "fernhook/effects/kinds.h"
#include "fernhook/lanes.h"

// g++ warns that eight-float vectors passed by value change the ABI without
// AVX; the helpers here are always inlined, so none is.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"

namespace fernhook::effects {

// The values of a run as a lane of type T (one float, or as many samples in a
// row as the vector T holds) are load<T>() and store() of fernhook/lanes.h.

// The bits of stored values ORed into their samples' marks (flushed values
// are +0 or normal: any bit set means something was stored), one sample or a
// vector of samples at a time.
[[gnu::always_inline]] inline void mark_run(std::uint32_t* marks, float v) {
  *marks |= std::bit_cast<std::uint32_t>(v);
}

template <class V>
[[gnu::always_inline]] inline void mark_run(std::uint32_t* marks, V v) {
  store(marks, load<Uints<kLanesOf<V>>>(marks) | Uints<kLanesOf<V>>(v));
}

// f(lane, i) for the samples of a run of n, at most kMaxRun (held there, so
// that the compiler sees every access inside arrays of kMaxRun): as vectors V
// while a whole one remains, then one sample at a time as a float.
template <typename V, typename F>
[[gnu::always_inline]] inline void over_run(std::size_t n, F&& f) {
  const std::size_t count = n < kMaxRun ? n : kMaxRun;
  std::size_t i = 0;
  for (; i + kLanesOf<V> <= count; i += kLanesOf<V>) f(V{}, i);
  for (; i < count; ++i) f(0.0f, i);
}

}  // namespace fernhook::effects

#pragma GCC diagnostic pop
