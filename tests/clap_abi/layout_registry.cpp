/*
 * Expands the shared layout list under the C++ compiler into a constant table with one row per
 * struct and per listed field, and returns it with its row count through a C-linkage accessor.
 */
#include "clap_abi/layout_registry.h"

#include <iterator>

#include "clap_abi/layout_list.h"
#include "framework/clap/abi/all.h"

namespace {

#define STRUCT(s) {#s, "-", 0, sizeof(struct s), alignof(struct s)},
#define FIELD(s, f) {#s, #f, offsetof(struct s, f), sizeof(s::f), alignof(decltype(s::f))},

constexpr AbiLayoutEntry entries[] = {CLAP_ABI_LAYOUT_LIST(STRUCT, FIELD)};

#undef STRUCT
#undef FIELD

}  // namespace

extern "C" const AbiLayoutEntry* abi_layout_cxx(size_t* count) {
  *count = std::size(entries);
  return entries;
}
