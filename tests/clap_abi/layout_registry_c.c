/*
 * Builds the same table as the C++ registry with the C compiler's sizeof, offsetof and _Alignof,
 * so that one reference can check both compilers.
 */
#include "framework/clap/abi/all.h"
#include "clap_abi/layout_list.h"
#include "clap_abi/layout_registry.h"

#define STRUCT(s) {#s, "-", 0, sizeof(struct s), _Alignof(struct s)},
#define FIELD(s, f) \
  {#s, #f, offsetof(struct s, f), sizeof(((struct s*)0)->f), __alignof__(((struct s*)0)->f)},

static const AbiLayoutEntry entries[] = {CLAP_ABI_LAYOUT_LIST(STRUCT, FIELD)};

const AbiLayoutEntry* abi_layout_c(size_t* count) {
  *count = sizeof(entries) / sizeof(entries[0]);
  return entries;
}
