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

Offscreen::~Offscreen() {
  if (!context_) return;
  context_->make_current();
  backend_.reset();
  const Gl& gl = context_->gl();
  if (framebuffer_) gl.DeleteFramebuffers(1, &framebuffer_);
  if (colour_) gl.DeleteRenderbuffers(1, &colour_);
  if (stencil_) gl.DeleteRenderbuffers(1, &stencil_);
}

bool Offscreen::resize(int width, int height) {
  if (width == width_ && height == height_ && framebuffer_) return true;
  const Gl& gl = context_->gl();
  if (!framebuffer_) {
    gl.GenFramebuffers(1, &framebuffer_);
    gl.GenRenderbuffers(1, &colour_);
    gl.GenRenderbuffers(1, &stencil_);
  }
  gl.BindRenderbuffer(GL_RENDERBUFFER, colour_);
  gl.RenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
  gl.BindRenderbuffer(GL_RENDERBUFFER, stencil_);
  gl.RenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, width, height);
  gl.BindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
  gl.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colour_);
  gl.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, stencil_);
  if (gl.CheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) return false;
  width_ = width;
  height_ = height;
  return true;
}

bool Offscreen::render(const DisplayList& list, int width, int height, float scale, std::optional<Color> clear) {
  if (!context_->make_current() || !resize(width, height)) return false;
  context_->gl().BindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
  return backend_->render(list, width, height, scale, clear, Backend::Origin::Top);
}

bool Offscreen::render(const DisplayList& list, int width, int height, float scale, Color clear,
                       const std::vector<DeviceRect>& areas) {
  if (!context_->make_current() || !resize(width, height)) return false;
  context_->gl().BindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
  return backend_->render(list, width, height, scale, clear, Backend::Origin::Top, areas);
}

void Offscreen::finish() { context_->gl().Finish(); }

std::vector<uint32_t> Offscreen::pixels() {
  const Gl& gl = context_->gl();
  std::vector<uint8_t> rgba(size_t(width_) * size_t(height_) * 4);
  gl.BindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
  gl.PixelStorei(GL_PACK_ALIGNMENT, 1);
  gl.ReadPixels(0, 0, width_, height_, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
  std::vector<uint32_t> out(size_t(width_) * size_t(height_));
  for (size_t i = 0; i < out.size(); ++i)
    out[i] = uint32_t(rgba[i * 4 + 3]) << 24 | uint32_t(rgba[i * 4]) << 16 | uint32_t(rgba[i * 4 + 1]) << 8 |
             uint32_t(rgba[i * 4 + 2]);
  return out;
}

}  // namespace toolkit::render::gles
