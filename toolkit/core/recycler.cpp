#include "toolkit/core/recycler.h"

#include <array>

namespace toolkit::recycler {
namespace {

constexpr std::size_t STEPS = MAX_BLOCK / STEP;

// A free block holds the link to the next one of its step.
struct FreeBlock {
  FreeBlock* next;
};

struct Lists {
  std::array<FreeBlock*, STEPS> heads{};
  std::array<std::size_t, STEPS> kept{};  // bytes of free blocks per step
  std::size_t total = 0;

  ~Lists() {
    for (std::size_t i = 0; i < STEPS; ++i) {
      while (FreeBlock* b = heads[i]) {
        heads[i] = b->next;
        ::operator delete(b);
      }
    }
    alive = false;
  }
  // False once this thread's lists are gone (blocks freed during the thread's
  // own teardown go straight back to the heap).
  static thread_local bool alive;
};

thread_local bool Lists::alive = true;
thread_local Lists lists;

std::size_t step_of(std::size_t bytes) { return (bytes + STEP - 1) / STEP - 1; }

// Under AddressSanitizer every block goes back to the heap, so that a use after
// free is still caught.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool KEEP = false;
#else
constexpr bool KEEP = true;
#endif

}  // namespace

void* allocate(std::size_t bytes) {
  if (bytes == 0) bytes = 1;
  if (!KEEP || bytes > MAX_BLOCK || !Lists::alive) return ::operator new(bytes);
  const std::size_t i = step_of(bytes);
  if (FreeBlock* b = lists.heads[i]) {
    lists.heads[i] = b->next;
    lists.kept[i] -= (i + 1) * STEP;
    lists.total -= (i + 1) * STEP;
    return b;
  }
  return ::operator new((i + 1) * STEP);
}

void release(void* block, std::size_t bytes) noexcept {
  if (block == nullptr) return;
  if (bytes == 0) bytes = 1;
  if (!KEEP || bytes > MAX_BLOCK || !Lists::alive) return ::operator delete(block);
  const std::size_t i = step_of(bytes), size = (i + 1) * STEP;
  if (lists.kept[i] + size > MAX_KEPT_BYTES) return ::operator delete(block);
  auto* b = static_cast<FreeBlock*>(block);
  b->next = lists.heads[i];
  lists.heads[i] = b;
  lists.kept[i] += size;
  lists.total += size;
}

std::size_t kept_bytes() { return Lists::alive ? lists.total : 0; }

}  // namespace toolkit::recycler
