// Replaces the C allocator of the whole process (the plug-in's libstdc++ calls
// end up here too) and counts the calls made by a thread that asked for it.

#include "counting_allocator.h"

#include <cstddef>

extern "C" {
void* __libc_malloc(std::size_t);
void* __libc_calloc(std::size_t, std::size_t);
void* __libc_realloc(void*, std::size_t);
void* __libc_memalign(std::size_t, std::size_t);
void __libc_free(void*);
}

namespace {
thread_local bool counting = false;
thread_local std::uint64_t calls = 0;
inline void note() {
  if (counting) ++calls;
}
}  // namespace

namespace realtime {
void start_counting() {
  calls = 0;
  counting = true;
}
std::uint64_t stop_counting() {
  counting = false;
  return calls;
}
}  // namespace realtime

// The tree builds with hidden visibility: the replacements must be exported
// explicitly to take the place of the C library's for the whole process
// (GCC happens to export them anyway, clang does not).
#define REPLACES_LIBC __attribute__((visibility("default")))

extern "C" {
REPLACES_LIBC void* malloc(std::size_t size) {
  note();
  return __libc_malloc(size);
}
REPLACES_LIBC void* calloc(std::size_t n, std::size_t size) {
  note();
  return __libc_calloc(n, size);
}
REPLACES_LIBC void* realloc(void* p, std::size_t size) {
  note();
  return __libc_realloc(p, size);
}
REPLACES_LIBC void free(void* p) {
  if (p != nullptr) note();
  __libc_free(p);
}
REPLACES_LIBC void* aligned_alloc(std::size_t alignment, std::size_t size) {
  note();
  return __libc_memalign(alignment, size);
}
REPLACES_LIBC void* memalign(std::size_t alignment, std::size_t size) {
  note();
  return __libc_memalign(alignment, size);
}
REPLACES_LIBC int posix_memalign(void** out, std::size_t alignment, std::size_t size) {
  note();
  void* p = __libc_memalign(alignment, size);
  if (p == nullptr) return 12;  // ENOMEM
  *out = p;
  return 0;
}
}
