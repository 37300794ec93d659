#pragma once
// A count of heap calls made by the current thread while counting is on.
// Without the counting allocator in the build, nothing is counted.

#include <cstdint>

namespace realtime {

#if TOLVANEL_COUNT_ALLOCATIONS
inline constexpr bool kCounting = true;
void start_counting();
// Stops and answers the number of allocations and frees since start_counting.
std::uint64_t stop_counting();
#else
inline constexpr bool kCounting = false;
inline void start_counting() {}
inline std::uint64_t stop_counting() { return 0; }
#endif

}  // namespace realtime
