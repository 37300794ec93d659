#include "toolkit/render/display_list.h"

namespace toolkit::render {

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
