#include "toolkit/render/display_list.h"

namespace toolkit::render {

// GCC 12 misreads the move of a variant holding strings during the vector's
// growth as a read of uninitialised memory; the growth lives here alone.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
void Renderer::push(Command&& c) { list_.commands.push_back(std::move(c)); }
#pragma GCC diagnostic pop

}  // namespace toolkit::render
