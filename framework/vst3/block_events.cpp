/*
 * Collects one block's parameter points and notes in fixed storage, then sorts them. Each item
 * gets an order key: its rank in the top two bits and an arrival counter in the rest. Sorting by
 * offset and then by that key gives the rank order and the arrival order at equal offsets. The add
 * calls refuse rather than grow.
 */
#include "framework/vst3/block_events.h"

#include <algorithm>

namespace framework::vst3 {

void BlockEvents::reserve(std::size_t capacity) {
  items_.reserve(capacity);
  notes_.reserve(capacity);
}

void BlockEvents::clear() {
  items_.clear();
  notes_.clear();
  next_order_ = 0;
}

bool BlockEvents::add_param(std::uint32_t offset, std::uint32_t table_index, float value) {
  // Checking the capacity first keeps push_back from reallocating.
  if (items_.size() == items_.capacity()) return false;
  // The mask keeps the arrival count out of the rank bits. After 2^30 additions in one block it
  // wraps.
  items_.push_back({offset, next_order_++ & kArrivalMask, table_index, value});
  return true;
}

bool BlockEvents::add_note(const NoteEvent& event, Rank rank) {
  if (items_.size() == items_.capacity() || notes_.size() == notes_.capacity()) return false;
  // A note (rank 2) that arrives fifth has order 0x80000000 | 4. It sorts after any parameter
  // point (rank 0) at the same offset.
  const std::uint32_t order = (std::uint32_t(rank) << kRankShift) | (next_order_++ & kArrivalMask);
  items_.push_back({event.timing, order, std::uint32_t(notes_.size()), 0.0f});
  notes_.push_back(event);
  return true;
}

void BlockEvents::sort() {
  // std::sort works in place; the order field makes the result deterministic.
  std::sort(items_.begin(), items_.end(), [](const Item& a, const Item& b) {
    // The keys of different items always differ within 2^30 additions, so no two items compare
    // equal.
    return a.offset != b.offset ? a.offset < b.offset : a.order < b.order;
  });
}

}  // namespace framework::vst3
