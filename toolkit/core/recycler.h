#pragma once
// Memory for the small objects a view is built from (widgets, their lists of
// children, layout nodes, event filters), kept for reuse on the thread that
// freed it. The view is built again after every message, mostly from objects
// of the same few sizes, so once a few views have been built the next one
// takes all its memory from here and the heap is not asked at all.
//
// Blocks come in steps of 16 bytes up to MAX_BLOCK bytes; larger ones come
// from the heap and go back to it. Each step keeps at most MAX_KEPT_BYTES of
// free blocks, so what is kept stays bounded however large a view once was.
// A block freed on another thread than the one it came from is kept there.
#include <cstddef>
#include <new>

namespace toolkit::recycler {

inline constexpr std::size_t STEP = 16;
inline constexpr std::size_t MAX_BLOCK = 1024;
inline constexpr std::size_t MAX_KEPT_BYTES = 256 * 1024;

// A block of at least `bytes` bytes, aligned as ::operator new aligns.
void* allocate(std::size_t bytes);
// Gives back a block from allocate(bytes), with the same `bytes`.
void release(void* block, std::size_t bytes) noexcept;

// The free blocks this thread keeps, in bytes.
std::size_t kept_bytes();

}  // namespace toolkit::recycler

namespace toolkit {

// An allocator for standard containers that takes its memory from the recycler.
template <class T>
struct Recycled {
  using value_type = T;
  Recycled() = default;
  template <class U>
  Recycled(const Recycled<U>&) noexcept {}
  T* allocate(std::size_t n) { return static_cast<T*>(recycler::allocate(n * sizeof(T))); }
  void deallocate(T* p, std::size_t n) noexcept { recycler::release(p, n * sizeof(T)); }
  template <class U>
  friend bool operator==(const Recycled&, const Recycled<U>&) {
    return true;
  }
};

// A base that gives a class (and every class derived from it) recycled memory
// when it is made with new. The class must have a virtual destructor if it is
// deleted through this base.
struct RecycledObject {
  static void* operator new(std::size_t bytes) { return recycler::allocate(bytes); }
  static void operator delete(void* p, std::size_t bytes) noexcept { recycler::release(p, bytes); }
};

}  // namespace toolkit
