#include "toolkit/render/display_list.h"

#include <atomic>

namespace toolkit::render {

uint64_t new_fragment_owner() {
  static std::atomic<uint64_t> next{1};
  return next.fetch_add(1, std::memory_order_relaxed);
}

Fragment& Recorder::begin() {
  // A slot that only this recorder holds can be recorded into again; when
  // every frame still holds one, a new fragment takes the place of the
  // oldest, which lives on in those frames.
  size_t pick = (current_ + 1) % slots_.size();
  for (size_t k = 1; k < slots_.size(); ++k) {
    const size_t i = (current_ + k) % slots_.size();
    if (!slots_[i] || slots_[i].use_count() == 1) {
      pick = i;
      break;
    }
  }
  std::shared_ptr<Fragment>& slot = slots_[pick];
  if (slot && slot.use_count() == 1) slot->clear();
  else slot = std::make_shared<Fragment>();
  slot->owner = owner_;
  current_ = pick;
  return *slot;
}

// GCC 12 misreads the move of a variant holding strings during the vector's
// growth as a read of uninitialised memory; the growth lives here alone.
// Clang has no such warning and would warn about the unknown name instead.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
void Renderer::push(Command&& c) { list_.commands.push_back(std::move(c)); }
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

}  // namespace toolkit::render
