#pragma once
// A count of heap calls made by the current thread while counting is on.

#include <cstdint>

namespace realtime {

void start_counting();
// Stops and answers the number of allocations and frees since start_counting.
std::uint64_t stop_counting();

}  // namespace realtime
