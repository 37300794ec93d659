#pragma once
// The reference count of our host-facing objects. It starts at one, the
// creator's reference; the object deletes itself when release() brings it to 0.

#include <atomic>

#include "pluginterfaces/base/ftypes.h"

namespace framework::vst3 {

class RefCount {
 public:
  Steinberg::uint32 add() { return count_.fetch_add(1, std::memory_order_relaxed) + 1; }
  // The count left.
  Steinberg::uint32 remove() { return count_.fetch_sub(1, std::memory_order_acq_rel) - 1; }

 private:
  std::atomic<Steinberg::uint32> count_{1};
};

}  // namespace framework::vst3
