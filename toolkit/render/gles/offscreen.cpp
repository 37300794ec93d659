/*
 * Renders a display list into a framebuffer object of its own context and reads it back. The
 * framebuffer is made on the first render. Each render makes the context current and binds it at
 * the frame's size before the back end draws with row 0 at the top, the origin read also uses.
 */
#include "toolkit/render/gles/offscreen.h"

namespace toolkit::render::gles {

std::unique_ptr<Offscreen> Offscreen::create(text::FontSystem& fonts, std::string& why, const ContextOptions& options,
                                             Backend::Options drawing) {
  std::unique_ptr<Offscreen> o(new Offscreen());
  o->context_ = Context::offscreen(options, why);
  if (!o->context_) return nullptr;
  o->backend_ = std::make_unique<Backend>(o->context_->gl(), fonts, drawing);
  if (!o->backend_->ok()) {
    why = o->backend_->error();
    return nullptr;
  }
  return o;
}

// The context is made current first, because the back end and the framebuffer free GL objects as
// they go. Both go before context_ itself is destroyed.
Offscreen::~Offscreen() {
  if (!context_) return;
  context_->make_current();
  backend_.reset();
  framebuffer_.reset();
}

// The size is stored only after a successful bind, so pixels() and read keep the last good frame's
// size.
bool Offscreen::bind(int width, int height) {
  if (!context_->make_current()) return false;
  if (!framebuffer_) framebuffer_ = std::make_unique<Framebuffer>(context_->gl());
  if (!framebuffer_->bind(width, height)) return false;
  width_ = width;
  height_ = height;
  return true;
}

bool Offscreen::render(const DisplayList& list, int width, int height, float scale, std::optional<Color> clear) {
  return bind(width, height) && backend_->render(list, width, height, scale, clear, Backend::Origin::Top);
}

bool Offscreen::render(const DisplayList& list, int width, int height, float scale, Color clear,
                       const std::vector<DeviceRect>& areas) {
  return bind(width, height) && backend_->render(list, width, height, scale, clear, Backend::Origin::Top, areas);
}

void Offscreen::finish() { context_->gl().Finish(); }

std::vector<uint32_t> Offscreen::pixels() {
  std::vector<uint32_t> out(size_t(width_) * size_t(height_));
  // Four bytes a row per pixel, since each pixel is one 32-bit word.
  read({0, 0, width_, height_}, reinterpret_cast<uint8_t*>(out.data()), width_ * 4);
  return out;
}

void Offscreen::read(const PixelRect& area, uint8_t* image, int stride) {
  // Before the first render there is no framebuffer, and the image is left untouched.
  if (framebuffer_) framebuffer_->read(area, Backend::Origin::Top, image, stride);
}

}  // namespace toolkit::render::gles
