// The compiled layout of every struct in layout_list.h, as one compiler sees
// it. field is "-" for the struct's own size and alignment (offset 0 then).
#pragma once

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct AbiLayoutEntry {
  const char* type;
  const char* field;
  size_t offset;
  size_t size;
  size_t alignment;
} AbiLayoutEntry;

// The registry built by the C compiler.
const AbiLayoutEntry* abi_layout_c(size_t* count);
// The registry built by the C++ compiler.
const AbiLayoutEntry* abi_layout_cxx(size_t* count);

#ifdef __cplusplus
}
#endif
